/*
 * Tests the process-wide audio output and the PcmRing buffer it can play from. The fixture turns
 * manual pumping and capture on, so a test drives the mix itself with pump and reads back exactly
 * what was played with takeCapture; tests that need the real device thread turn manual pumping off
 * and back on at their end. ToneSource and GateSource are the sources being played: the first
 * yields a tone or a constant level and counts its reads, the second holds whatever thread calls
 * read() until the test opens it. Eventually waits for conditions set on the audio thread, and
 * Frequency measures the pitch of captured sound.
 */
#include "vspl/audio.h"
#include "vspl/pcm_ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <numbers>
#include <thread>

using namespace vspl::audio;

namespace {

// A sine tone (or a constant level when freq is 0) of a given length; counts what was pulled.
class ToneSource : public Source {
public:
    // A freq of 0 gives the constant level; frames is the total length, after which read() yields
    // nothing and atEnd() holds.
    ToneSource(int rate, int channels, double freq, double level, std::int64_t frames)
        : format_{rate, channels}, freq_(freq), level_(level), total_(frames)
    {
    }
    StreamFormat format() const override { return format_; }
    std::size_t read(float* out, std::size_t frames) override
    {
        // Lets a test check that no read is under way after the stream is removed.
        inRead_ = true;
        if (readDelay_.count() > 0)
            std::this_thread::sleep_for(readDelay_);
        const std::int64_t left = total_ - pos_;
        // Frames still left, clamped to the request: with total 5000, position 4900 and 256 asked,
        // n is 100; a seek past the end makes left negative and n 0.
        const auto n = static_cast<std::size_t>(std::clamp<std::int64_t>(left, 0, static_cast<std::int64_t>(frames)));
        for (std::size_t i = 0; i < n; ++i) {
            // Time comes from the absolute position, so the sine's phase carries on across reads
            // and jumps with seek.
            const double t = static_cast<double>(pos_ + static_cast<std::int64_t>(i)) / format_.sampleRate;
            const double v = freq_ > 0 ? level_ * std::sin(2 * std::numbers::pi * freq_ * t) : level_.load();
            for (int c = 0; c < format_.channels; ++c)
                out[i * static_cast<std::size_t>(format_.channels) + static_cast<std::size_t>(c)] = static_cast<float>(v);
        }
        // pos_ can be moved by seek, while pulled_ only ever counts frames handed out; the
        // played-count test compares against it.
        pos_ += static_cast<std::int64_t>(n);
        pulled_ += static_cast<std::int64_t>(n);
        ++reads_;
        inRead_ = false;
        return n;
    }
    bool atEnd() const override { return pos_ >= total_; }

    void seek(std::int64_t frame) { pos_ = frame; }
    StreamFormat format_;
    double freq_;
    // These are atomic because, with manual pumping off, read() runs on the output's thread while
    // the test reads or sets them.
    std::atomic<double> level_;
    std::int64_t total_;
    std::atomic<std::int64_t> pos_{0};
    std::atomic<std::int64_t> pulled_{0};
    std::atomic<int> reads_{0};
    std::atomic<bool> inRead_{false};
    // Lengthens each read, so a read is likely to be under way when the real-time test removes the
    // stream.
    std::chrono::milliseconds readDelay_{0};
};

// A source whose read() blocks until the test opens its gate: a producer that stalls the thread
// that pulls from it.
class GateSource : public Source {
public:
    StreamFormat format() const override { return {44100, 2}; }
    // Always stereo, matching the frames * 2 samples it fills.
    std::size_t read(float* out, std::size_t frames) override
    {
        std::unique_lock lock(m_);
        inRead_ = true;
        // Wakes waitUntilBlocked; the wait below releases m_, so blocked() and open() can take it
        // meanwhile.
        changed_.notify_all();
        // Once open_ is set, this read and every later one return at once.
        changed_.wait(lock, [&] { return open_; });
        inRead_ = false;
        std::fill(out, out + frames * 2, 0.0f);
        return frames;
    }
    bool atEnd() const override { return false; }

