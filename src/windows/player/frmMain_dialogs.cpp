// The main window's side of the dialogs: the settings image (then the reload of the current
// track), the options image, the version label, F1 for the help window, and the folder window
// that FOLDER SELECT opens.
#include "frmMain.h"
#include "info/InfoWindow.h"

#include "dialogs/frmFolder.h"
#include "dialogs/frmHelp.h"
#include "dialogs/frmOption.h"
#include "dialogs/frmSetting.h"
#include "skin/LabelButton.h"
#include "vspl/FileListBox.h"

#include <QKeyEvent>
#include <QListWidget>

namespace vspl {

namespace {

// F1 released on the window, its file list or its music list opens the help window.
class HelpKey : public QObject {
public:
    HelpKey(frmMain* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyRelease) {
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_F1 && !k->isAutoRepeat()) {
                window_->ShowHelpWindow();
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    frmMain* window_;
};

} // namespace

void frmMain::wireDialogs()
{
    connect(imgSetting, &LabelButton::clicked, this, &frmMain::ShowSettingWindow);
    connect(imgOption, &LabelButton::clicked, this, &frmMain::ShowOptionWindow);
    connect(lblVer, &LabelButton::clicked, this, &frmMain::ShowVersionWindow);
    auto* f1 = new HelpKey(this);
    installEventFilter(f1);
    File1->installEventFilter(f1);
    List1->installEventFilter(f1);
}

void frmMain::ShowSettingWindow()
{
    {
        frmSetting window(this);
        window.Show();
    }
    // After OK and after CANCEL alike: the track is opened again with the records as they stand.
    emit ReloadCurrentTrackRequested();
}

void frmMain::ShowOptionWindow()
{
    frmOption window(this);
    window.Show();
}

void frmMain::ShowFolderWindow()
{
    frmFolder window(this);
    window.Show(File1->path(), paths_.appFolder);
}


void frmMain::ShowHelpWindow()
{
    OpenModeless<frmHelp>(helpWindow_, [this] {
        auto* w = new frmHelp(this);
        w->Load(leftTwips(), paths_.appFolder);
        return w;
    });
}

void frmMain::ShowVersionWindow()
{
    OpenModeless<frmVer>(versionWindow_, [this] {
        auto* w = new frmVer(this);
        w->Load();
        return w;
    });
}

} // namespace vspl
