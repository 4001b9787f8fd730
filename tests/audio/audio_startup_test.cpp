// Loading the output and adding a source at the device's rate must not load SDL (start-up of a
// program that opens a file would wait for SDL's own libraries); a converter does load it.
// A process of its own: every other output test loads SDL early.
#include "vspl/audio.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using namespace vspl::audio;

namespace {

bool SdlLoaded() { return dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_NOLOAD) != nullptr; }

class Silence : public Source {
public:
    explicit Silence(int rate) : format_{rate, 2} {}
    StreamFormat format() const override { return format_; }
    std::size_t read(float* out, std::size_t frames) override
    {
        std::fill(out, out + frames * 2, 0.0f);
        return frames;
    }
    bool atEnd() const override { return false; }

private:
    StreamFormat format_;
};

} // namespace

TEST(AudioStartup, SdlIsLoadedWhenTheOutputFirstNeedsIt)
{
    ASSERT_FALSE(SdlLoaded());
    Output& out = Output::instance();
    const StreamId direct = out.add(std::make_shared<Silence>(out.deviceFormat().sampleRate));
    ASSERT_NE(direct, 0u);
    EXPECT_FALSE(SdlLoaded());
    out.remove(direct);

    const StreamId converted = out.add(std::make_shared<Silence>(22050));
    ASSERT_NE(converted, 0u);
    EXPECT_TRUE(SdlLoaded());
    out.remove(converted);
}
