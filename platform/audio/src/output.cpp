// The process's audio output: the mixer, and what drives it. A PulseAudio stream where a server
// answers, else an SDL device (ALSA and SDL's other drivers), else the output's own real-time
// clock; in tests, the caller's pump. With SDL_AUDIODRIVER set to another driver than
// PulseAudio's, SDL is asked first.
//
// The device is open only while a source plays: a moment after the last one pauses or ends it is
// closed, so the sound server holds no running stream of ours and may suspend its sink (SDL 2
// keeps a paused device's stream running with silence). A PulseAudio stream is corked at once
// when nothing plays; one that still holds sound a paused track has not played yet is kept,
// corked, instead of closed (closing would lose that sound), and plays on when the track does.
// A service thread runs while something is open: it drives the clock, corks and uncorks, closes
// what is open once nothing plays, replaces a device the sound server lost (restarted,
// unplugged) within a second or two, the clock keeping time meanwhile, and renames the stream
// (or opens the SDL device again under a new stream name). It sleeps on a condition between its
// rounds: every period of what is open while something plays, and not at all (until the idle
// close) when nothing does.
//
// Locking: `ctl_` guards what is open and the names; it is never taken by the mixer nor held
// while a block is mixed, and pausing, played counts and ends never take it (an unpause takes it
// only when the output is closed, to open it). A seek and a remove take it to drop what the
// sound server holds, after (remove) or while (flush) the mixer's own lock is taken, as they
// always waited for a block. The service thread's sleep has a small lock of its own.
#include "vspl/audio.h"

#include "backend.h"
#include "mixer.h"
#include "sdl_api.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

namespace vspl::audio {
namespace {

constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;

// PulseAudio is asked first unless SDL_AUDIODRIVER names another driver (the tests' "dummy").
bool PulseFirst()
{
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    return !driver || !*driver || std::strcmp(driver, "pulseaudio") == 0 || std::strcmp(driver, "pulse") == 0;
}

class OutputImpl final : public Output {
public:
    OutputImpl()
    {
        std::atexit([] { static_cast<OutputImpl&>(Output::instance()).closeDevice(); });
        // A device that applies the gain itself is given each change at once.
        OnGainChange([] { static_cast<OutputImpl&>(Output::instance()).wakeService(); });
    }

    StreamId add(std::shared_ptr<Source> source) override { return mixer_.add(std::move(source)); }

    void remove(StreamId id) override
    {
        mixer_.remove(id);
        // What the server still holds of a removed stream is not heard: a stop, or the next
        // track, sounds at once. Unless another stream still has sound waiting there.
        {
            std::lock_guard lock(ctl_);
            if (Backend* backend = backend_ ? backend_.get() : parked_.get())
                backend->hold(!mixer_.anyUnheard(), [] {});
            closeParkedIfSpentLocked();
        }
        wakeService();
    }

    void setPaused(StreamId id, bool paused) override
    {
        mixer_.setPaused(id, paused);
        // The device opens when something plays, not when a file is opened: opening it takes
        // tens of milliseconds, which a player starting on a loaded but stopped track should not
        // pay at start-up. It closes again a moment after nothing plays (the service thread).
        // The pause is stored before `open_` is read, and the service thread clears `open_`
        // before it looks for something playing: one of the two sees the other.
        if (!paused && !manual_.load() && !open_.load()) {
            std::lock_guard lock(ctl_);
            openLocked();
        }
        wakeService();
    }

    void flush(StreamId id, std::int64_t playedFrames) override
    {
        // The new position is heard at once: what the server holds is dropped with the mixer's
        // frames, unless another stream still has sound waiting there.
        std::lock_guard lock(ctl_);
        Backend* backend = backend_ ? backend_.get() : parked_.get();
        if (!backend) {
            mixer_.flush(id, playedFrames);
            return;
        }
        backend->hold(!mixer_.anyUnheard(id), [&] { mixer_.flush(id, playedFrames); });
        closeParkedIfSpentLocked();
    }
    std::int64_t playedFrames(StreamId id) const override { return mixer_.playedFrames(id); }
    bool finished(StreamId id) const override { return mixer_.finished(id); }
    std::uint64_t underruns() const override { return mixer_.underruns(); }

