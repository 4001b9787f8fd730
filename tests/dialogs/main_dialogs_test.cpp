// The main window's side of the dialogs: the settings image then the reload, the options image,
// the version label, F1 on the window and its two lists, FOLDER SELECT's folder window.
#include "dialogs/frmFolder.h"
#include "dialogs/frmHelp.h"
#include "dialogs/frmOption.h"
#include "dialogs/frmSetting.h"
#include "player/frmMain.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/DirListBox.h"
#include "vspl/FileListBox.h"
#include "vspl/shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>

using namespace vspl;

namespace {
// Runs `act` on the modal window as soon as it is shown.
template <typename Window> void OnModal(std::function<void(Window*)> act)
{
    // The zero-delay timer fires inside the event loop that the opening click starts, so `act`
    // sees the modal window after it is shown. A failing QVERIFY2 here only returns from the
    // lambda.
    QTimer::singleShot(0, [act] {
        auto* w = qobject_cast<Window*>(QApplication::activeModalWidget());
        QVERIFY2(w, "the expected modal window is not shown");
        act(w);
    });
}
} // namespace

// Every test gets a fresh main window over one shared temporary folder holding help.txt and
// music/sub.
class MainDialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void settingsImageOpensTheWindowThenAsksForTheReload();
    void optionImageOpensTheOptionsWindow();
    void versionLabelOpensOneVersionWindow();
    void f1ReleasedOnTheWindowOrEitherListOpensTheHelp();
    void folderWindowHandsBackTheChosenFolder();

private:
    QTemporaryDir dir_;
    std::unique_ptr<frmMain> main_;
};