    // Waits (up to 10 s) until a read() is blocked at the gate.
    bool waitUntilBlocked()
    {
        std::unique_lock lock(m_);
        // False on timeout, so a read that never starts fails the test instead of hanging it.
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return inRead_; });
    }
    bool blocked()
    {
        std::lock_guard lock(m_);
        return inRead_;
    }
    void open()
    {
        std::lock_guard lock(m_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex m_;
    std::condition_variable changed_;
    bool inRead_ = false;
    bool open_ = false;
};

// Polls `done` until it holds or `seconds` pass.
template <typename F>
bool Eventually(F done, double seconds = 10)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Frequency of a channel of interleaved samples from its rising zero crossings.
double Frequency(const std::vector<float>& samples, int channels, int channel, int rate)
{
    std::vector<double> crossings;
    float prev = 0;
    const std::size_t frames = samples.size() / static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        // A rising crossing lies between frames i-1 and i, placed by linear interpolation: prev
        // -0.1 and v 0.3 put it at i-1 plus 0.25.
        if (i > 0 && prev < 0 && v >= 0)
            crossings.push_back(static_cast<double>(i - 1) + prev / (prev - v));
        prev = v;
    }
    // Fewer than three crossings is reported as 0 Hz, which fails any frequency check.
    if (crossings.size() < 3)
        return 0;
    // n crossings span n-1 periods: 441 crossings spread over 44000 frames at 44100 Hz give 440 *
    // 44100 / 44000, about 441 Hz.
    return (crossings.size() - 1) * rate / (crossings.back() - crossings.front());
}

class AudioOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // No device thread pulls now; only pump() mixes.
        out.setManualPump(true);
        out.setCapture(true);
        // The output is shared by all tests, so whatever an earlier test left captured is dropped
        // here.
        out.takeCapture();
    }
    void TearDown() override
    {
        for (StreamId id : ids)
            out.remove(id);
        out.setCapture(false);
    }
    // A stream is added paused, so it is unpaused to play.
    StreamId Play(const std::shared_ptr<Source>& s)
    {
        const StreamId id = out.add(s);
        ids.push_back(id);
        out.setPaused(id, false);
        return id;
    }
    Output& out = Output::instance();
    std::vector<StreamId> ids;
};

} // namespace

TEST_F(AudioOutput, MixesTwoSourcesAndCapturesWhatWasPlayed)
{
    const StreamFormat dev = out.deviceFormat();
    Play(std::make_shared<ToneSource>(dev.sampleRate, 2, 0, 0.25, 1 << 20));
    Play(std::make_shared<ToneSource>(dev.sampleRate, 1, 0, 0.5, 1 << 20));
    out.pump(1000);
    const auto captured = out.takeCapture();
    // A mono source is heard on every device channel: 0.25 from the stereo source plus 0.5 from
    // the mono one makes 0.75 per sample.
    ASSERT_EQ(captured.size(), 1000u * static_cast<std::size_t>(dev.channels));
    for (std::size_t i = 100; i < captured.size(); ++i)
        ASSERT_NEAR(captured[i], 0.75f, 1e-3) << i;
    EXPECT_TRUE(out.takeCapture().empty()) << "taking the capture clears it";
}

TEST_F(AudioOutput, RateConversionKeepsToneFrequencyOnBothChannels)
{
    const StreamFormat dev = out.deviceFormat();
    for (int rate : {8000, 22050, 48000}) {
        auto tone = std::make_shared<ToneSource>(rate, 1, 440.0, 0.5, 1 << 22);
        const StreamId id = Play(tone);
        // One second of device frames, whatever the source's rate.
        out.pump(static_cast<std::size_t>(dev.sampleRate));  // one second
        const auto captured = out.takeCapture();
        EXPECT_NEAR(Frequency(captured, dev.channels, 0, dev.sampleRate), 440.0, 2.0) << rate;
        EXPECT_NEAR(Frequency(captured, dev.channels, 1, dev.sampleRate), 440.0, 2.0) << rate;
        // Played frames are counted in the source's own rate.
        EXPECT_NEAR(static_cast<double>(out.playedFrames(id)), rate, rate * 0.01) << rate;
        out.remove(id);
    }
}

TEST_F(AudioOutput, PlayedCountIsWhatTheDeviceConsumedNotWhatWasPulled)
{
    const StreamFormat dev = out.deviceFormat();
    auto tone = std::make_shared<ToneSource>(dev.sampleRate, 2, 440.0, 0.5, 1 << 22);
    const StreamId id = Play(tone);
    EXPECT_EQ(out.playedFrames(id), 0);
    out.pump(1234);
    // Played is exactly what was pumped, while the source may already have given more.
    EXPECT_EQ(out.playedFrames(id), 1234);
    EXPECT_GE(tone->pulled_.load(), 1234);
    out.pump(766);
    EXPECT_EQ(out.playedFrames(id), 2000);
}