    void setManualPump(bool manual) override
    {
        std::lock_guard lock(ctl_);
        if (manual == manual_.load())
            return;
        manual_.store(manual);
        if (manual)
            closeLocked();
        else if (mixer_.anyPlaying())
            openLocked();
    }

    void pump(std::size_t deviceFrames) override
    {
        if (manual_.load())
            mixer_.pump(deviceFrames);
    }

    bool manualPump() const override { return manual_.load(); }
    StreamFormat deviceFormat() const override { return mixer_.deviceFormat(); }
    void setCapture(bool on) override { mixer_.setCapture(on); }
    std::vector<float> takeCapture() override { return mixer_.takeCapture(); }

    void setIdentity(const std::string& appName, const std::string& iconName,
                     const std::string& role) override
    {
        std::lock_guard lock(ctl_);
        appName_ = appName;
        iconName_ = iconName;
        role_ = role;
    }

    void setStreamName(const std::string& name) override
    {
        {
            std::lock_guard lock(ctl_);
            streamName_ = name;
        }
        wakeService();  // an open device takes the new name at once
    }

    std::string openedStreamName() const override
    {
        std::lock_guard lock(ctl_);
        return openedName_;
    }

    void closeDevice()
    {
        std::lock_guard lock(ctl_);
        closeLocked();
    }

private:
    using Clock = std::chrono::steady_clock;
    // Nothing has played for this long: the device closes (a pause keeps it a moment, so the end
    // of a track is not cut off and the next track starts on the same device).
    static constexpr auto kIdleClose = std::chrono::milliseconds(300);
    // How often a lost device is looked for again while the clock stands in.
    static constexpr auto kRetry = std::chrono::milliseconds(500);

    void wakeService()
    {
        {
            std::lock_guard lock(wakeMutex_);
            ++wakeups_;
        }
        wake_.notify_all();
    }

    // Opens the device when it is closed. Without a real device (no sound server; SDL's dummy
    // driver, which sleeps a whole block after each callback and falls behind real time under
    // load), the clock keeps time instead.
    void openLocked()
    {
        if (open_.load() || manual_.load())
            return;
        joinServiceLocked();
        if (parked_ && !parked_->lost()) {
            backend_ = std::move(parked_);  // still holds what the paused track has not played
        } else {
            parked_.reset();
            backend_ = openDevice({});
            if (!backend_)
                backend_ = std::make_unique<ClockBackend>(mixer_);
        }
        lostDriver_.clear();
        stop_ = false;
        open_.store(true);
        service_ = std::thread([this] { runService(); });
    }

    // A kept stream whose sound was dropped (a seek, a stop) has nothing left to keep.
    void closeParkedIfSpentLocked()
    {
        if (parked_ && !mixer_.anyUnheard())
            parked_.reset();
    }

    // A device of `driver` ("pulse", an SDL driver) or, when empty, the first that answers:
    // PulseAudio, then SDL's own choice. Null when none does.
    std::unique_ptr<Backend> openDevice(const std::string& driver)
    {
        std::unique_ptr<Backend> device;
        if (driver == "pulse" || (driver.empty() && PulseFirst()))
            device = PulseBackend::open(mixer_, {appName_, iconName_, role_}, streamName_, [this] { wakeService(); });
        if (!device && driver != "pulse" && PrepareSdl(appName_, iconName_, role_))
            device = SdlBackend::open(mixer_, driver, streamName_);
        if (device)
            openedName_ = device->streamName();
        return device;
    }

    void closeLocked()
    {
        if (service_.joinable()) {
            stop_ = true;
            wakeService();
        }
        joinServiceLocked();
        parked_.reset();
    }

    // The service thread closes what is open when it ends; this waits for it.
    void joinServiceLocked()
    {
        if (!service_.joinable())
            return;
        std::thread service = std::move(service_);
        ctl_.unlock();
        service.join();
        ctl_.lock();
    }

