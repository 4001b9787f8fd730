/*
 * Drives playback through one of two back ends: the MP3 engine when Program().IsMpegAudio is set,
 * otherwise a media device addressed by text commands under the alias MediaFile, whose replies are
 * read from answer_ after each send. loadMpeg or loadDevice sets that flag, so one of them must
 * run before any transport call, and each later call takes the branch the flag names. Seeking is
 * either one seekTo, or a stepBegin followed by any number of stepOnce calls and then stepEnd;
 * seekSeconds_, seekStartState_, resumeOnPlay_ and the mode held in seekAnswer_ carry state
 * between these calls and into play().
 */
#include "Playback.h"

#include "engines/Vbmp3.h"
#include "state/ProgramState.h"
#include "text/TextHelpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace vspl {

namespace {

// A number of seconds as the MP3 engine's 16-bit position: nearest whole second, halves to
// even, clamped so a long track never wraps to a negative position.
std::int16_t ToSeconds16(double seconds)
{
    // std::nearbyint follows the current rounding mode, which rounds halves to even by default:
    // 2.5 gives 2 and 3.5 gives 4. The clamp keeps 0 to 32767, so -1.0 gives 0 and 40000.0 gives
    // 32767.
    const double r = std::nearbyint(seconds);
    return static_cast<std::int16_t>(std::clamp(r, 0.0, double(std::numeric_limits<std::int16_t>::max())));
}

} // namespace

Playback& Playback::instance()
{
    static Playback playback;
    return playback;
}

bool Playback::mpegAudio() const { return Program().IsMpegAudio; }

std::int32_t Playback::Number(const MciBuffer& buffer)
{
    // An answer that is not a decimal number (a failed command leaves an older answer behind)
    // counts as 0.
    const QByteArray text = buffer.text().trimmed().toLatin1();
    std::int64_t v = 0;
    // The whole trimmed answer must parse: "183500" gives 183500, while "12ms", an empty answer,
    // "-5" or "3000000000" all give 0.
    const auto [end, ec] = std::from_chars(text.constData(), text.constData() + text.size(), v);
    if (ec != std::errc() || end != text.constData() + text.size() || v < 0 || v > INT32_MAX)
        return 0;
    return static_cast<std::int32_t>(v);
}

std::int32_t Playback::totalSeconds() const
{
    // For MP3 this is the engine's own count for the open file; otherwise it is the device length
    // kept at load.
    return mpegAudio() ? Program().InputInfo.totalSec : totalSeconds_;
}

// ---- Loading ---------------------------------------------------------------------------------

bool Playback::loadMpeg(const QString& path, Way way)
{
    auto& P = Program();
    Vbmp3& engine = Vbmp3::instance();
    P.IsMpegAudio = true;
    send(QStringLiteral("close MediaFile"));
    bool wasPlaying = false;
    if (way == Way::Click) {
        std::int32_t seconds = 0;
        // Read before the engine is closed below, so the answer describes the track being left.
        wasPlaying = engine.getState(seconds) == VBMP3_STATE_PLAYING;
    }
    engine.close();
    engine.setDecodeOption(P.DecodeOption);
    engine.setVbmp3Option(P.EngineOption);
    engine.open(path, P.InputInfo);
    engine.getTagInfo(P.TagInfo);
    engine.getMpegInfo(P.MpegInfo);
    // With the position back at 0 and resumeOnPlay_ cleared, the next play() starts the new track
    // fresh instead of resuming a held pause.
    engine.seek(0);
    resumeOnPlay_ = false;
    seekSeconds_ = 0;
    return wasPlaying;
}