TEST_F(AudioOutput, PausedSourceNeitherPlaysNorAdvances)
{
    const StreamFormat dev = out.deviceFormat();
    auto tone = std::make_shared<ToneSource>(dev.sampleRate, 2, 0, 0.5, 1 << 22);
    const StreamId id = out.add(tone);  // added paused
    ids.push_back(id);
    out.pump(500);
    EXPECT_EQ(out.playedFrames(id), 0);
    // A paused stream is not even read from.
    EXPECT_EQ(tone->pulled_.load(), 0);
    out.setPaused(id, false);
    out.pump(500);
    out.setPaused(id, true);
    out.pump(500);
    EXPECT_EQ(out.playedFrames(id), 500);
    const auto captured = out.takeCapture();
    ASSERT_EQ(captured.size(), 1500u * static_cast<std::size_t>(dev.channels));
    // Indices are samples of stereo frames: 400 is frame 200 (paused), 1400 is frame 700
    // (playing), 2400 is frame 1200 (paused again).
    EXPECT_EQ(captured[400], 0.0f);
    EXPECT_NEAR(captured[2 * 700], 0.5f, 1e-3);
    EXPECT_EQ(captured[2 * 1200], 0.0f);
}

TEST_F(AudioOutput, FlushDropsWhatWasPulledAndSetsThePosition)
{
    const StreamFormat dev = out.deviceFormat();
    for (int rate : {dev.sampleRate, 32000}) {
        auto tone = std::make_shared<ToneSource>(rate, 2, 0, 0.5, 1 << 22);
        const StreamId id = Play(tone);
        out.pump(1000);
        // The owner seeks its source to another place, where it is silent, and flushes.
        tone->level_ = 0.0;
        tone->seek(100000);
        out.flush(id, 100000);
        EXPECT_EQ(out.playedFrames(id), 100000);
        out.takeCapture();
        out.pump(1000);
        for (float v : out.takeCapture())
            ASSERT_NEAR(v, 0.0f, 1e-6) << "stale sound after a flush at rate " << rate;
        // The position advances at the source's rate: with a 48000 Hz device, a 32000 Hz source
        // gains about 667 frames per 1000 pumped.
        EXPECT_NEAR(static_cast<double>(out.playedFrames(id)), 100000 + 1000.0 * rate / dev.sampleRate, 2);
        out.remove(id);
    }
}

TEST_F(AudioOutput, FinishesOnlyWhenEveryFrameWasPlayed)
{
    for (int rate : {out.deviceFormat().sampleRate, 11025}) {
        auto tone = std::make_shared<ToneSource>(rate, 1, 300.0, 0.5, 5000);
        const StreamId id = Play(tone);
        EXPECT_FALSE(out.finished(id));
        int pumps = 0;
        // Capped at 1000 pumps so a stream that never finishes fails rather than loops forever.
        while (!out.finished(id) && pumps < 1000) {
            out.pump(256);
            ++pumps;
        }
        EXPECT_TRUE(out.finished(id)) << rate;
        EXPECT_EQ(out.playedFrames(id), 5000) << rate;
        // The resampled length bounds the pumps from below: 5000 frames at 11025 Hz into a 48000
        // Hz device make 21768 device frames, 85 pumps of 256.
        EXPECT_GT(pumps, 5000 * out.deviceFormat().sampleRate / rate / 256 - 2) << rate;
        out.remove(id);
    }
}

TEST_F(AudioOutput, RealDeviceAdvancesInRealTimeAndRemoveStopsReads)
{
    // From here the device's own thread pulls from the sources.
    out.setManualPump(false);
    const StreamFormat dev = out.deviceFormat();
    auto tone = std::make_shared<ToneSource>(dev.sampleRate, 2, 440.0, 0.5, 1 << 24);
    tone->readDelay_ = std::chrono::milliseconds(2);
    const StreamId id = out.add(tone);
    out.setPaused(id, false);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    const std::int64_t played = out.playedFrames(id);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Real time, within the device's buffering and a busy machine's scheduling; the dummy
    // driver's own pace would fall behind by more over a longer run.
    EXPECT_GE(played, static_cast<std::int64_t>((elapsed - 0.25) * dev.sampleRate));
    EXPECT_LE(played, static_cast<std::int64_t>((elapsed + 0.1) * dev.sampleRate));
    out.remove(id);
    // Once remove returns, no read is under way and none starts within the next 100 ms.
    EXPECT_FALSE(tone->inRead_.load());
    const int reads = tone->reads_.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(tone->reads_.load(), reads);
    out.setManualPump(true);
}

// The player polls positions and ends every 100 ms from its GUI thread: while the audio thread is
// stuck in a source's read(), pausing, positions and ends of every stream still answer at once.
TEST_F(AudioOutput, PollsAndPausesNeverWaitForTheAudioThread)
{
    out.setManualPump(false);
    auto gate = std::make_shared<GateSource>();
    auto tone = std::make_shared<ToneSource>(out.deviceFormat().sampleRate, 2, 0, 0.5, 1 << 24);
    const StreamId stuck = Play(gate);
    const StreamId other = Play(tone);
    // Polling only shows something once the audio thread is really stuck in the gate's read.
    ASSERT_TRUE(gate->waitUntilBlocked());
    // The polls run on another thread, so the test can give up after 5 s instead of hanging with
    // them.
    auto polls = std::async(std::launch::async, [&] {
        for (int i = 0; i < 3; ++i) {
            out.playedFrames(stuck);
            out.finished(stuck);
            out.playedFrames(other);
            out.finished(other);
            out.setPaused(other, true);
            out.setPaused(other, false);
        }
        return true;
    });
    const bool answered = polls.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the polls waited for the audio thread";
    EXPECT_TRUE(gate->blocked()) << "the read was not blocked all along: the test shows nothing";
    // Releases the audio thread and any waiting polls before the test ends.
    gate->open();
    polls.wait();
    out.setManualPump(true);
}

