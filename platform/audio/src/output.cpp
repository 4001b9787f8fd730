// The process's audio output: one SDL2 device, a mixer of pull sources, per-source format
// conversion through SDL_AudioStream, and a manually pumped mode for tests.
//
// SDL is loaded when it is first needed (a converter, or the device when a source first plays),
// not with this library: it brings some thirty libraries of its own, and a program that only
// opens a file should not wait for them.
//
// The device is open only while a source plays: a moment after the last one pauses or ends it is
// closed, so the sound server holds no stream of ours and may suspend its sink (SDL 2 keeps a
// paused device's stream running with silence). A service thread watches the open device: a
// device the sound server lost (restarted, unplugged) is replaced within a second or two, the
// output keeping time with its own clock meanwhile; a new stream name opens the device again
// under that name.
//
// Locking: one mutex guards the stream table and is held while the mixer pulls from sources, so
// once remove() has taken the mutex and erased a stream, its read() cannot be running.
#include "vspl/audio.h"

#include <SDL.h>
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace vspl::audio {
namespace {

// The output's gain (SetGain), read by the mixer at each block.
std::atomic<float> g_gain{1.0f};

// The SDL functions the output uses, from the library loaded on first use.
struct SdlApi {
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_setenv) setenv;
    decltype(&SDL_AudioInit) AudioInit;
    decltype(&SDL_AudioQuit) AudioQuit;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_NewAudioStream) NewAudioStream;
    decltype(&SDL_FreeAudioStream) FreeAudioStream;
    decltype(&SDL_AudioStreamPut) AudioStreamPut;
    decltype(&SDL_AudioStreamGet) AudioStreamGet;
    decltype(&SDL_AudioStreamAvailable) AudioStreamAvailable;
    decltype(&SDL_AudioStreamFlush) AudioStreamFlush;
    decltype(&SDL_AudioStreamClear) AudioStreamClear;
};

// Null when SDL cannot be loaded: then no converter can be made and the output keeps time with
// its own clock, as without a sound device. The library is never unloaded.
const SdlApi* Sdl()
{
    static const SdlApi* api = [] {
        void* h = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            return static_cast<SdlApi*>(nullptr);
        static SdlApi a;
        bool complete = true;
        const auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
            complete = complete && fn != nullptr;
        };
        get(a.InitSubSystem, "SDL_InitSubSystem");
        get(a.setenv, "SDL_setenv");
        get(a.AudioInit, "SDL_AudioInit");
        get(a.AudioQuit, "SDL_AudioQuit");
        get(a.GetCurrentAudioDriver, "SDL_GetCurrentAudioDriver");
        get(a.GetAudioDeviceStatus, "SDL_GetAudioDeviceStatus");
        get(a.SetHint, "SDL_SetHint");
        get(a.OpenAudioDevice, "SDL_OpenAudioDevice");
        get(a.PauseAudioDevice, "SDL_PauseAudioDevice");
        get(a.CloseAudioDevice, "SDL_CloseAudioDevice");
        get(a.NewAudioStream, "SDL_NewAudioStream");
        get(a.FreeAudioStream, "SDL_FreeAudioStream");
        get(a.AudioStreamPut, "SDL_AudioStreamPut");
        get(a.AudioStreamGet, "SDL_AudioStreamGet");
        get(a.AudioStreamAvailable, "SDL_AudioStreamAvailable");
        get(a.AudioStreamFlush, "SDL_AudioStreamFlush");
        get(a.AudioStreamClear, "SDL_AudioStreamClear");
        return complete ? &a : nullptr;
    }();
    return api;
}

// 20 ms blocks: SDL's dummy driver waits samples * 1000 / freq whole milliseconds per block, so a
// block of exactly 20 ms keeps its pace equal to real time.
constexpr int kDeviceRate = 44100;
constexpr int kDeviceChannels = 2;
constexpr int kDeviceBlock = 882;
constexpr std::size_t kChunkFrames = 4096;  // largest piece mixed at once

struct Stream {
    std::shared_ptr<Source> source;
    StreamFormat format;
    SDL_AudioStream* converter = nullptr;
    bool paused = true;
    bool putSinceClear = false;  // the converter may hold frames not yet available
    bool flushedAtEnd = false;   // the source's end was handed to the converter
    std::int64_t base = 0;       // played count at the last flush
    std::int64_t pulled = 0;     // source frames read since the last flush
    std::int64_t consumed = 0;   // device frames of this stream mixed since the last flush

