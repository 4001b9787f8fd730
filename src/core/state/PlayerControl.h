// The player as the desktop drives it: a small door with the transport, the position, what is
// loaded and when it changes. The desktop's side (media controls, the hand-over of a second
// start) holds only this; the main window implements it by pressing its own labels.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

namespace vspl {

// What the player is doing.
enum class PlayStatus { Stopped, Playing, Paused };

// The repeat modes of the two repeat labels.
enum class RepeatMode { None, Track, Folder };

// The loaded track as the desktop shows it.
struct PlayerTrack {
    QString title;    // as the title label shows it
    QString path;     // the file
    bool mpegAudio = false;
    // From the engine's tag record (MPEG audio only), blanks trimmed; empty when none.
    QString artist;
    QString album;
    QString genre;
    // The lyrics as text, a line each, no time stamps; empty when none.
    QString lyrics;
};

class PlayerControl : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // A modal window is up: the player takes no input, from the user or the desktop.
    virtual bool blocked() const = 0;
    virtual PlayStatus status() const = 0;
    // A track is loaded (the title shows a file): play, pause and seeking make sense.
    virtual bool trackLoaded() const = 0;
    virtual bool canGoNext() const = 0;
    virtual bool canGoPrevious() const = 0;
    virtual bool canSeek() const = 0;

    // Each does what its label does, when that label is enabled; false when nothing could.
    virtual bool play() = 0;
    virtual bool pause() = 0;
    // Pauses while playing, plays (or resumes) otherwise.
    virtual bool playPause() = 0;
    virtual bool stop() = 0;
    virtual bool next() = 0;
    virtual bool previous() = 0;
    // Moves the current track to `ms` (clamped to the track) as a press on the seek bar.
    virtual bool seek(std::int64_t ms) = 0;

    // The current track's length and position in milliseconds (0 without a track).
    virtual std::int64_t lengthMs() const = 0;
    virtual std::int64_t positionMs() = 0;
    virtual PlayerTrack track() const = 0;

    virtual RepeatMode repeat() const = 0;
    // Clicks the repeat labels as a user would to reach `mode`.
    virtual void setRepeat(RepeatMode mode) = 0;

    // Opens a file (played) or a folder (its first entry played); false when `path` names
    // neither or a modal window is up.
    virtual bool openPath(const QString& path) = 0;
    // Shows the player in front (from the tray or minimised as well).
    virtual void raise() = 0;
    // Closes the player as its close image does.
    virtual void quit() = 0;
    // The settings file the player keeps.
    virtual QString settingsFile() const = 0;

signals:
    // The current track was opened again (the engine settings changed): a new load.
    void trackReloaded();
    // The window's caption (play status, title) changed.
    void captionChanged();
    // The player showed the position of a track that plays on (its progress tick, about once a
    // second and at each lyric line): the position moved, and the track may have ended by itself.
    void progressed();
};

} // namespace vspl