bool Playback::loadDevice(const QString& path, Way way, std::intptr_t videoWindow)
{
    Vbmp3& engine = Vbmp3::instance();
    Program().IsMpegAudio = false;
    engine.close();
    engine.setLyricsFile(QString());
    bool wasPlaying = false;
    if (way == Way::Click) {
        // A closed device does not answer and leaves an older answer in the buffer.
        const bool answered = send(QStringLiteral("status MediaFile mode")) == 0;
        // Kept even when there is no answer; wasPlaying then stays false, whatever stale text the
        // buffer holds.
        mode_ = answer_.text();
        wasPlaying = answered && mode_ == kMciModePlaying;
    }
    send(QStringLiteral("close MediaFile"));
    if (way == Way::DoubleClick)
        send(QStringLiteral("close MediaFile"));
    // The quotes let the path hold spaces.
    send(QStringLiteral("open \"") + path + QStringLiteral("\" Alias MediaFile"));
    if (videoWindow != 0)
        send(QStringLiteral("window MediaFile handle %1").arg(static_cast<qlonglong>(videoWindow)));
    send(QStringLiteral("set MediaFile time format milliseconds"));
    send(QStringLiteral("status MediaFile length"));
    // Converts milliseconds to whole seconds, never below 1: an answer of 183500 gives 183, while
    // 800, 0 or an unparsable answer gives 1.
    totalSeconds_ = std::max(Number(answer_) / 1000, 1);
    send(QStringLiteral("seek MediaFile to start"));
    return wasPlaying;
}

void Playback::closeAll()
{
    Vbmp3::instance().close();
    send(QStringLiteral("close MediaFile"));
}

void Playback::shutDown()
{
    send(QStringLiteral("close MediaFile"));
    Vbmp3::instance().free();
}

// ---- Lyrics ----------------------------------------------------------------------------------

bool Playback::useLyrics(const QString& file)
{
    Vbmp3& engine = Vbmp3::instance();
    engine.setLyricsFile(file);
    // A non-empty file counts as lyrics at once; an empty one falls back to the lyrics in the open
    // file's tag.
    return !file.isEmpty() || engine.setLyricsFromTag();
}

QString Playback::lyricsText() { return Vbmp3::instance().lyricsText(); }

void Playback::getLyrics(::LyricsLines& lines) { Vbmp3::instance().getLyrics(lines); }

// ---- The transport -----------------------------------------------------------------------------

void Playback::start()
{
    if (mpegAudio())
        Vbmp3::instance().play();
    else
        send(QStringLiteral("play MediaFile"));
}

void Playback::play()
{
    if (!mpegAudio()) {
        send(QStringLiteral("play MediaFile"));
        return;
    }
    // resumeOnPlay_ marks an engine that seekTo or stepBegin has left held paused, so it is
    // resumed with restart() from the sought place; otherwise play() is called.
    if (resumeOnPlay_)
        Vbmp3::instance().restart();
    else
        Vbmp3::instance().play();
}

void Playback::stop()
{
    if (!mpegAudio()) {
        send(QStringLiteral("stop MediaFile"));
        send(QStringLiteral("seek MediaFile to start"));
        return;
    }
    Vbmp3::instance().stop();
    Vbmp3::instance().seek(0);
    resumeOnPlay_ = false;
    seekSeconds_ = 0;
}

Playback::Toggle Playback::pauseOrResume()
{
    if (mpegAudio()) {
        Vbmp3& engine = Vbmp3::instance();
        std::int32_t seconds = 0;
        // Any state other than playing or paused changes nothing and returns Nothing.
        const int state = engine.getState(seconds);
        if (state == VBMP3_STATE_PLAYING) {
            engine.pause();
            return Toggle::Paused;
        }
        if (state == VBMP3_STATE_PAUSED) {
            engine.restart();
            return Toggle::Resumed;
        }
        return Toggle::Nothing;
    }
    send(QStringLiteral("status MediaFile mode"));
    mode_ = answer_.text();
    if (mode_ == kMciModePlaying) {
        send(QStringLiteral("pause MediaFile"));
        return Toggle::Paused;
    }
    if (mode_ == kMciModePaused) {
        send(QStringLiteral("resume MediaFile"));
        return Toggle::Resumed;
    }
    return Toggle::Nothing;
}

