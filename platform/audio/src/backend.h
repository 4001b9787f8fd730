// What drives the mixer in real time: an SDL device, or the output's own clock where there is
// no device. The output keeps one open while something plays; a test's manual pump needs none.
#pragma once

#include "mixer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vspl::audio {

class Backend {
public:
    virtual ~Backend() = default;
    // How long the output's service thread may sleep, while something plays, before it calls
    // service() again.
    virtual std::chrono::milliseconds period() const = 0;
    // The service thread's work while something plays (the clock mixes what is due).
    virtual void service() {}
    // Something plays again after nothing did: the clock starts counting from now.
    virtual void resume() {}
    // The device was taken away (the sound server restarted, the device was unplugged, or its
    // audio thread stopped calling): the output replaces it.
    virtual bool lost() const { return false; }
    // The SDL driver that gave the device; empty for the clock.
    virtual std::string driver() const { return {}; }
    // The stream name the device was opened with.
    virtual std::string streamName() const { return {}; }
};

// Keeps time without a device: every period, mixes what the wall clock says is due since it
// started, so positions and the end of a track advance in real time without a sound server.
class ClockBackend final : public Backend {
public:
    explicit ClockBackend(Mixer& mixer);
    std::chrono::milliseconds period() const override { return kPeriod; }
    void service() override;
    void resume() override;

    // 20 ms: 50 wake-ups a second while something plays.
    static constexpr std::chrono::milliseconds kPeriod{20};

private:
    using Clock = std::chrono::steady_clock;
    Mixer& mixer_;
    Clock::time_point start_;
    std::int64_t mixed_ = 0;
    std::vector<float> block_;
};

// The process's SDL device: its callback mixes a block of 50 ms.
class SdlBackend final : public Backend {
public:
    // Opens a device on a real driver (not SDL's dummy) and starts it; null when there is none.
    // `driver` names the one to use, or is empty for SDL's own choice. A driver whose device
    // cannot be opened is started again once: its connection may belong to a sound server that
    // has gone (restarted). SDL must be prepared (PrepareSdl) first.
    static std::unique_ptr<SdlBackend> open(Mixer& mixer, const std::string& driver, const std::string& streamName);
    ~SdlBackend() override;
    std::chrono::milliseconds period() const override { return kStallCheck; }
    bool lost() const override;
    std::string driver() const override { return driver_; }
    std::string streamName() const override { return streamName_; }

    // 50 ms blocks. SDL's PulseAudio driver asks the server for one block of buffer, and the
    // server asks for more about four times per buffer: with 20 ms blocks its audio thread woke
    // some 270 times a second while playing, with 50 ms about 100 (and 15 % less CPU for the
    // whole player). A pause or a seek is heard within one to two blocks.
    static constexpr int kBlockFrames = 2205;
    // How often the service thread looks at a playing device.
    static constexpr std::chrono::milliseconds kStallCheck{250};
    // A playing device whose callback has not run for this long is lost. SDL itself reports a
    // stream the server ended or a server that went away (the device's status turns stopped);
    // this only catches a driver that stops calling without a word. It must be longer than a
    // sound server may hold a stream back before it asks for more: a PulseAudio sink that had
    // nothing to play runs up to two seconds ahead (a null sink, a sink the user moves the
    // stream to) and takes the new stream's second block only when that time has passed.
    static constexpr std::chrono::milliseconds kStalled{5000};

private:
    SdlBackend(Mixer& mixer) : mixer_(mixer) {}
    static void callback(void* self, std::uint8_t* stream, int len);
    static std::int64_t NowNs();

    Mixer& mixer_;
    std::uint32_t device_ = 0;
    std::string driver_;
    std::string streamName_;
    std::int64_t since_ = 0;
    std::atomic<std::int64_t> lastCallback_{0};  // steady clock, nanoseconds
};

// Hints and environment that must be in place before SDL's audio starts; once per process.
// False without SDL.
bool PrepareSdl(const std::string& appName, const std::string& iconName, const std::string& role);

} // namespace vspl::audio