// A ring whose producer has nothing yet: the output plays silence without waiting for it, counts
// the underruns, and the stream neither advances nor ends.
TEST_F(AudioOutput, UnderrunPlaysSilenceAndIsCounted)
{
    out.setManualPump(false);
    // Room for one second at the device's format, and nothing written yet.
    auto ring = std::make_shared<PcmRing>(out.deviceFormat(), 44100);
    const std::uint64_t before = out.underruns();
    const StreamId id = Play(ring);
    EXPECT_TRUE(Eventually([&] { return out.underruns() >= before + 3; }));
    EXPECT_EQ(out.playedFrames(id), 0);
    EXPECT_FALSE(out.finished(id));
    // The producer catches up: what it gives plays, and the stream ends after it.
    const std::vector<float> second(44100 * 2, 0.25f);
    // The ring is empty, so all 44100 frames fit.
    ASSERT_EQ(ring->write(second.data(), 44100), 44100u);
    ring->setEnded();
    EXPECT_TRUE(Eventually([&] { return out.finished(id); }));
    EXPECT_EQ(out.playedFrames(id), 44100);
    out.setManualPump(true);
}

// The ring itself: order across the wrap, seeking, the end, and a producer woken by room.
TEST(PcmRing, KeepsOrderAcrossTheWrapAndEndsOnlyWhenEmptied)
{
    // Mono with room for five frames, so the writes below wrap around.
    PcmRing ring({8000, 1}, 5);
    const float a[] = {1, 2, 3, 4};
    EXPECT_EQ(ring.write(a, 4), 4u);
    float got[8] = {};
    EXPECT_EQ(ring.read(got, 3), 3u);
    EXPECT_EQ(got[2], 3.0f);
    const float b[] = {5, 6, 7, 8, 9};
    // Four were written and three read, leaving one held and four free: the fifth frame is
    // refused.
    EXPECT_EQ(ring.write(b, 5), 4u) << "only what fits";
    std::size_t room = 1;
    ring.writeRegion(room);
    EXPECT_EQ(room, 0u);
    // The held 4 and then 5 to 8 come out in order across the wrap.
    EXPECT_EQ(ring.read(got, 8), 5u);
    EXPECT_EQ(std::vector<float>(got, got + 5), (std::vector<float>{4, 5, 6, 7, 8}));
    EXPECT_FALSE(ring.atEnd());
    ring.write(a, 2);
    ring.setEnded();
    // setEnded alone is not the end while frames remain.
    EXPECT_FALSE(ring.atEnd()) << "frames are still held";
    ring.setSeeking(true);
    // While seeking, reads yield nothing and the held frames stay for afterwards.
    EXPECT_EQ(ring.read(got, 8), 0u) << "nothing while seeking";
    EXPECT_FALSE(ring.atEnd());
    ring.setSeeking(false);
    EXPECT_EQ(ring.read(got, 8), 2u);
    EXPECT_TRUE(ring.atEnd());
    ring.clear();
    EXPECT_FALSE(ring.atEnd()) << "a seek forgets the end";
}

TEST(PcmRing, ProducerSleepsUntilThereIsRoomOrItIsStopped)
{
    PcmRing ring({8000, 1}, 100);
    std::vector<float> full(100, 0.5f);
    ring.write(full.data(), 100);
    std::atomic<bool> stop{false};
    std::atomic<bool> woke{false};
    std::thread producer([&] {
        // Blocks until 40 frames are free or stop is set.
        ring.waitForSpace(40, stop);
        woke = true;
    });
    float sink[100];
    // Only 30 free after this, below the 40 asked for.
    ring.read(sink, 30);  // not enough room yet
    ring.read(sink, 10);  // now there is
    EXPECT_TRUE(Eventually([&] { return woke.load(); }));
    producer.join();
    EXPECT_GE(ring.space(), 40u);

    woke = false;
    ring.write(full.data(), 100);
    std::thread stopped([&] {
        ring.waitForSpace(40, stop);
        woke = true;
    });
    // Setting stop and waking releases the producer though the ring is still full.
    stop = true;
    ring.wake();
    EXPECT_TRUE(Eventually([&] { return woke.load(); }));
    stopped.join();
}