void MainDialogsTest::initTestCase()
{
    // help.txt is written with CRLF. The F1 test expects "help line\n", so the help window shows
    // each CRLF as a single newline.
    QFile f(dir_.filePath("help.txt"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("help line\r\n");
    QVERIFY(QDir().mkpath(dir_.filePath("music/sub")));
    // Any message box fails the run, since none of these windows is expected to show one.
    shell::SetMessageHandler([](shell::MessageIcon, const QString&, const QString& text) {
        QFAIL(qPrintable("unexpected message: " + text));
    });
}

void MainDialogsTest::init()
{
    // The application folder is given with a trailing slash, and the settings file is vspl.ini
    // inside it.
    AppPaths paths{dir_.path() + "/", dir_.filePath("vspl.ini")};
    main_ = std::make_unique<frmMain>(paths);
    main_->File1->setPath(dir_.filePath("music"));
    main_->show();
    // Shared program state is reset before each test. Reduction 0 and InTaskTray 0 are the values
    // the settings and options tests change, and FolderPath starts at the file list's folder.
    Program().DecodeOption = {0, 0, 25000};
    Program().InTaskTray = 0;
    Program().FolderPath = main_->File1->path();
}

void MainDialogsTest::cleanup() { main_.reset(); }

void MainDialogsTest::settingsImageOpensTheWindowThenAsksForTheReload()
{
    // Label2[0] is OK and Label2[1] CANCEL. After OutputSamClick picks 2, OK keeps reduction 2 and
    // CANCEL leaves 0. Both emit the reload request exactly once, after the window closes.
    for (const int label : {0, 1}) {
        // Reset on each pass so the CANCEL pass starts from 0 rather than from the 2 the OK pass
        // kept.
        Program().DecodeOption.reduction = 0;
        QSignalSpy reload(main_.get(), &frmMain::ReloadCurrentTrackRequested);
        OnModal<frmSetting>([&reload, label](frmSetting* w) {
            QCOMPARE(reload.count(), 0); // not before the window closes
            w->OutputSamClick(2);
            QTest::mouseClick(w->Label2[label], Qt::LeftButton);
        });
        QTest::mouseClick(main_->imgSetting, Qt::LeftButton);
        QCOMPARE(reload.count(), 1); // after OK and after CANCEL alike
        QCOMPARE(Program().DecodeOption.reduction, label == 0 ? 2 : 0);
        QVERIFY(!QApplication::activeModalWidget());
    }
}

void MainDialogsTest::optionImageOpensTheOptionsWindow()
{
    OnModal<frmOption>([](frmOption* w) {
        // The click toggles InTaskTray from the 0 set in init to 1. Label1 then closes the window
        // and keeps the change.
        QTest::mouseClick(w->lblInTaskTray, Qt::LeftButton);
        QTest::mouseClick(w->Label1, Qt::LeftButton);
    });
    QTest::mouseClick(main_->imgOption, Qt::LeftButton);
    QCOMPARE(int(Program().InTaskTray), 1);
}

void MainDialogsTest::versionLabelOpensOneVersionWindow()
{
    // The first click creates and shows the version window. The second click must return that same
    // window.
    QTest::mouseClick(main_->lblVer, Qt::LeftButton);
    auto* ver = qobject_cast<frmVer*>(main_->versionWindow());
    QVERIFY(ver && ver->isVisible());
    QTest::mouseClick(main_->lblVer, Qt::LeftButton);
    QCOMPARE(main_->versionWindow(), static_cast<QWidget*>(ver)); // brought forward, not again
    QTest::mouseClick(ver->Label3, Qt::LeftButton);
    QVERIFY(!ver->isVisible());
    // QTRY_VERIFY keeps processing events, because the pointer clears only after the click has
    // returned.
    QTRY_VERIFY(!main_->versionWindow()); // unloaded
}

void MainDialogsTest::f1ReleasedOnTheWindowOrEitherListOpensTheHelp()
{
    // Disabled widgets receive no key events, so List1 is enabled before F1 is sent to it.
    main_->List1->setEnabled(true);
    for (QWidget* target : {static_cast<QWidget*>(main_.get()), static_cast<QWidget*>(main_->File1),
                            static_cast<QWidget*>(main_->List1)}) {
        QVERIFY(!main_->helpWindow());
        // A press alone opens nothing; the help appears on the key release.
        QTest::keyPress(target, Qt::Key_F1);
        QVERIFY(!main_->helpWindow()); // on the release
        QTest::keyRelease(target, Qt::Key_F1);
        auto* help = qobject_cast<frmHelp*>(main_->helpWindow());
        QVERIFY(help && help->isVisible());
        QCOMPARE(help->txtHelp->toPlainText(), QString("help line\n"));
        QTest::keyClick(target, Qt::Key_F1);
        QCOMPARE(main_->helpWindow(), static_cast<QWidget*>(help));
        QTest::keyClick(help->txtHelp, Qt::Key_Escape);
        // Escape in the text box closes the help, so the next pass again starts with no help
        // window.
        QTRY_VERIFY(!main_->helpWindow());
    }
}

void MainDialogsTest::folderWindowHandsBackTheChosenFolder()
{
    // Canonical path, so the comparison holds when the temporary folder lies behind a symbolic
    // link.
    const QString music = QDir(dir_.filePath("music")).canonicalPath();
    OnModal<frmFolder>([&](frmFolder* w) {
        QCOMPARE(w->Dir1->path(), music); // opened on the file list's folder
        w->Dir1->setPath(music + "/sub");
        // CmdBtn[0] accepts, and FolderPath becomes the chosen folder with a trailing slash.
        QTest::mouseClick(w->CmdBtn[0], Qt::LeftButton);
    });
    main_->ShowFolderWindow();
    QCOMPARE(Program().FolderPath, music + "/sub/");

    // CmdBtn[1] cancels, and FolderPath keeps the value the first choice left.
    OnModal<frmFolder>([](frmFolder* w) { QTest::mouseClick(w->CmdBtn[1], Qt::LeftButton); });
    main_->ShowFolderWindow();
    QCOMPARE(Program().FolderPath, music + "/sub/");
}

QTEST_MAIN(MainDialogsTest)
#include "main_dialogs_test.moc"
