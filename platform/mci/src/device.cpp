/*
 * Keeps a playback position for a device from one of two clocks. The Audio clock adds the frames
 * that the shared audio output reports played for the stream to base_. The Wall clock adds
 * steady_clock time to wallBase_ while wallRunning_ is set. Each public call takes mutex_ and runs
 * pollLocked first, so an ended stream becomes Stopped at length_ before the call acts on mode_.
 * The *Locked helpers expect mutex_ to be held. They call the hooks seekSource, silence,
 * sourceStarted and restDone at the matching points.
 */
#include "device.h"

#include "vsplmci.h"

#include <algorithm>

namespace vspl::mci {

// The default for a device without a picture: "window" is refused.
int Device::setWindow(std::intptr_t) { return VSPLMCI_ERR_UNSUPPORTED_FUNCTION; }

PlaybackDevice::~PlaybackDevice() { detachAudio(); }

bool PlaybackDevice::attachAudio(std::shared_ptr<audio::Source> source)
{
    // Kept at least 1, so currentLocked never divides by zero. It is set even when the output
    // refuses the source (id 0), while source_ and stream_ then stay unchanged.
    rate_ = std::max(1, source->format().sampleRate);
    auto& out = audio::Output::instance();
    const audio::StreamId id = out.add(source);
    if (id == 0)
        return false;
    std::lock_guard lock(mutex_);
    source_ = std::move(source);
    stream_ = id;
    clock_ = Clock::Audio;
    return true;
}

void PlaybackDevice::detachAudio()
{
    // The id is taken and zeroed under mutex_, but the output's remove runs after the lock is
    // released.
    audio::StreamId id;
    {
        std::lock_guard lock(mutex_);
        id = stream_;
        stream_ = 0;
    }
    if (id != 0)
        audio::Output::instance().remove(id);
}

std::int64_t PlaybackDevice::currentLocked()
{
    std::int64_t p;
    if (clock_ == Clock::Audio) {
        const std::int64_t played = audio::Output::instance().playedFrames(stream_);
        // For example, base_ 2000, rate_ 44100 and 22050 frames played give 2000 + 500 = 2500 ms.
        p = base_ + played * 1000 / rate_;
    } else {
        p = wallBase_;
        if (wallRunning_)
            p += std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                       wallStart_)
                     .count();
    }
    // Clamping means neither clock ever reports a position outside 0 to length_.
    return std::clamp<std::int64_t>(p, 0, length_);
}

void PlaybackDevice::pollLocked()
{
    if (mode_ != Mode::Playing)
        return;
    bool ended = false;
    if (clock_ == Clock::Audio) {
        // Both outcomes need the stream to be finished. The device stops only when restDone also
        // agrees; otherwise the position carries on by the wall clock from where the sound left
        // off.
        if (audio::Output::instance().finished(stream_)) {
            if (restDone()) {
                ended = true;
            } else {
                // The sound is over but not the picture: go on by the wall clock.
                wallBase_ = currentLocked();
                wallStart_ = std::chrono::steady_clock::now();
                wallRunning_ = true;
                clock_ = Clock::Wall;
            }
        }
    } else if (currentLocked() >= length_) {
        ended = true;
    }
    // Pins the position at length_ on a stopped wall clock, so later status queries report the
    // end.
    if (ended) {
        holdLocked();
        mode_ = Mode::Stopped;
        clock_ = Clock::Wall;
        wallBase_ = length_;
        wallRunning_ = false;
    }
}

void PlaybackDevice::startLocked()
{
    if (stream_ != 0)
        audio::Output::instance().setPaused(stream_, false);
    // Restarts the timer only when the wall clock is stopped; a running timer keeps its start
    // time.
    if (clock_ == Clock::Wall && !wallRunning_) {
        wallStart_ = std::chrono::steady_clock::now();
        wallRunning_ = true;
    }
    sourceStarted();
}

void PlaybackDevice::holdLocked()
{
    if (stream_ != 0)
        audio::Output::instance().setPaused(stream_, true);
    if (clock_ == Clock::Wall && wallRunning_) {
        // Folds the elapsed time into wallBase_ while wallRunning_ is still true. Clearing the
        // flag first would drop that time.
        wallBase_ = currentLocked();
        wallRunning_ = false;
    }
}

std::int64_t PlaybackDevice::positionMs()
{
    std::lock_guard lock(mutex_);
    pollLocked();
    return currentLocked();
}

Mode PlaybackDevice::mode()
{
    std::lock_guard lock(mutex_);
    pollLocked();
    return mode_;
}

std::int64_t PlaybackDevice::clockMs(bool* playing)
{
    std::lock_guard lock(mutex_);
    pollLocked();
    if (playing)
        *playing = mode_ == Mode::Playing;
    return currentLocked();
}

int PlaybackDevice::play()
{
    std::lock_guard lock(mutex_);
    pollLocked();
    if (mode_ == Mode::Playing)
        return 0;
    // Playing at the end does not rewind. The device stays stopped and the call still returns 0,
    // so a seek must come first.
    if (currentLocked() >= length_) {
        holdLocked();
        mode_ = Mode::Stopped;
        return 0;
    }
    startLocked();
    mode_ = Mode::Playing;
    return 0;
}

int PlaybackDevice::pause()
{
    std::lock_guard lock(mutex_);
    pollLocked();
    if (mode_ == Mode::Playing) {
        holdLocked();
        mode_ = Mode::Paused;
    }
    return 0;
}

int PlaybackDevice::resume()
{
    std::lock_guard lock(mutex_);
    pollLocked();
    if (mode_ == Mode::Paused) {
        startLocked();
        mode_ = Mode::Playing;
    }
    return 0;
}

int PlaybackDevice::stop()
{
    std::lock_guard lock(mutex_);
    pollLocked();
    if (mode_ != Mode::Stopped) {
        holdLocked();
        silence();
        mode_ = Mode::Stopped;
    }
    return 0;
}

int PlaybackDevice::seek(std::int64_t ms)
{
    std::lock_guard lock(mutex_);
    pollLocked();
    // Seeking always leaves the device stopped. For example, 999999 ms on a 60000 ms length lands
    // at 60000.
    holdLocked();
    silence();
    mode_ = Mode::Stopped;
    repositionLocked(std::clamp<std::int64_t>(ms, 0, length_));
    return 0;
}

void PlaybackDevice::repositionIfIdle()
{
    std::lock_guard lock(mutex_);
    pollLocked();
    if (mode_ == Mode::Playing)
        return;
    // Re-seeks the source to the position it already shows, only while not playing.
    repositionLocked(currentLocked());
}

void PlaybackDevice::repositionLocked(std::int64_t ms)
{
    // Both bases get the new position, with the wall timer stopped. With a stream, the stream is
    // flushed and the Audio clock counts again from base_; without one, the stopped wall clock
    // holds ms.
    seekSource(ms);
    base_ = ms;
    wallBase_ = ms;
    wallRunning_ = false;
    if (stream_ != 0) {
        audio::Output::instance().flush(stream_, 0);
        clock_ = Clock::Audio;
    } else {
        clock_ = Clock::Wall;
    }
}

} // namespace vspl::mci