    ~Stream()
    {
        if (converter)
            Sdl()->FreeAudioStream(converter);
    }

    std::int64_t played(int deviceRate) const
    {
        if (!converter)
            return base + pulled;
        if (flushedAtEnd && Sdl()->AudioStreamAvailable(converter) == 0)
            return base + pulled;
        const std::int64_t sourceFrames = consumed * format.sampleRate / deviceRate;
        return base + std::min(sourceFrames, pulled);
    }
};

class OutputImpl final : public Output {
public:
    OutputImpl() { std::atexit([] { static_cast<OutputImpl&>(Output::instance()).closeDevice(); }); }

    StreamId add(std::shared_ptr<Source> source) override
    {
        if (!source)
            return 0;
        auto stream = std::make_unique<Stream>();
        stream->format = source->format();
        stream->format.channels = std::clamp(stream->format.channels, 1, 2);
        stream->format.sampleRate = std::clamp(stream->format.sampleRate, 1000, 768000);
        stream->source = std::move(source);
        std::lock_guard lock(mutex_);
        // A source at the device's rate is mixed directly; others go through a converter.
        if (stream->format.sampleRate != device_.sampleRate) {
            if (!Sdl())
                return 0;
            stream->converter = Sdl()->NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(stream->format.channels),
                                                   stream->format.sampleRate, AUDIO_F32SYS,
                                                   static_cast<Uint8>(device_.channels), device_.sampleRate);
            if (!stream->converter)
                return 0;
        }
        const StreamId id = ++lastId_;
        streams_.emplace(id, std::move(stream));
        return id;
    }

    void remove(StreamId id) override
    {
        std::unique_ptr<Stream> gone;
        {
            std::lock_guard lock(mutex_);
            auto it = streams_.find(id);
            if (it == streams_.end())
                return;
            gone = std::move(it->second);
            streams_.erase(it);
        }
        // Destroyed outside the lock: a source's destructor may take its own time.
    }

    void setPaused(StreamId id, bool paused) override
    {
        std::lock_guard lock(mutex_);
        Stream* s = find(id);
        if (!s)
            return;
        s->paused = paused;
        // The device opens when something plays, not when a file is opened: opening it takes
        // tens of milliseconds, which a player starting on a loaded but stopped track should not
        // pay at start-up. It closes again a moment after nothing plays (the service thread).
        if (!paused && !manual_)
            openLocked();
    }

    void flush(StreamId id, std::int64_t playedFrames) override
    {
        std::lock_guard lock(mutex_);
        if (Stream* s = find(id)) {
            if (s->converter)
                Sdl()->AudioStreamClear(s->converter);
            s->putSinceClear = false;
            s->flushedAtEnd = false;
            s->base = playedFrames;
            s->pulled = 0;
            s->consumed = 0;
        }
    }

    std::int64_t playedFrames(StreamId id) const override
    {
        std::lock_guard lock(mutex_);
        const Stream* s = find(id);
        return s ? s->played(device_.sampleRate) : 0;
    }

    bool finished(StreamId id) const override
    {
        std::lock_guard lock(mutex_);
        const Stream* s = find(id);
        return !s || finishedLocked(*s);
    }

    void setManualPump(bool manual) override
    {
        std::lock_guard lock(mutex_);
        if (manual == manual_)
            return;
        manual_ = manual;
        manualFlag_ = manual;
        if (manual)
            closeLocked();
        else if (anyPlayingLocked())
            openLocked();
    }

    void pump(std::size_t deviceFrames) override
    {
        std::vector<float> buffer;
        std::lock_guard lock(mutex_);
        if (!manual_)
            return;
        while (deviceFrames > 0) {
            const std::size_t n = std::min(deviceFrames, kChunkFrames);
            buffer.assign(n * static_cast<std::size_t>(device_.channels), 0.0f);
            mixLocked(buffer.data(), n);
            deviceFrames -= n;
        }
    }

    bool manualPump() const override { return manualFlag_.load(); }

    StreamFormat deviceFormat() const override
    {
        std::lock_guard lock(mutex_);
        return device_;
    }

    void setCapture(bool on) override
    {
        std::lock_guard lock(mutex_);
        capturing_ = on;
        if (!on)
            capture_.clear();
    }

    std::vector<float> takeCapture() override
    {
        std::lock_guard lock(mutex_);
        std::vector<float> out;
        out.swap(capture_);
        return out;
    }

    void setIdentity(const std::string& appName, const std::string& iconName,
                     const std::string& role) override
    {
        std::lock_guard lock(mutex_);
        appName_ = appName;
        iconName_ = iconName;
        role_ = role;
    }

    void setStreamName(const std::string& name) override
    {
        std::lock_guard lock(mutex_);
        streamName_ = name;
        serviceWake_.notify_all();  // an open device takes the new name at once
    }

    std::string openedStreamName() const override
    {
        std::lock_guard lock(mutex_);
        return openedName_;
    }

    void closeDevice()
    {
        std::lock_guard lock(mutex_);
        closeLocked();
    }

