// What a listener hears when the device holds mixed sound in a buffer of its own (a sound
// server's): the mixer's played counts and ends against a driver's reports of what was heard.
#include "mixer.h"

#include "vspl/pcm_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace vspl::audio;

namespace {

constexpr int kRate = 44100;

// Constant frames, `total` of them.
class Frames : public Source {
public:
    explicit Frames(std::int64_t total) : total_(total) {}
    StreamFormat format() const override { return {kRate, 2}; }
    std::size_t read(float* out, std::size_t frames) override
    {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(total_ - pos_, static_cast<std::int64_t>(frames)));
        std::fill(out, out + n * 2, 0.25f);
        pos_ += static_cast<std::int64_t>(n);
        return n;
    }
    bool atEnd() const override { return pos_ >= total_; }
    std::int64_t total_;
    std::int64_t pos_ = 0;
};

class Heard : public ::testing::Test {
protected:
    // One playing stream of `total` frames, on a mixer whose driver holds what it takes.
    StreamId play(std::int64_t total)
    {
        source_ = std::make_shared<Frames>(total);
        const StreamId id = mixer_.add(source_);
        mixer_.setPaused(id, false);
        mixer_.claimHeard(driver_);
        return id;
    }
    void mix(std::size_t frames)
    {
        block_.resize(frames * 2);
        mixer_.mix(block_.data(), frames);
    }
    void heard(std::int64_t index, bool running = false) { mixer_.publishHeard(driver_, index, running); }

    Mixer mixer_{kRate, 2};
    std::shared_ptr<Frames> source_;
    std::vector<float> block_;
    const int owner_ = 0;
    const void* driver_ = &owner_;
};

TEST_F(Heard, PlayedCountIsWhatWasHeardAndNeverGoesBack)
{
    const StreamId id = play(10 * kRate);
    mix(kRate);  // a second taken by the server, none of it heard yet
    ASSERT_EQ(mixer_.mixedFrames(), kRate);
    struct Step {
        std::int64_t heard;
        std::int64_t played;
    };
    // A report behind an earlier one (a late timing reply) does not move the position back;
    // what was not mixed cannot have been heard.
    for (const Step& step : {Step{0, 0}, Step{22050, 22050}, Step{10000, 22050}, Step{kRate, kRate},
                             Step{3 * kRate, kRate}}) {
        heard(step.heard);
        EXPECT_EQ(mixer_.playedFrames(id), step.played) << "heard " << step.heard;
    }
}

TEST_F(Heard, RunningReportAdvancesInRealTimeUpToWhatWasMixed)
{
    const StreamId id = play(10 * kRate);
    mix(kRate / 10);  // 100 ms held
    heard(0, true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mixer_.heardFrames() < mixer_.mixedFrames() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(mixer_.heardFrames(), kRate / 10);
    EXPECT_EQ(mixer_.playedFrames(id), kRate / 10);
    // Stopped (a cork): the count stays where it is.
    heard(mixer_.heardFrames(), false);
    mix(kRate / 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(mixer_.playedFrames(id), kRate / 10);
}

TEST_F(Heard, FinishedOnlyOnceTheLastFrameIsHeard)
{
    const StreamId id = play(30000);
    mix(kRate);  // the source ends inside the block
    EXPECT_TRUE(source_->atEnd());
    EXPECT_FALSE(mixer_.anyToMix()) << "nothing more to mix";
    heard(29999);
    EXPECT_FALSE(mixer_.finished(id));
    EXPECT_TRUE(mixer_.anyPlaying()) << "its tail is still to be heard";
    EXPECT_EQ(mixer_.playedFrames(id), 29999);
    heard(30000);
    EXPECT_TRUE(mixer_.finished(id));
    EXPECT_FALSE(mixer_.anyPlaying());
    EXPECT_EQ(mixer_.playedFrames(id), 30000);
}

TEST_F(Heard, FlushStartsAtItsPositionBehindWhatIsStillHeld)
{
    const StreamId id = play(100 * kRate);
    mix(kRate);
    heard(kRate / 2);
    // A seek while the server keeps half a second of the old position (another stream's sound
    // there keeps it from being dropped): the new position shows at once and holds until its
    // own frames are heard.
    mixer_.flush(id, 50 * kRate);
    EXPECT_EQ(mixer_.playedFrames(id), 50 * kRate);
    EXPECT_FALSE(mixer_.anyUnheard()) << "nothing of the new position is held yet";
    mix(kRate / 5);
    EXPECT_TRUE(mixer_.anyUnheard());
    EXPECT_EQ(mixer_.playedFrames(id), 50 * kRate);
    heard(kRate + kRate / 10);
    EXPECT_EQ(mixer_.playedFrames(id), 50 * kRate + kRate / 10);
    EXPECT_FALSE(mixer_.anyUnheard(id));
}

TEST_F(Heard, DroppedOrReleasedSoundCountsAsHeard)
{
    const StreamId id = play(100 * kRate);
    mix(kRate);
    heard(1000);
    mixer_.dropUnheard(driver_);  // a flush of the server
    EXPECT_EQ(mixer_.playedFrames(id), kRate);
    EXPECT_FALSE(mixer_.anyUnheard());

    mix(kRate);
    heard(kRate + 5);
    int other = 0;
    mixer_.publishHeard(&other, 0, false);  // not the driver that holds the sound: ignored
    mixer_.releaseHeard(&other);
    EXPECT_EQ(mixer_.playedFrames(id), kRate + 5);
    mixer_.releaseHeard(driver_);  // gone: from now on all that is mixed is heard
    EXPECT_EQ(mixer_.playedFrames(id), 2 * kRate);
    mix(100);
    EXPECT_EQ(mixer_.playedFrames(id), 2 * kRate + 100);
}

TEST_F(Heard, ReadyIsWhatEverySourceCanGiveWithoutWaiting)
{
    auto ring = std::make_shared<PcmRing>(StreamFormat{kRate, 2}, 8192);
    std::vector<float> frames(1000 * 2, 0.5f);
    ring->write(frames.data(), 1000);
    const StreamId fed = mixer_.add(ring);
    const StreamId synth = mixer_.add(std::make_shared<Frames>(kRate));  // renders on demand
    mixer_.setPaused(synth, false);
    EXPECT_EQ(mixer_.ready(4410), 4410u) << "the ring is paused";
    mixer_.setPaused(fed, false);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(mixer_.ready(4410), 1000u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << "ready() waited";
    ring->setEnded();
    mix(1000);
    EXPECT_EQ(mixer_.ready(4410), 4410u) << "a source at its end gives nothing more to wait for";
}

} // namespace