Playback::Rewind Playback::rewindIfPast(std::int32_t seconds)
{
    Rewind r;
    if (mpegAudio()) {
        Vbmp3& engine = Vbmp3::instance();
        std::int32_t position = 0;
        const int state = engine.getState(position);
        // Nothing happens while the position is at or below the limit: with seconds 3, a position
        // of 3 stays and a position of 4 rewinds.
        if (position <= seconds)
            return r;
        engine.seek(0);
        r.done = true;
        r.wasPlaying = state == VBMP3_STATE_PLAYING;
        if (r.wasPlaying)
            engine.play();
        return r;
    }
    // The mode goes into seekAnswer_ so that the position query below, which reuses answer_,
    // cannot overwrite it.
    MciCommand(QStringLiteral("status MediaFile mode"), seekAnswer_);
    const QString mode = seekAnswer_.text();
    send(QStringLiteral("set MediaFile time format milliseconds"));
    send(QStringLiteral("status MediaFile Position"));
    // Seconds are cut down, so 3999 ms counts as 3 and does not rewind when seconds is 3.
    if (Number(answer_) / 1000 <= seconds)
        return r;
    send(QStringLiteral("seek MediaFile to start"));
    r.done = true;
    r.wasPlaying = mode == kMciModePlaying;
    if (r.wasPlaying)
        send(QStringLiteral("play MediaFile"));
    return r;
}

// ---- The progress tick ---------------------------------------------------------------------

Playback::Progress Playback::poll()
{
    Progress p;
    if (mpegAudio()) {
        std::int32_t seconds = 0;
        p.stopped = Vbmp3::instance().getState(seconds) == VBMP3_STATE_STOPPED;
        p.seconds = seconds;
        p.total = Program().InputInfo.totalSec;
        polledSeconds_ = p.seconds;
        return p;
    }
    // A device that does not answer has nothing to play: its file failed to open (gone,
    // unreadable, not a file). Its track counts as stopped.
    answered_ = send(QStringLiteral("status MediaFile mode")) == 0;
    mode_ = answered_ ? answer_.text() : QString(kMciModeStopped);
    send(QStringLiteral("set MediaFile time format milliseconds"));
    send(QStringLiteral("status MediaFile Position"));
    // Kept for nextPollMs, which paces the next tick from this millisecond position.
    positionMs_ = Number(answer_);
    p.seconds = positionMs_ / 1000;
    p.total = totalSeconds_;
    p.stopped = mode_ == kMciModeStopped;
    polledSeconds_ = p.seconds;
    return p;
}

int Playback::nextPollMs(bool lyricsShown)
{
    if (!mpegAudio()) {
        // The device shows only the time, the bar and the end. The length is the one read at the
        // load (whole seconds: the pace quickens a moment early), not asked again at every poll.
        return NextProgressTickMs(positionMs_, std::int64_t{totalSeconds_} * 1000, -1);
    }
    Vbmp3& engine = Vbmp3::instance();
    std::int32_t positionMs = 0, lengthMs = 0;
    // When lyrics are hidden, -1 tells NextProgressTickMs there is no lyric change to wait for.
    const std::int64_t lyricsMs = lyricsShown ? engine.nextLyricsMs() : -1;
    const bool known = engine.getPositionMs(positionMs, lengthMs) != VBMP3_STATE_STOPPED;
    // A stopped engine gives no position to pace by, so the plain kTickMs interval is used.
    return known ? NextProgressTickMs(positionMs, lengthMs, lyricsMs) : kTickMs;
}

bool Playback::repeat()
{
    if (mpegAudio()) {
        Vbmp3::instance().seek(0);
        seekSeconds_ = 0;
        Vbmp3::instance().play();
        return true;
    }
    if (!answered_)
        return false;
    send(QStringLiteral("seek MediaFile to start"));
    send(QStringLiteral("play MediaFile"));
    return true;
}