private:
    Stream* find(StreamId id) const
    {
        auto it = streams_.find(id);
        return it == streams_.end() ? nullptr : it->second.get();
    }

    // Mixes `frames` device frames of every playing source into `out` (zeroed by the caller).
    void mixLocked(float* out, std::size_t frames)
    {
        const auto devChannels = static_cast<std::size_t>(device_.channels);
        const int wantBytes = static_cast<int>(frames * devChannels * sizeof(float));
        mixBuffer_.resize(frames * devChannels);
        bool first = true;  // out still holds only silence
        int sources = 0;
        for (auto& [id, s] : streams_) {
            if (s->paused)
                continue;
            ++sources;
            if (!s->converter) {
                mixDirect(*s, out, frames, first);
                first = false;
                continue;
            }
            first = false;
            // Pull until the converter holds a full block, the source runs dry, or it ends.
            for (int guard = 0; guard < 64 && Sdl()->AudioStreamAvailable(s->converter) < wantBytes &&
                                !s->flushedAtEnd;
                 ++guard) {
                const int missing = wantBytes - Sdl()->AudioStreamAvailable(s->converter);
                const auto missingFrames = static_cast<std::size_t>(missing) / (devChannels * sizeof(float));
                std::size_t ask = missingFrames * static_cast<std::size_t>(s->format.sampleRate) /
                                      static_cast<std::size_t>(device_.sampleRate) + 64;
                ask = std::min(ask, kChunkFrames);
                const auto srcChannels = static_cast<std::size_t>(s->format.channels);
                pullBuffer_.resize(ask * srcChannels);
                std::size_t got = s->source->read(pullBuffer_.data(), ask);
                got = std::min(got, ask);
                if (got > 0) {
                    Sdl()->AudioStreamPut(s->converter, pullBuffer_.data(),
                                       static_cast<int>(got * srcChannels * sizeof(float)));
                    s->pulled += static_cast<std::int64_t>(got);
                    s->putSinceClear = true;
                } else if (s->source->atEnd()) {
                    Sdl()->AudioStreamFlush(s->converter);
                    s->flushedAtEnd = true;
                } else {
                    break;  // underrun: the rest of the block is silence
                }
            }
            const int gotBytes = Sdl()->AudioStreamGet(s->converter, mixBuffer_.data(), wantBytes);
            if (gotBytes <= 0)
                continue;
            const std::size_t samples = static_cast<std::size_t>(gotBytes) / sizeof(float);
            for (std::size_t i = 0; i < samples; ++i)
                out[i] += mixBuffer_[i];
            s->consumed += static_cast<std::int64_t>(samples / devChannels);
        }
        const std::size_t total = frames * devChannels;
        if (const float gain = g_gain.load(std::memory_order_relaxed); gain != 1.0f && sources > 0) {
            for (std::size_t i = 0; i < total; ++i)
                out[i] *= gain;
        }
        // A sum of sources can leave [-1, 1]; so can one hot source, which SDL's conversion to
        // the device's format clips by itself. The capture is what the device gets, clipped.
        if (sources > 1 || capturing_) {
            for (std::size_t i = 0; i < total; ++i)
                out[i] = std::clamp(out[i], -1.0f, 1.0f);
        }
        if (capturing_)
            capture_.insert(capture_.end(), out, out + total);
    }

    // A source at the device's rate: read straight into the mix, spreading mono to both sides.
    void mixDirect(Stream& s, float* out, std::size_t frames, bool intoSilence)
    {
        const auto srcChannels = static_cast<std::size_t>(s.format.channels);
        const auto devChannels = static_cast<std::size_t>(device_.channels);
        std::size_t done = 0;
        if (intoSilence && srcChannels == devChannels) {
            // The first source of the block reads straight into it.
            for (int guard = 0; guard < 64 && done < frames; ++guard) {
                const std::size_t got =
                    std::min(s.source->read(out + done * devChannels, frames - done), frames - done);
                if (got == 0)
                    break;
                done += got;
            }
            s.pulled += static_cast<std::int64_t>(done);
            s.consumed += static_cast<std::int64_t>(done);
            return;
        }
        pullBuffer_.resize(frames * srcChannels);
        for (int guard = 0; guard < 64 && done < frames; ++guard) {
            const std::size_t got = std::min(s.source->read(pullBuffer_.data(), frames - done), frames - done);
            if (got == 0)
                break;
            float* dst = out + done * devChannels;
            if (srcChannels == devChannels) {
                for (std::size_t i = 0; i < got * devChannels; ++i)
                    dst[i] += pullBuffer_[i];
            } else if (srcChannels == 1) {
                for (std::size_t i = 0; i < got; ++i)
                    for (std::size_t c = 0; c < devChannels; ++c)
                        dst[i * devChannels + c] += pullBuffer_[i];
            } else {  // stereo source, mono device
                for (std::size_t i = 0; i < got; ++i)
                    dst[i] += 0.5f * (pullBuffer_[2 * i] + pullBuffer_[2 * i + 1]);
            }
            done += got;
        }
        s.pulled += static_cast<std::int64_t>(done);
        s.consumed += static_cast<std::int64_t>(done);
    }

    static void SDLCALL callback(void* self, Uint8* stream, int len)
    {
        auto* output = static_cast<OutputImpl*>(self);
        output->lastCallback_ = NowNs();
        std::memset(stream, 0, static_cast<std::size_t>(len));
        const std::size_t frames = static_cast<std::size_t>(len) /
                                   (static_cast<std::size_t>(output->device_.channels) * sizeof(float));
        std::lock_guard lock(output->mutex_);
        output->mixLocked(reinterpret_cast<float*>(stream), frames);
    }

    using Clock = std::chrono::steady_clock;
    static constexpr auto kTick = std::chrono::milliseconds(20);
    // Nothing has played for this long: the device closes (a pause keeps it a moment, so the
    // end of a track is not cut off and the next track starts on the same device).
    static constexpr auto kIdleClose = std::chrono::milliseconds(300);
    // A playing device whose callback has not run for this long is lost.
    static constexpr auto kStalled = std::chrono::milliseconds(1000);
    // How often a lost device is looked for again while the clock stands in.
    static constexpr auto kRetry = std::chrono::milliseconds(500);

    static std::int64_t NowNs()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
    }

    bool anyPlayingLocked() const
    {
        for (const auto& [id, s] : streams_) {
            if (!s->paused && !finishedLocked(*s))
                return true;
        }
        return false;
    }

    bool finishedLocked(const Stream& s) const
    {
        if (!s.source->atEnd())
            return false;
        if (!s.putSinceClear || !s.converter)
            return true;
        return s.flushedAtEnd && Sdl()->AudioStreamAvailable(s.converter) == 0;
    }

    // Hints and environment that must be in place before SDL's audio starts: SDL keeps its
    // hands off the process's signals (the program ends itself in order on SIGTERM and SIGINT),
    // and the sound server is told who plays.
    void prepareSdl()
    {
        if (sdlPrepared_)
            return;
        sdlPrepared_ = true;
        Sdl()->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (!appName_.empty())
            Sdl()->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, appName_.c_str());
        if (!role_.empty())
            Sdl()->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, role_.c_str());
        // SDL's PulseAudio driver takes no hint for the icon nor the role (its PipeWire driver
        // takes the role): PulseAudio's client library adds properties from the environment
        // when it connects, and the server gives the client's to each of its streams. One the
        // user set stays.
        if (!iconName_.empty())
            ::setenv("PULSE_PROP_application.icon_name", iconName_.c_str(), 0);
        if (!role_.empty())
            ::setenv("PULSE_PROP_media.role", role_.c_str(), 0);
        if (Sdl()->InitSubSystem(SDL_INIT_AUDIO) != 0) {
            // No driver could start (no sound server at all). SDL_AudioInit is tried again at
            // each open, which is where the output learns that a server has come.
        }
    }

    SDL_AudioDeviceID openSdlDevice()
    {
        SDL_AudioSpec want{};
        want.freq = kDeviceRate;
        want.format = AUDIO_F32SYS;
        want.channels = kDeviceChannels;
        want.samples = kDeviceBlock;
        want.callback = &OutputImpl::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        Sdl()->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, streamName_.empty() ? nullptr : streamName_.c_str());
        const SDL_AudioDeviceID id = Sdl()->OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id != 0)
            openedName_ = streamName_;
        return id;
    }

    static bool IsReal(const char* driver) { return driver && std::strcmp(driver, "dummy") != 0; }

    // A device on a real driver (not SDL's dummy), opened and paused; 0 when there is none.
    // `driver` names the one to use, or is empty for SDL's own choice. A driver whose device
    // cannot be opened is started again once: its connection may belong to a sound server that
    // has gone (restarted).
    SDL_AudioDeviceID openRealDevice(const std::string& driver)
    {
        if (!Sdl())
            return 0;
        prepareSdl();
        const char* current = Sdl()->GetCurrentAudioDriver();
        const bool wanted = IsReal(current) && (driver.empty() || driver == current);
        if (wanted) {
            if (SDL_AudioDeviceID id = openSdlDevice())
                return id;
        }
        if (Sdl()->AudioInit(driver.empty() ? nullptr : driver.c_str()) != 0 ||
            !IsReal(Sdl()->GetCurrentAudioDriver()))
            return 0;
        return openSdlDevice();
    }

    // Opens the device when it is closed. Without a real device (no sound server; SDL's dummy
    // driver, which sleeps a whole block after each callback and falls behind real time under
    // load), the output keeps time itself: the service thread mixes what the wall clock says
    // is due.
    void openLocked()
    {
        if (mode_ != Mode::Closed)
            return;
        joinServiceLocked();
        const SDL_AudioDeviceID id = openRealDevice({});
        if (id != 0)
            startDeviceLocked(id);
        else
            startClockLocked();
        lostDriver_.clear();
        stopService_ = false;
        service_ = std::thread([this] { runService(); });
    }

    void startDeviceLocked(SDL_AudioDeviceID id)
    {
        device_id_ = id;
        mode_ = Mode::Device;
        lastCallback_ = NowNs();
        deviceSince_ = Clock::now();
        Sdl()->PauseAudioDevice(id, 0);
    }

    void startClockLocked()
    {
        mode_ = Mode::Clock;
        clockStart_ = Clock::now();
        clockMixed_ = 0;
    }

    // Closes the SDL device; the mutex is released while SDL joins the audio thread, since the
    // callback takes it. Call with the mutex held once.
    void closeSdlDeviceLocked(SDL_AudioDeviceID id)
    {
        mutex_.unlock();
        Sdl()->CloseAudioDevice(id);
        mutex_.lock();
    }

    void closeLocked()
    {
        if (service_.joinable() && mode_ != Mode::Closed) {
            stopService_ = true;
            serviceWake_.notify_all();
        }
        joinServiceLocked();
    }

    // The service thread closes what is open when it ends; this waits for it.
    void joinServiceLocked()
    {
        if (!service_.joinable())
            return;
        std::thread service = std::move(service_);
        mutex_.unlock();
        service.join();
        mutex_.lock();
    }

    bool deviceLostLocked() const
    {
        if (Sdl()->GetAudioDeviceStatus(device_id_) == SDL_AUDIO_STOPPED)
            return true;  // SDL disabled it: the server or the device went away
        const auto now = Clock::now();
        const auto quiet = std::chrono::nanoseconds(NowNs() - lastCallback_.load());
        return now - deviceSince_ > kStalled && quiet > kStalled;
    }

    // Mixes what the wall clock says is due since the clock started.
    void mixDueLocked(std::vector<float>& block)
    {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - clockStart_).count();
        std::int64_t due = elapsed * device_.sampleRate / 1000000 - clockMixed_;
        // After a stall of more than half a second (a suspended process), go on from now rather
        // than rush through what was missed.
        const std::int64_t limit = device_.sampleRate / 2;
        if (due > limit) {
            clockMixed_ += due - limit;
            due = limit;
        }
        while (due > 0) {
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(due, kChunkFrames));
            block.assign(n * static_cast<std::size_t>(device_.channels), 0.0f);
            mixLocked(block.data(), n);
            clockMixed_ += static_cast<std::int64_t>(n);
            due -= static_cast<std::int64_t>(n);
        }
    }

    // The service thread: runs while the device (or the clock) is open. Mixes for the clock,
    // closes the device a moment after nothing plays, replaces a lost device, and opens the
    // device again when the stream's name changes.
    void runService()
    {
        std::vector<float> block;
        std::unique_lock lock(mutex_);
        auto next = Clock::now() + kTick;
        auto idleSince = Clock::time_point::max();
        auto retryAt = Clock::time_point::max();
        while (!stopService_) {
            serviceWake_.wait_until(lock, next, [&] {
                return stopService_ || (mode_ == Mode::Device && openedName_ != streamName_);
            });
            if (stopService_)
                break;
            const auto now = Clock::now();
            if (now >= next)
                next = std::max(next + kTick, now);
            if (mode_ == Mode::Clock)
                mixDueLocked(block);

            if (anyPlayingLocked()) {
                idleSince = Clock::time_point::max();
            } else if (idleSince == Clock::time_point::max()) {
                idleSince = now;
            } else if (now - idleSince >= kIdleClose) {
                break;
            }

            if (mode_ == Mode::Device && deviceLostLocked()) {
                // Keep time with the clock (positions and the end of a track go on) until the
                // driver gives a device again.
                lostDriver_ = Sdl()->GetCurrentAudioDriver() ? Sdl()->GetCurrentAudioDriver() : "";
                const SDL_AudioDeviceID lost = device_id_;
                device_id_ = 0;
                startClockLocked();
                closeSdlDeviceLocked(lost);
                retryAt = Clock::now() + kRetry / 2;
            } else if (mode_ == Mode::Device && openedName_ != streamName_) {
                renameLocked();
            } else if (mode_ == Mode::Clock && !lostDriver_.empty() && now >= retryAt) {
                if (const SDL_AudioDeviceID id = openRealDevice(lostDriver_)) {
                    lostDriver_.clear();
                    startDeviceLocked(id);
                }
                retryAt = Clock::now() + kRetry;
            }
        }
        // Closed from here on: a play that comes while SDL closes the device waits for this
        // thread and opens a new one.
        mode_ = Mode::Closed;
        if (device_id_ != 0) {
            const SDL_AudioDeviceID id = device_id_;
            device_id_ = 0;
            closeSdlDeviceLocked(id);
        }
    }

    // The sound server cannot rename a stream: a second device is opened under the new name and
    // takes over from the first.
    void renameLocked()
    {
        const SDL_AudioDeviceID fresh = openSdlDevice();
        openedName_ = streamName_;  // tried once, whatever the outcome
        if (fresh == 0)
            return;
        const SDL_AudioDeviceID old = device_id_;
        startDeviceLocked(fresh);
        closeSdlDeviceLocked(old);
    }

    mutable std::recursive_mutex mutex_;
    std::map<StreamId, std::unique_ptr<Stream>> streams_;
    StreamId lastId_ = 0;
    StreamFormat device_{kDeviceRate, kDeviceChannels};
    enum class Mode { Closed, Device, Clock };
    SDL_AudioDeviceID device_id_ = 0;
    Mode mode_ = Mode::Closed;
    std::thread service_;
    std::condition_variable_any serviceWake_;
    bool stopService_ = false;
    bool sdlPrepared_ = false;
    Clock::time_point deviceSince_;
    Clock::time_point clockStart_;
    std::int64_t clockMixed_ = 0;
    std::string lostDriver_;  // the driver whose device was lost, while the clock stands in
    std::atomic<std::int64_t> lastCallback_{0};  // steady clock, nanoseconds
    std::string appName_, iconName_, role_;
    std::string streamName_, openedName_;
    bool manual_ = false;
    std::atomic<bool> manualFlag_{false};  // manual_, readable without the lock
    bool capturing_ = false;
    std::vector<float> capture_;
    std::vector<float> mixBuffer_;
    std::vector<float> pullBuffer_;
};

} // namespace

void SetGain(double gain)
{
    g_gain.store(static_cast<float>(std::isnan(gain) ? 1.0 : std::clamp(gain, 0.0, 1.0)),
                 std::memory_order_relaxed);
}

double Gain() { return g_gain.load(std::memory_order_relaxed); }

Output& Output::instance()
{
    // Never destroyed: the audio thread may still run while the process exits.
    static OutputImpl* const output = new OutputImpl;
    return *output;
}

} // namespace vspl::audio

extern "C" vspl::audio::Output* vspl_audio_output() { return &vspl::audio::Output::instance(); }
