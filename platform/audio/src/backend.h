// What drives the mixer in real time: a PulseAudio stream, an SDL device, or the output's own
// clock where there is no device. The output keeps one open while something plays; a test's
// manual pump needs none.
#pragma once

#include "mixer.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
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
    // The driver that gave the device ("pulse", or SDL's name for its driver); empty for the clock.
    virtual std::string driver() const { return {}; }
    // The stream name the device was opened (or last renamed) with.
    virtual std::string streamName() const { return {}; }
    // Service thread: whether something plays. A device that buffers ahead stops at once when
    // nothing does (what it holds stays, and plays on when something plays again).
    virtual void setPlaying(bool playing) { (void)playing; }
    // The output's gain (SetGain) as it now stands; a device that applies it itself returns
    // true (the mixer then leaves its blocks as they are).
    virtual bool applyGain(double gain)
    {
        (void)gain;
        return false;
    }
    // Renames the stream in place; false when the device cannot (it is opened again instead).
    virtual bool rename(const std::string& name)
    {
        (void)name;
        return false;
    }
    // Runs `change` while no block is mixed. With `drop`, what the device holds and has not
    // played yet is dropped first, and the mixer is told so.
    virtual void hold(bool drop, const std::function<void()>& change)
    {
        (void)drop;
        change();
    }
    // A stopped device that keeps what it holds for when something plays again: closing it
    // would lose that, so the output keeps it (stopped) instead while something is still to be
    // heard.
    virtual bool keepsQueued() const { return false; }
};

// A stream of a PulseAudio server, driven by libpulse's threaded main loop. The server holds
// about a second of sound, asked for in quarter-second pieces, so the process wakes a few
// times a second while playing; a pause stops (corks) the stream at once and keeps what it
// holds, a seek or a stop drops it, and the mixer is told what has been heard.
class PulseBackend final : public Backend {
public:
    struct Identity {
        std::string appName, iconName, role;
    };
    // Connects to the server (never starting one) and opens a playing stream; null when no
    // server answers. `wake` is called, on libpulse's thread, when the stream is lost.
    static std::unique_ptr<PulseBackend> open(Mixer& mixer, const Identity& identity, const std::string& streamName,
                                              std::function<void()> wake);
    ~PulseBackend() override;
    std::chrono::milliseconds period() const override { return kServicePeriod; }
    bool lost() const override { return lost_.load(); }
    std::string driver() const override { return "pulse"; }
    std::string streamName() const override { return streamName_; }
    void setPlaying(bool playing) override;
    bool rename(const std::string& name) override;
    bool applyGain(double gain) override;
    void hold(bool drop, const std::function<void()>& change) override;
    bool keepsQueued() const override { return !lost_.load(); }

    // What the server holds for the stream: its target. It asks for more once kRequest has
    // played. Measured on a null sink over 20 s of MP3 (context switches of libpulse's thread):
    // SDL's 50 ms device woke about 145 times a second; 500 ms and 200 ms, 20; 1000 ms and
    // 250 ms, 7 (the sink then runs its own rounds seldom too). A pause, a seek and a stop do
    // not wait for what is held (cork, flush), and the gain is the stream's volume on the server,
    // so a change of it is heard at once as well.
    static constexpr int kTargetMs = 1000;
    static constexpr int kRequestMs = 250;
    // The server starts playing once this much is there.
    static constexpr int kStartMs = 40;
    // Held less than this while playing, a source that cannot give its share is played as
    // silence (an underrun) rather than waited for.
    static constexpr int kLowWaterMs = 100;
    // While a source cannot give all the server asks for, the server is given no more than this
    // ahead (a video's decoder, which buffers its pictures ahead as far as its sound is taken).
    static constexpr int kShortTargetMs = 300;
    // A stream not yet playing waits this long for its sources before silence is played.
    static constexpr int kPatienceMs = 100;
    // While the sources have not all they are asked for, they are asked again this often.
    static constexpr int kRetryMs = 10;
    // Libpulse reports a lost stream itself (wake); the service thread looks at most this often.
    static constexpr std::chrono::milliseconds kServicePeriod{2000};

private:
    struct Loop;
    explicit PulseBackend(Mixer& mixer);
    void markLost();          // libpulse's thread
    bool streaming() const;   // with libpulse's lock
    void fill();            // libpulse's thread or with its lock
    void publishHeard();    // with libpulse's lock
    void pace(std::int64_t heard);  // with libpulse's lock
    void restartPace();     // with libpulse's lock
    void requestTiming();   // with libpulse's lock
    void armRetry(int ms);  // with libpulse's lock

    Mixer& mixer_;
    std::unique_ptr<Loop> loop_;
    std::string streamName_;
    std::function<void()> wake_;
    std::atomic<bool> lost_{false};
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
