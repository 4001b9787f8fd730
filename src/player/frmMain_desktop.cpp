// The desktop's side of the main window: a file or folder opened from a file manager (or handed
// over by a second start), and the desktop's media controls. Everything here presses the labels
// a user would press, and only when the user could: a disabled label does nothing.
#include "frmMain.h"

#include "engines/Vbmp3.h"
#include "player/common/LabelButton.h"
#include "player/common/vsmCommon.h"
#include "vspl/FileListBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <algorithm>

namespace vspl {

namespace {
// While a modal window is up the main window takes no input, from the user or the desktop.
bool Blocked() { return QApplication::activeModalWidget() != nullptr; }
} // namespace

bool frmMain::OpenPath(const QString& path)
{
    if (path.isEmpty() || Blocked())
        return false;
    const QFileInfo info(path);
    QString folder, name;
    if (info.isDir()) {
        folder = info.absoluteFilePath();
    } else if (info.isFile()) {
        folder = info.absolutePath();
        name = info.fileName();
    } else {
        return false;
    }
    folder = QDir::cleanPath(folder);
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    // FOLDER SELECT is only offered while nothing plays: playback ends first, as the user would
    // end it (a paused track is resumed by PAUSE, then stopped).
    if (CurrentStatus() == PlayStatus::Paused && CmdBtn[2]->isEnabled())
        CmdBtn_Click(2);
    if (CmdBtn[1]->isEnabled())
        CmdBtn_Click(1);

    Program().FolderPath = folder;
    ListFolderPath();
    const int count = File1->listCount();
    if (count == 0)
        return true;
    int index = 0;
    if (!name.isEmpty()) {
        index = -1;
        for (int i = 0; i < count && index < 0; ++i) {
            if (File1->fileName(i) == name)
                index = i;
        }
        if (index < 0)
            return true; // not a file the player lists: the folder is shown, nothing starts
    }
    // The double click: its first press selects the entry (a click on the entry that is already
    // selected changes nothing), the second plays it.
    const int current = state.ShowTitle ? List1->currentRow() : File1->listIndex();
    if (current != index)
        SelectEntry(index);
    File1_DblClick();
    return true;
}

frmMain::PlayStatus frmMain::CurrentStatus() const
{
    // The caption is the player's own record of what it is doing.
    const QString caption = windowTitle();
    if (caption == QLatin1String("Vspl - PLAYING"))
        return PlayStatus::Playing;
    if (caption == QLatin1String("Vspl - PAUSE"))
        return PlayStatus::Paused;
    return PlayStatus::Stopped;
}

bool frmMain::CanPlay() const
{
    if (CurrentStatus() == PlayStatus::Paused)
        return CmdBtn[2]->isEnabled();
    return CmdBtn[0]->isEnabled();
}

bool frmMain::CanPause() const { return CurrentStatus() == PlayStatus::Playing && CmdBtn[2]->isEnabled(); }
bool frmMain::CanGoNext() const { return CmdBtn[4]->isEnabled(); }
bool frmMain::CanGoPrevious() const { return CmdBtn[3]->isEnabled(); }
bool frmMain::CanSeek() const { return picSeekBar->isEnabled() && TrackLengthMs() > 0; }

bool frmMain::DesktopPlay()
{
    if (Blocked() || !CanPlay())
        return false;
    // A paused track goes on where it was: PAUSE resumes it.
    CmdBtn_Click(CurrentStatus() == PlayStatus::Paused ? 2 : 0);
    return true;
}

bool frmMain::DesktopPause()
{
    if (Blocked() || !CanPause())
        return false;
    CmdBtn_Click(2);
    return true;
}

bool frmMain::DesktopStop()
{
    if (Blocked())
        return false;
    // STOP is not offered while paused: PAUSE resumes first.
    if (CurrentStatus() == PlayStatus::Paused && CmdBtn[2]->isEnabled())
        CmdBtn_Click(2);
    if (!CmdBtn[1]->isEnabled())
        return false;
    CmdBtn_Click(1);
    return true;
}

bool frmMain::DesktopNext()
{
    if (Blocked() || !CanGoNext())
        return false;
    CmdBtn_Click(4);
    return true;
}

bool frmMain::DesktopPrevious()
{
    if (Blocked() || !CanGoPrevious())
        return false;
    CmdBtn_Click(3);
    return true;
}

std::int64_t frmMain::TrackLengthMs() const
{
    if (state.CurrentExt.isEmpty() || state.CurrentFile.isEmpty() || !lblTitle->isEnabled())
        return 0;
    const std::int64_t seconds = Program().IsMpegAudio ? Program().InputInfo.totalSec : state.TotalSeconds;
    return std::max<std::int64_t>(seconds, 0) * 1000;
}

std::int64_t frmMain::TrackPositionMs()
{
    if (TrackLengthMs() == 0)
        return 0;
    if (Program().IsMpegAudio) {
        std::int32_t seconds = 0;
        Vbmp3::instance().getState(seconds);
        return std::int64_t{std::max(seconds, 0)} * 1000;
    }
    // A buffer of its own, so the answers the player keeps are not touched.
    MciBuffer answer;
    MciCommand(QStringLiteral("status MediaFile Position"), answer);
    return MciNumber(answer);
}

bool frmMain::DesktopSeek(std::int64_t ms)
{
    if (Blocked() || !CanSeek())
        return false;
    const double fraction = std::clamp(double(ms) / double(TrackLengthMs()), 0.0, 1.0);
    picSeekBar_MouseDown(fraction * PxToTwipsX(picSeekBar->width()));
    return true;
}

void frmMain::DesktopRaise()
{
    if (isHidden() || isMinimized())
        RestoreFromTray();
    else {
        raise();
        activateWindow();
    }
}

} // namespace vspl
