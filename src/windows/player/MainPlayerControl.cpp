/*
 * Adapts frmMain to the PlayerControl interface. Each query and command forwards to a frmMain
 * method. The window's ReloadCurrentTrackRequested and ProgressShown signals are relayed as
 * trackReloaded and progressed. Title changes of the window, seen through this object's event
 * filter, are emitted as captionChanged. repeat and setRepeat map the window's two repeat flags
 * onto RepeatMode, toggling them through the window's own click handlers.
 */
#include "MainPlayerControl.h"

#include "engines/Records.h"
#include "frmMain.h"
#include "skin/LabelButton.h"

#include <QEvent>

namespace vspl {

MainPlayerControl::MainPlayerControl(frmMain& window) : PlayerControl(&window), window_(window)
{
    connect(&window_, &frmMain::ReloadCurrentTrackRequested, this, &PlayerControl::trackReloaded);
    connect(&window_, &frmMain::ProgressShown, this, &PlayerControl::progressed);
    // Without this filter, captionChanged would never be emitted.
    window_.installEventFilter(this);
}

bool MainPlayerControl::eventFilter(QObject* watched, QEvent* event)
{
    // Only title changes of the window itself count; every event still goes on to the base filter,
    // whose answer is returned.
    if (watched == &window_ && event->type() == QEvent::WindowTitleChange)
        emit captionChanged();
    return PlayerControl::eventFilter(watched, event);
}

bool MainPlayerControl::blocked() const { return frmMain::InputBlocked(); }
PlayStatus MainPlayerControl::status() const { return window_.CurrentStatus(); }
bool MainPlayerControl::trackLoaded() const { return window_.TrackLoaded(); }
bool MainPlayerControl::canGoNext() const { return window_.CanGoNext(); }
bool MainPlayerControl::canGoPrevious() const { return window_.CanGoPrevious(); }
bool MainPlayerControl::canSeek() const { return window_.CanSeek(); }
bool MainPlayerControl::play() { return window_.DesktopPlay(); }
bool MainPlayerControl::pause() { return window_.DesktopPause(); }
bool MainPlayerControl::playPause() { return window_.DesktopPlayPause(); }
bool MainPlayerControl::stop() { return window_.DesktopStop(); }
bool MainPlayerControl::next() { return window_.DesktopNext(); }
bool MainPlayerControl::previous() { return window_.DesktopPrevious(); }
bool MainPlayerControl::seek(std::int64_t ms) { return window_.DesktopSeek(ms); }
std::int64_t MainPlayerControl::lengthMs() const { return window_.TrackLengthMs(); }
std::int64_t MainPlayerControl::positionMs() { return window_.TrackPositionMs(); }

PlayerTrack MainPlayerControl::track() const
{
    const auto& P = Program();
    PlayerTrack t;
    t.title = window_.lblTitle->text();
    t.path = P.CurrentPath;
    // Artist, album and genre stay empty unless the playback engine reports MPEG audio; title,
    // path and lyrics are always filled.
    t.mpegAudio = Playback::instance().mpegAudio();
    if (t.mpegAudio) {
        // The engine's tag record, which the tag editor keeps up to date.
        t.artist = ReadText(P.TagInfo.artist).trimmed();
        t.album = ReadText(P.TagInfo.album).trimmed();
        t.genre = ReadText(P.TagInfo.genreText).trimmed();
    }
    t.lyrics = window_.state.LyricsText;
    return t;
}

RepeatMode MainPlayerControl::repeat() const
{
    // OneRepeat is tested first, so if both flags were set the mode reads as Track.
    if (window_.state.OneRepeat)
        return RepeatMode::Track;
    if (window_.state.AllRepeat)
        return RepeatMode::Folder;
    return RepeatMode::None;
}

void MainPlayerControl::setRepeat(RepeatMode mode)
{
    // While input is blocked the request is dropped silently.
    if (blocked())
        return;
    // s refers to the live state, so in the None case the AllRepeat test sees whatever the first
    // click left behind.
    const auto& s = window_.state;
    // Each case clicks only when the flag differs: None with OneRepeat on calls lblOneRepeat_Click
    // once and nothing else.
    switch (mode) {
    case RepeatMode::Track:
        if (!s.OneRepeat)
            window_.lblOneRepeat_Click();
        break;
    case RepeatMode::Folder:
        if (!s.AllRepeat)
            window_.lblAllRepeat_Click();
        break;
    case RepeatMode::None:
        if (s.OneRepeat)
            window_.lblOneRepeat_Click();
        if (s.AllRepeat)
            window_.lblAllRepeat_Click();
        break;
    }
}

bool MainPlayerControl::openPath(const QString& path) { return window_.OpenPath(path); }
void MainPlayerControl::raise() { window_.DesktopRaise(); }
// Quitting closes the main window rather than ending the application here.
void MainPlayerControl::quit() { window_.close(); }
QString MainPlayerControl::settingsFile() const { return window_.paths().settingsFile; }

} // namespace vspl