void Playback::rewindAfterEnd()
{
    if (!mpegAudio())
        send(QStringLiteral("seek MediaFile to start"));
}

// ---- Seeking -------------------------------------------------------------------------------

Playback::Seek Playback::seekTo(double fraction)
{
    Seek s;
    if (mpegAudio()) {
        Vbmp3& engine = Vbmp3::instance();
        s.total = Program().InputInfo.totalSec;
        std::int32_t position = 0;
        seekStartState_ = engine.getState(position);
        // Starts from the current position, which stays in place when the state is none of the
        // three handled below.
        seekSeconds_ = ToSeconds16(position);
        const auto seekThere = [&] {
            // The target is the fraction of the length: 0.25 of a 200-second track gives 50, and a
            // negative fraction gives 0.
            seekSeconds_ = ToSeconds16(fraction * s.total);
            engine.seek(seekSeconds_);
            s.moved = true;
            s.seconds = seekSeconds_;
        };
        if (seekStartState_ == VBMP3_STATE_STOPPED || seekStartState_ == VBMP3_STATE_PAUSED) {
            // A stopped engine is started and paused at once so that it holds a position;
            // resumeOnPlay_ then makes play() resume from there.
            if (seekStartState_ == VBMP3_STATE_STOPPED) {
                // Hold the track paused, so PLAY resumes from the chosen place.
                engine.play();
                engine.pause();
            }
            resumeOnPlay_ = true;
            seekThere();
        } else if (seekStartState_ == VBMP3_STATE_PLAYING) {
            // A playing engine is paused around the seek and then restarted, so playback carries
            // on from the new place.
            engine.pause();
            resumeOnPlay_ = false;
            seekThere();
            engine.restart();
            s.playsOn = true;
        }
        return s;
    }
    MciCommand(QStringLiteral("status MediaFile mode"), seekAnswer_);
    // The target is in milliseconds: 0.25 of 200 seconds is 50000, and a negative result is sent
    // as 0.
    const double target = std::nearbyint(fraction * totalSeconds_ * 1000.0);
    send(QStringLiteral("seek MediaFile to %1").arg(static_cast<qint64>(std::max(0.0, target))));
    send(QStringLiteral("status MediaFile Position"));
    s.moved = true;
    s.seconds = Number(answer_) / 1000;
    s.total = totalSeconds_;
    mode_ = seekAnswer_.text();
    // Only a device whose mode before the seek was playing is told to play again.
    if (mode_ == kMciModePlaying) {
        send(QStringLiteral("play MediaFile"));
        s.playsOn = true;
    }
    return s;
}

void Playback::stepBegin(bool forward)
{
    stepForward_ = forward;
    if (!mpegAudio()) {
        // Only the mode is kept here, in seekAnswer_, for stepEnd to decide whether to replay.
        MciCommand(QStringLiteral("status MediaFile mode"), seekAnswer_);
        return;
    }
    Vbmp3& engine = Vbmp3::instance();
    std::int32_t position = 0;
    seekStartState_ = engine.getState(position);
    seekSeconds_ = ToSeconds16(position);
    // A stopped engine becomes a held pause and a playing one is paused; a paused engine is left
    // as it is, with resumeOnPlay_ unchanged.
    if (seekStartState_ == VBMP3_STATE_STOPPED) {
        engine.play();
        engine.pause();
        resumeOnPlay_ = true;
    } else if (seekStartState_ == VBMP3_STATE_PLAYING) {
        engine.pause();
        resumeOnPlay_ = false;
    }
}

