/*
 * Lets the user pick a folder with a drive list, a directory list and quick-jump buttons; OK
 * stores the open folder, with a trailing slash, in the program's FolderPath. Jumps set the drive
 * list first and the directory list second, and DriveChange sets the drive back when the directory
 * list cannot open the new drive. Right-clicking a user-folder button makes the directory list's
 * current folder that button's target in the program state. Keys in either list are filtered so
 * F5, F6, Enter and Escape press and release the matching button once per keystroke, as a mouse
 * would.
 */
#include "frmFolder.h"

#include "state/ProgramState.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/shell.h"
#include "vspl/DirListBox.h"
#include "vspl/DriveListBox.h"

#include <QKeyEvent>

namespace vspl {

namespace {

constexpr int kWidth = 4890, kHeight = 6645;
constexpr std::uint32_t kQuickColour = 0x0080FFFF;
constexpr std::uint32_t kLineColour = 0x00FFFFC0;

// The folder as the system reports it: no trailing "/" except at the root.
QString WithoutTrailingSlash(QString folder)
{
    // Keeps a lone "/" and otherwise chops every trailing slash: "/usr/lib//" becomes "/usr/lib".
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return folder;
}

} // namespace

frmFolder::frmFolder(QWidget* parent) : DialogWindow(kWidth, kHeight, parent)
{
    setWindowTitle(QStringLiteral("FOLDER SELECT"));

    Label1 = new StaticLabel(this, QStringLiteral("  FOLDER SELECT  "), 120, 120, 4635, 255, kCaptionColour);
    addLine({180, 720, 4620, 720, kLineColour});
    Label3 = new StaticLabel(this, QStringLiteral("- QUICK SELECT -"), 1440, 600, 1995, 255, kCaptionColour);
    Label2 = MakeButton(this, QStringLiteral("DESKTOP"), 600, 900, 1215, 255, kQuickColour, kColourAndMove);
    Label4 = MakeButton(this, QStringLiteral("MY DOCUMENTS"), 2520, 900, 1755, 255, kQuickColour, kColourAndMove);
    const QFont userFont = GothicFont(9.75, true, true);
    // Load replaces these captions with the names of the stored user folders.
    lblUser1 = MakeButton(this, QStringLiteral("C:\\"), 780, 1260, 3375, 255, kQuickColour, kColourAndMove);
    lblUser2 = MakeButton(this, QStringLiteral("D:\\"), 780, 1620, 3375, 255, kQuickColour, kColourAndMove);
    lblUser1->setFont(userFont);
    lblUser2->setFont(userFont);
    addLine({180, 1980, 4620, 1980, kLineColour});

    Drive1 = new DriveListBox(this);
    Drive1->setGeometry(TwipsRect(540, 2280, 3735, 300));
    StyleOnSkin(Drive1, kQuickColour);
    Dir1 = new DirListBox(this);
    Dir1->setGeometry(TwipsRect(540, 2760, 3735, 3030));
    StyleOnSkin(Dir1, kQuickColour);
    setTabOrder(Drive1, Dir1);

    CmdBtn[0] = MakeButton(this, QStringLiteral("O K"), 1920, 5940, 1095, 255, kCaptionColour, kColourAndMove);
    CmdBtn[1] = MakeButton(this, QStringLiteral("CANCEL"), 1920, 6240, 1095, 255, kCaptionColour, kColourAndMove);

    connect(Drive1, &DriveListBox::change, this, &frmFolder::DriveChange);
    // The quick buttons pass fixed special-folder numbers through QuickSelect to
    // shell::SpecialFolderPath.
    connect(Label2, &LabelButton::clicked, this, [this] { QuickSelect(0); });
    connect(Label4, &LabelButton::clicked, this, [this] { QuickSelect(5); });
    connect(lblUser1, &LabelButton::clicked, this, [this] { UserFolderClick(1); });
    connect(lblUser2, &LabelButton::clicked, this, [this] { UserFolderClick(2); });
    // The left button's click jumps to the user folder; a right-button release stores a new one,
    // so both signals are connected.
    connect(lblUser1, &LabelButton::released, this, [this](Qt::MouseButton b) { UserFolderMouseUp(1, b); });
    connect(lblUser2, &LabelButton::released, this, [this](Qt::MouseButton b) { UserFolderMouseUp(2, b); });
    for (int i = 0; i < 2; ++i)
        connect(CmdBtn[i], &LabelButton::clicked, this, [this, i] { CmdBtnClick(i); });

    // Through this filter the shortcut keys reach the buttons while the focus is in either list.
    Drive1->installEventFilter(this);
    Dir1->installEventFilter(this);
    // Escape from a label the focus was moved to with Tab cancels as well.
    addEscape(this, CmdBtn[1]);

    // Names a screen reader says: the user folders by their paths.
    lblUser1->setNameAsWritten();
    lblUser2->setNameAsWritten();
    Drive1->setAccessibleName(tr("Drive"));
    Dir1->setAccessibleName(tr("Folder"));
}

void frmFolder::Load(const QString& fileListFolder, const QString& appFolder)
{
    const auto& P = Program();
    centreOnScreen();
    // The test is on FolderPath, but the lists open on the caller's fileListFolder.
    if (!P.FolderPath.isEmpty()) {
        Drive1->setDrive(fileListFolder);
        // A folder that is gone leaves the list on its drive's current folder.
        Dir1->setPath(fileListFolder);
    } else {
        Dir1->setPath(WithoutTrailingSlash(appFolder));
    }
    lblUser1->setText(FileNameOf(P.UserFolder1));
    lblUser2->setText(FileNameOf(P.UserFolder2));
}

void frmFolder::Show(const QString& fileListFolder, const QString& appFolder)
{
    Load(fileListFolder, appFolder);
    showModal();
}

void frmFolder::DriveChange()
{
    // The drive list going back to the drive of the folder shown leaves that folder as it is.
    if (fallingBack_)
        return;
    // A drive that cannot be read (no medium): back to the drive of the folder shown.
    if (!Dir1->setPath(Drive1->currentFolder())) {
        // With the flag set, a change signal raised while the drive is set back returns at once
        // from DriveChange instead of retrying the unreadable drive.
        fallingBack_ = true;
        Drive1->setDrive(Dir1->path());
        fallingBack_ = false;
    }
}

void frmFolder::QuickSelect(std::int32_t specialFolder)
{
    QuickFolderPath = shell::SpecialFolderPath(specialFolder);
    // No such folder on this desktop: the lists stay where they are.
    if (QuickFolderPath.isEmpty())
        return;
    Drive1->setDrive(QuickFolderPath);
    Dir1->setPath(QuickFolderPath);
}

void frmFolder::UserFolderClick(int which)
{
    const QString folder = which == 1 ? Program().UserFolder1 : Program().UserFolder2;
    // A folder whose drive cannot be set leaves both lists as they were.
    if (!Drive1->setDrive(folder))
        return;
    Dir1->setPath(folder);
}

void frmFolder::UserFolderMouseUp(int which, Qt::MouseButton button)
{
    // Only the right button stores; a left press is handled by the click.
    if (button != Qt::RightButton)
        return;
    LabelButton* label = which == 1 ? lblUser1 : lblUser2;
    // The button takes whatever folder the directory list has open now; the program state keeps
    // the full path, the caption only FileNameOf it.
    const QString folder = Dir1->path();
    label->setText(FileNameOf(folder));
    (which == 1 ? Program().UserFolder1 : Program().UserFolder2) = folder;
}

void frmFolder::CmdBtnClick(int index)
{
    if (index == 0) {
        QString folder = Dir1->path();
        // For example, "/home/u" becomes "/home/u/", while "/" stays "/".
        if (!folder.endsWith(QLatin1Char('/')))
            folder += QLatin1Char('/');
        Program().FolderPath = folder;
    }
    // CANCEL arrives with index 1 and closes without touching FolderPath.
    Unload();
}

LabelButton* frmFolder::targetOf(int key) const
{
    switch (key) {
    case Qt::Key_F5:
        return Label2;
    case Qt::Key_F6:
        return Label4;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return CmdBtn[0];
    case Qt::Key_Escape:
        return CmdBtn[1];
    default:
        return nullptr;
    }
}

bool frmFolder::eventFilter(QObject* watched, QEvent* e)
{
    const bool press = e->type() == QEvent::KeyPress;
    const bool release = e->type() == QEvent::KeyRelease;
    if ((press || release) && (watched == Drive1 || watched == Dir1)) {
        auto* k = static_cast<QKeyEvent*>(e);
        LabelButton* target = targetOf(k->key());
        if (!target)
            return DialogWindow::eventFilter(watched, e); // Space: the directory list opens
        if (press) {
            // A held key repeats: only the first press counts.
            if (!keyHeld_) {
                target->mouseDown(Qt::LeftButton);
                keyHeld_ = true;
            }
        } else if (!k->isAutoRepeat()) {
            target->mouseUp(Qt::LeftButton);
            target->click();
            // After a quick jump started from the directory list, the list is repainted and gets
            // the focus back, so later keys keep landing there.
            if (watched == Dir1 && (target == Label2 || target == Label4)) {
                Dir1->update();
                Dir1->setFocus();
            }
            keyHeld_ = false;
        }
        // Consumed, so the list never handles these keys itself.
        return true;
    }
    return DialogWindow::eventFilter(watched, e);
}

} // namespace vspl