    void runService()
    {
        auto idleSince = Clock::time_point::max();
        auto retryAt = Clock::time_point::max();
        bool wasPlaying = false;
        std::uint64_t seen = 0;
        std::unique_lock lock(ctl_);
        while (!stop_) {
            const auto now = Clock::now();
            const bool playing = mixer_.anyPlaying();
            backend_->setPlaying(playing);
            mixer_.setGainInDevice(backend_->applyGain(Gain()));
            if (playing) {
                if (!wasPlaying)
                    backend_->resume();
                // The clock mixes here: without the control lock, so a rename, a manual pump or
                // an unpause never waits for a block. Only this thread replaces the backend.
                Backend* backend = backend_.get();
                lock.unlock();
                backend->service();
                lock.lock();
                idleSince = Clock::time_point::max();
            } else if (idleSince == Clock::time_point::max()) {
                idleSince = now;
            } else if (now - idleSince >= kIdleClose) {
                open_.store(false);
                if (!mixer_.anyPlaying())
                    break;
                open_.store(true);  // a play came in between
                idleSince = Clock::time_point::max();
                continue;
            }
            wasPlaying = playing;

            if (backend_->lost()) {
                // Keep time with the clock (positions and the end of a track go on) until the
                // driver gives a device again.
                lostDriver_ = backend_->driver();
                replace(lock, std::make_unique<ClockBackend>(mixer_));
                retryAt = Clock::now() + kRetry / 2;
            } else if (!backend_->driver().empty() && openedName_ != streamName_) {
                // A PulseAudio stream is renamed in place. SDL cannot rename its stream: a
                // second device is opened under the new name and takes over from the first.
                if (backend_->rename(streamName_)) {
                    openedName_ = streamName_;
                } else {
                    auto fresh = SdlBackend::open(mixer_, backend_->driver(), streamName_);
                    openedName_ = streamName_;  // tried once, whatever the outcome
                    if (fresh)
                        replace(lock, std::move(fresh));
                }
            } else if (!lostDriver_.empty() && now >= retryAt) {
                if (auto device = openDevice(lostDriver_)) {
                    lostDriver_.clear();
                    replace(lock, std::move(device));
                    backend_->setPlaying(mixer_.anyPlaying());
                }
                retryAt = Clock::now() + kRetry;
            }

            // Sleep until the next round is due, or until something changes.
            auto until = playing ? Clock::now() + backend_->period() : idleSince + kIdleClose;
            if (!lostDriver_.empty())
                until = std::min(until, retryAt);
            lock.unlock();
            {
                std::unique_lock wait(wakeMutex_);
                wake_.wait_until(wait, until, [&] { return wakeups_ != seen; });
                seen = wakeups_;
            }
            lock.lock();
        }
        // Closed from here on: a play that comes while SDL closes the device waits for this
        // thread and opens a new one. A stopped stream that still holds what a paused track has
        // not played is kept for it.
        open_.store(false);
        if (!stop_ && backend_ && backend_->keepsQueued() && mixer_.anyUnheard())
            parked_ = std::move(backend_);
        replace(lock, nullptr);
    }

    // Puts `next` in place of what is open and closes that with the control lock released: SDL
    // waits for the device's callback to return, and a source's read() may wait for a lock its
    // owner holds while it calls in here. Service thread only.
    void replace(std::unique_lock<std::mutex>& lock, std::unique_ptr<Backend> next)
    {
        std::unique_ptr<Backend> old = std::move(backend_);
        backend_ = std::move(next);
        lock.unlock();
        old.reset();
        lock.lock();
    }

    Mixer mixer_{kDeviceRate, kDeviceChannels};

    mutable std::mutex ctl_;
    std::unique_ptr<Backend> backend_;  // null while closed
    std::unique_ptr<Backend> parked_;   // closed, stopped, still holding sound to be heard
    std::thread service_;
    bool stop_ = false;
    std::string lostDriver_;  // the driver whose device was lost, while the clock stands in
    std::string appName_, iconName_, role_;
    std::string streamName_, openedName_;
    std::atomic<bool> open_{false};
    std::atomic<bool> manual_{false};

    std::mutex wakeMutex_;
    std::condition_variable wake_;
    std::uint64_t wakeups_ = 0;
};

} // namespace

Output& Output::instance()
{
    // Never destroyed: the audio thread may still run while the process exits.
    static OutputImpl* const output = new OutputImpl;
    return *output;
}

} // namespace vspl::audio

extern "C" vspl::audio::Output* vspl_audio_output() { return &vspl::audio::Output::instance(); }