Playback::Step Playback::stepOnce()
{
    Step s;
    if (mpegAudio()) {
        // Only the position kept here moves until the release; the engine is sent there once.
        const std::int32_t total = Program().InputInfo.totalSec;
        if (stepForward_) {
            // Steps forward by one while a whole second remains and the 16-bit limit is not
            // reached. With a total of 200, 198 becomes 199 and 199 becomes 200; at 200 the
            // position stays put, the engine is sent there and bound is set.
            if (total - seekSeconds_ >= 1 && seekSeconds_ < std::numeric_limits<std::int16_t>::max()) {
                ++seekSeconds_;
            } else {
                seekSeconds_ = ToSeconds16(total);
                Vbmp3::instance().seek(seekSeconds_);
                s.bound = true;
            }
        } else {
            // Stepping backward stops at 0, where the engine is sent to the start and bound is
            // set.
            if (seekSeconds_ >= 1) {
                --seekSeconds_;
            } else {
                Vbmp3::instance().seek(0);
                seekSeconds_ = 0;
                s.bound = true;
            }
        }
        s.seconds = seekSeconds_;
        s.total = total;
        return s;
    }

    // The device moves at every step.
    send(QStringLiteral("status MediaFile Position"));
    // The device moves one second from its whole-second position: at 10500 ms, p is 10, so a
    // forward step seeks to 11000 and a backward step to 9000.
    std::int32_t p = Number(answer_) / 1000;
    if (stepForward_) {
        if (totalSeconds_ - p >= 1) {
            send(QStringLiteral("seek MediaFile to %1").arg(qint64(p) * 1000 + 1000));
        } else {
            send(QStringLiteral("seek MediaFile to end"));
            s.bound = true;
        }
    } else {
        if (p >= 1) {
            send(QStringLiteral("seek MediaFile to %1").arg(qint64(p) * 1000 - 1000));
        } else {
            send(QStringLiteral("seek MediaFile to start"));
            s.bound = true;
        }
    }
    send(QStringLiteral("status MediaFile Position"));
    s.seconds = Number(answer_) / 1000;
    s.total = totalSeconds_;
    s.keepVisible = true;
    return s;
}

bool Playback::stepEnd()
{
    if (mpegAudio()) {
        Vbmp3& engine = Vbmp3::instance();
        // The only engine seek of a step run, to the position stepOnce counted. Only a track that
        // was playing at stepBegin is restarted; any other stays held paused, with resumeOnPlay_
        // as stepBegin left it.
        engine.seek(seekSeconds_);
        if (seekStartState_ != VBMP3_STATE_PLAYING)
            return false;
        engine.restart();
        resumeOnPlay_ = false;
        return true;
    }
    mode_ = seekAnswer_.text();
    if (mode_ != kMciModePlaying)
        return false;
    send(QStringLiteral("play MediaFile"));
    return true;
}

// ---- Asked by the desktop --------------------------------------------------------------------

std::int64_t Playback::lengthMs() const
{
    if (mpegAudio()) {
        // The engine's own count of the stream, to the millisecond.
        std::int32_t position = 0, length = 0;
        Vbmp3::instance().getPositionMs(position, length);
        // A length of 0 or less from the engine falls back to the file's whole seconds, so 183
        // gives 183000; a negative count gives 0.
        return length > 0 ? length : std::int64_t{std::max(Program().InputInfo.totalSec, 0)} * 1000;
    }
    // A buffer of its own, so the answers kept here are not touched. The device counts in
    // milliseconds since the track was loaded.
    MciBuffer answer;
    MciCommand(QStringLiteral("status MediaFile length"), answer);
    const std::int64_t length = Number(answer);
    // The device uses the same fallback: an unparsable or zero length gives totalSeconds_ times
    // 1000.
    return length > 0 ? length : std::int64_t{std::max(totalSeconds_, 0)} * 1000;
}

std::int64_t Playback::positionMs() const
{
    if (mpegAudio()) {
        std::int32_t position = 0, length = 0;
        Vbmp3::instance().getPositionMs(position, length);
        return std::max(position, 0);
    }
    MciBuffer answer;
    MciCommand(QStringLiteral("status MediaFile Position"), answer);
    return Number(answer);
}

} // namespace vspl
