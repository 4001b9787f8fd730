// The output's gain scales the mix of every source, clamps what it is given, and leaves the
// played counts alone.
#include "vspl/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vspl::audio;

namespace {

// A constant level on every channel, for ever.
class LevelSource : public Source {
public:
    LevelSource(int rate, int channels, float level) : format_{rate, channels}, level_(level) {}
    StreamFormat format() const override { return format_; }
    std::size_t read(float* out, std::size_t frames) override
    {
        for (std::size_t i = 0; i < frames * static_cast<std::size_t>(format_.channels); ++i)
            out[i] = level_;
        return frames;
    }
    bool atEnd() const override { return false; }

private:
    StreamFormat format_;
    float level_;
};

} // namespace

TEST(AudioGain, ScalesTheWholeMixAndClamps)
{
    Output& out = Output::instance();
    out.setManualPump(true);
    out.setCapture(true);
    out.takeCapture();
    const StreamFormat dev = out.deviceFormat();
    const StreamId a = out.add(std::make_shared<LevelSource>(dev.sampleRate, 2, 0.25f));
    const StreamId b = out.add(std::make_shared<LevelSource>(dev.sampleRate, 1, 0.5f));
    out.setPaused(a, false);
    out.setPaused(b, false);

    struct Case {
        double set;
        double reported;
        float level; // of the two sources' sum, 0.75
    };
    const Case cases[] = {
        {1.0, 1.0, 0.75f},
        {0.5, 0.5, 0.375f},
        {0.0, 0.0, 0.0f},
        {-2.0, 0.0, 0.0f},
        {7.0, 1.0, 0.75f},
        {std::numeric_limits<double>::quiet_NaN(), 1.0, 0.75f},
        {0.2, 0.2, 0.15f},
    };
    for (const Case& c : cases) {
        SetGain(c.set);
        EXPECT_NEAR(Gain(), c.reported, 1e-6) << c.set;
        out.pump(500);
        const auto captured = out.takeCapture();
        ASSERT_EQ(captured.size(), 500u * static_cast<std::size_t>(dev.channels));
        for (float v : captured)
            ASSERT_NEAR(v, c.level, 1e-4) << "gain " << c.set;
    }
    // The played count is the position a listener hears: the gain does not touch it.
    EXPECT_EQ(out.playedFrames(a), 7 * 500);
    SetGain(1.0);
    out.remove(a);
    out.remove(b);
    out.setCapture(false);
}
