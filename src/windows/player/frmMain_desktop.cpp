// The desktop's side of the main window: a file or folder opened from a file manager (or handed
// over by a second start), and the desktop's media controls. Everything here presses the labels
// a user would press, and only when the user could: a disabled label does nothing.
#include "frmMain.h"

#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/FileListBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <algorithm>

namespace vspl {

bool frmMain::InputBlocked() { return QApplication::activeModalWidget() != nullptr; }

bool frmMain::OpenPath(const QString& path)
{
    if (path.isEmpty() || InputBlocked())
        return false;
    // Names stay text here, their bytes kept (text/FileNames.h): the system is asked only
    // through KindOf.
    const PathKind kind = KindOf(path);
    QString folder = QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
    QString name;
    if (kind == PathKind::File) {
        name = FileNameOf(folder);
        folder.chop(name.size());
    } else if (kind != PathKind::Folder) {
        return false;
    }
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');

    // FOLDER SELECT is only offered while nothing plays: playback ends first, as the user would
    // end it (a paused track is resumed by PAUSE, then stopped).
    if (CurrentStatus() == PlayStatus::Paused && CmdBtn[CmdPause]->isEnabled())
        CmdBtn_Click(CmdPause);
    if (CmdBtn[CmdStop]->isEnabled())
        CmdBtn_Click(CmdStop);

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

bool frmMain::TrackLoaded() const
{
    return !state.CurrentExt.isEmpty() && !state.CurrentFile.isEmpty() && lblTitle->isEnabled();
}

bool frmMain::CanGoNext() const { return CmdBtn[CmdNext]->isEnabled(); }
bool frmMain::CanGoPrevious() const { return CmdBtn[CmdBack]->isEnabled(); }
bool frmMain::CanSeek() const { return TrackLoaded() && TrackLengthMs() > 0; }

bool frmMain::DesktopPlay()
{
    if (InputBlocked() || !TrackLoaded())
        return false;
    switch (CurrentStatus()) {
    case PlayStatus::Playing:
        return true; // already playing: nothing to do
    case PlayStatus::Paused:
        // A paused track goes on where it was: PAUSE resumes it.
        if (!CmdBtn[CmdPause]->isEnabled())
            return false;
        CmdBtn_Click(CmdPause);
        return true;
    case PlayStatus::Stopped:
        break;
    }
    if (!CmdBtn[CmdPlay]->isEnabled())
        return false;
    CmdBtn_Click(CmdPlay);
    return true;
}

bool frmMain::DesktopPause()
{
    if (InputBlocked() || CurrentStatus() != PlayStatus::Playing)
        return false; // paused already, or nothing playing: nothing to do
    if (!CmdBtn[CmdPause]->isEnabled())
        return false;
    CmdBtn_Click(CmdPause);
    return true;
}

bool frmMain::DesktopPlayPause()
{
    return CurrentStatus() == PlayStatus::Playing ? DesktopPause() : DesktopPlay();
}

bool frmMain::DesktopStop()
{
    if (InputBlocked())
        return false;
    // STOP is not offered while paused: PAUSE resumes first.
    if (CurrentStatus() == PlayStatus::Paused && CmdBtn[CmdPause]->isEnabled())
        CmdBtn_Click(CmdPause);
    if (!CmdBtn[CmdStop]->isEnabled())
        return false;
    CmdBtn_Click(CmdStop);
    return true;
}

bool frmMain::DesktopNext()
{
    if (InputBlocked() || !CanGoNext())
        return false;
    CmdBtn_Click(CmdNext);
    return true;
}

bool frmMain::DesktopPrevious()
{
    if (InputBlocked() || !CanGoPrevious())
        return false;
    CmdBtn_Click(CmdBack);
    return true;
}

std::int64_t frmMain::TrackLengthMs() const
{
    return TrackLoaded() ? Playback::instance().lengthMs() : 0;
}

std::int64_t frmMain::TrackPositionMs()
{
    return TrackLoaded() ? Playback::instance().positionMs() : 0;
}

bool frmMain::DesktopSeek(std::int64_t ms)
{
    if (InputBlocked() || !CanSeek())
        return false;
    const std::int64_t length = TrackLengthMs();
    const double fraction = std::clamp(double(ms) / double(length), 0.0, 1.0);
    // The seek bar is pressed while the track plays or stands; a paused track is resumed by
    // PAUSE for the press and paused again after it, as a user would have to.
    const bool paused = CurrentStatus() == PlayStatus::Paused;
    if (paused) {
        if (!CmdBtn[CmdPause]->isEnabled())
            return false;
        CmdBtn_Click(CmdPause);
    }
    picSeekBar_MouseDown(fraction * PxToTwipsX(picSeekBar->width()));
    if (paused && CurrentStatus() == PlayStatus::Playing && CmdBtn[CmdPause]->isEnabled())
        CmdBtn_Click(CmdPause);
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
