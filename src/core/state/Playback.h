// Playback: the one door to the track being played. MPEG audio plays on the MP3 engine (Vbmp3),
// every other file on the media-control device under the alias MediaFile (MciCommand). The
// windows load, start, pause, stop, seek and poll the track here and never choose or drive an
// engine themselves: each operation makes the calls its engine needs, in the order it needs
// them, and keeps what the engine answered (its state, the device's mode and answer buffers).
#pragma once

#include "engines/Mci.h"
#include "vbmp3.h"

#include <QString>
#include <cstdint>

namespace vspl {

class Playback {
public:
    static Playback& instance();

    // The loaded file is MPEG audio, held by the MP3 engine (false: the device holds it, or
    // nothing is loaded).
    bool mpegAudio() const;

    // ---- Loading -------------------------------------------------------------------------------
    // A click asks the engine the file goes to whether it was playing; a double click does not.
    enum class Way { Click, DoubleClick };
    // MPEG audio: the device closed; the engine's state asked (click); the engine closed, given
    // the decode and buffer options, the file opened into InputInfo, TagInfo and MpegInfo read,
    // the stream put at 0. True when the engine was playing before (click).
    bool loadMpeg(const QString& path, Way way);
    // Any other file: the MP3 engine closed and its lyrics dropped; the device's mode asked
    // (click); the device closed (a double click closes it twice) and `path` opened; a video is
    // given `videoWindow` to draw into (0: none); the length read in milliseconds (at least a
    // second) and the device put at the start. True when the device answered it was playing
    // (click).
    bool loadDevice(const QString& path, Way way, std::intptr_t videoWindow);
    // Both engines closed: nothing is loaded.
    void closeAll();
    // Shut-down: the device closed and the MP3 engine freed.
    void shutDown();

    // ---- Lyrics of MPEG audio --------------------------------------------------------------------
    // `file` as the lyrics (empty: none); false when neither it nor the tag gives any.
    bool useLyrics(const QString& file);
    QString lyricsText();
    void getLyrics(::LyricsLines& lines);

    // ---- The transport -------------------------------------------------------------------------
    // Starts the loaded track.
    void start();
    // PLAY: starts the track, or resumes it where a seek left it paused.
    void play();
    // STOP: stops the track and puts it back at its start.
    void stop();
    // PAUSE, a toggle: pauses a playing track, resumes a paused one, and does nothing otherwise.
    enum class Toggle { Paused, Resumed, Nothing };
    Toggle pauseOrResume();
    // BACK: past `seconds`, the track goes back to its start and plays on when it was playing.
    // False (nothing done) at `seconds` or before.
    struct Rewind {
        bool done = false;
        bool wasPlaying = false;
    };
    Rewind rewindIfPast(std::int32_t seconds);

    // ---- The progress tick -------------------------------------------------------------------
    struct Progress {
        std::int32_t seconds = 0; // the position in whole seconds
        std::int32_t total = 0;   // the length in whole seconds
        bool stopped = false;     // the engine stopped (at the end, if the track was started)
    };
    Progress poll();
    // The position the last poll found, in whole seconds.
    std::int32_t polledSeconds() const { return polledSeconds_; }
    // After a poll that did not find the track stopped: the milliseconds until the next poll has
    // something new to show (`lyricsShown`: the lyric lines count too).
    int nextPollMs(bool lyricsShown);
    // ONE REPEAT at the end: the track from its start again. False when it cannot be (a device
    // that did not answer has nothing loaded).
    bool repeat();
    // The end of the list without repeat: the track stays loaded at its start.
    void rewindAfterEnd();

    // ---- Seeking -----------------------------------------------------------------------------
    struct Seek {
        bool moved = false;       // the position was moved (and is to be shown)
        std::int32_t seconds = 0; // the position now
        std::int32_t total = 0;
        bool playsOn = false;     // the track was playing and goes on (the tick runs again)
    };
    // A press on the seek bar at `fraction` (to two decimal places) of the track.
    Seek seekTo(double fraction);
    // STEP (forward) or PREV held: the press, each quarter second, the release. A step moves the
    // MP3 engine's position only at the release (or at a bound), the device's at every step.
    void stepBegin(bool forward);
    struct Step {
        std::int32_t seconds = 0;
        std::int32_t total = 0;
        bool bound = false;     // the start or the end was reached: no more steps
        bool keepVisible = false; // the bar is drawn at least its minimum width
    };
    Step stepOnce();
    // True when the track plays on after the release.
    bool stepEnd();

    // ---- Asked by the desktop ------------------------------------------------------------------
    std::int64_t lengthMs() const;
    std::int64_t positionMs() const;

    // What the engines last answered, as the player keeps it.
    std::int32_t totalSeconds() const;
    std::int32_t deviceSeconds() const { return totalSeconds_; }
    bool resumeOnPlay() const { return resumeOnPlay_; }
    std::int16_t seekSeconds() const { return seekSeconds_; }
    const QString& deviceMode() const { return mode_; }
    MciBuffer& answer() { return answer_; }

private:
    Playback() = default;
    int send(const QString& command) { return MciCommand(command, answer_); }
    static std::int32_t Number(const MciBuffer& buffer);

    bool answered_ = false;
    std::int32_t totalSeconds_ = 0; // the device's length in whole seconds, never 0
    std::int32_t positionMs_ = 0;   // the device's position at the last poll
    std::int32_t polledSeconds_ = 0;
    std::int16_t seekSeconds_ = 0;
    bool resumeOnPlay_ = false;
    bool stepForward_ = false;
    std::int32_t seekStartState_ = 0;
    QString mode_;
    MciBuffer answer_;
    MciBuffer seekAnswer_;
};

} // namespace vspl
