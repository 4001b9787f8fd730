// Helpers of the engine's tests: fixture paths, playing through the manual pump with a capture,
// and measuring tones in what was played.
#pragma once

#include "vbmp3.h"
#include "vspl/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

namespace vbmp3test {

inline std::string Fixture(const std::string& name)
{
    const char* dir = std::getenv("VBMP3_FIXTURES");
    return std::string(dir ? dir : "fixtures") + "/" + name;
}

inline std::string ReadAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// A record's text field as the program reads it back: up to the first NUL.
template <std::size_t N>
std::string Text(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Every test plays through the manual pump, with the capture on.
class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(vbmp3_init(), 0);
        vbmp3_setManualPump(1);
        out().setCapture(true);
        out().takeCapture();
        DecodeOption d{0, 0, 50000};
        vbmp3_setDecodeOption(&d);
        EngineOption e{32, 16, 30, 50};
        vbmp3_setVbmp3Option(&e);
    }
    void TearDown() override
    {
        vbmp3_close();
        vbmp3_setLyricsFile("");
        out().setCapture(false);
    }
    static vspl::audio::Output& out() { return vspl::audio::Output::instance(); }
    static int Rate() { return out().deviceFormat().sampleRate; }

    // Plays `ms` of device time and returns what the device played (interleaved stereo).
    static std::vector<float> Play(int ms)
    {
        out().takeCapture();
        for (int done = 0; done < ms; done += 100)
            vbmp3_pump(std::min(100, ms - done));
        return out().takeCapture();
    }
    static int State(int32_t* seconds = nullptr)
    {
        int32_t s = -1;
        const int state = vbmp3_getState(&s);
        if (seconds)
            *seconds = s;
        return state;
    }
};

// Power of one frequency in a channel (Goertzel), normalised so a full-scale sine gives ~0.5.
inline double Power(const std::vector<float>& x, int channels, int channel, double freq, int rate)
{
    const std::size_t n = x.size() / static_cast<std::size_t>(channels);
    const double w = 2 * std::numbers::pi * freq / rate;
    const double c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double s = x[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)] + c * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double p = s1 * s1 + s2 * s2 - c * s1 * s2;
    return 2 * p / (static_cast<double>(n) * static_cast<double>(n));
}

inline double Rms(const std::vector<float>& x, int channels, int channel)
{
    double sum = 0;
    const std::size_t n = x.size() / static_cast<std::size_t>(channels);
    for (std::size_t i = 0; i < n; ++i) {
        const double v = x[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)];
        sum += v * v;
    }
    return n ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

} // namespace vbmp3test
