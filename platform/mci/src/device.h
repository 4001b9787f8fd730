// An open MCI device and the play/pause/seek state every device shares.
#pragma once

#include "vspl/audio.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace vspl::mci {

enum class Mode { Stopped, Playing, Paused };

class Device {
public:
    virtual ~Device() = default;
    virtual const char* typeName() const = 0;
    virtual std::int64_t lengthMs() = 0;
    virtual std::int64_t positionMs() = 0;
    virtual Mode mode() = 0;
    virtual int play() = 0;
    virtual int pause() = 0;
    virtual int resume() = 0;
    virtual int stop() = 0;
    // Clamped to [0, length]. Leaves the device stopped there.
    virtual int seek(std::int64_t ms) = 0;
    virtual int setWindow(std::intptr_t handle);
};

// Positions come from what the audio output has played of the device's source; when there is no
// audio (or the audio ended before the rest, e.g. a video longer than its sound) from a wall
// clock. The end is noticed when the state is asked for: the device is then stopped at its length.
class PlaybackDevice : public Device {
public:
    ~PlaybackDevice() override;

    std::int64_t lengthMs() override { return length_; }
    std::int64_t positionMs() override;
    Mode mode() override;
    int play() override;
    int pause() override;
    int resume() override;
    int stop() override;
    int seek(std::int64_t ms) override;

    // The playing position and whether it advances, for a video presenter.
    std::int64_t clockMs(bool* playing);

protected:
    // Called by the derived device's constructor; the stream starts paused.
    bool attachAudio(std::shared_ptr<audio::Source> source);
    // Called first by the derived device's destructor: takes the source off the output.
    void detachAudio();
    void setLength(std::int64_t ms) { length_ = ms < 0 ? 0 : ms; }
    // Positions the source again at the present position without changing the mode (e.g. to
    // redraw the picture there). Does nothing while playing.
    void repositionIfIdle();

    // Positions the source (the stream is paused while this runs).
    virtual void seekSource(std::int64_t ms) = 0;
    // Called on stop and seek: cut whatever still sounds (hanging notes).
    virtual void silence() {}
    // Whether everything but the audio (video frames) has been presented.
    virtual bool restDone() { return true; }
    // The device's clock started running (play, resume); called with the device's lock held.
    virtual void sourceStarted() {}

private:
    enum class Clock { Audio, Wall };
    std::int64_t currentLocked();
    void pollLocked();
    void startLocked();
    void holdLocked();
    void repositionLocked(std::int64_t ms);

    std::mutex mutex_;
    std::shared_ptr<audio::Source> source_;
    audio::StreamId stream_ = 0;
    int rate_ = 0;
    std::int64_t length_ = 0;
    Mode mode_ = Mode::Stopped;
    Clock clock_ = Clock::Wall;
    std::int64_t base_ = 0;      // position when the stream's played count was last 0
    std::int64_t wallBase_ = 0;  // wall clock position when it last started or stopped
    bool wallRunning_ = false;
    std::chrono::steady_clock::time_point wallStart_;
};

} // namespace vspl::mci
