// The command strings the player sends, against each device with real media, played through the
// audio output's manual pump (faster than real time) with the mixed output captured.
#include "devices.h"
#include "frame_sink.h"
#include "vsplmci.h"
#include "vspl/audio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using vspl::audio::Output;

std::string media(const std::string& name)
{
    const char* dir = std::getenv("VSPL_MCI_FIXTURES");
    return std::string(dir ? dir : "media") + "/" + name;
}

struct Reply {
    int error;
    std::string text;
};

// Sends a command the way the player does: a 255-byte buffer holding what it held before.
Reply send(const std::string& command)
{
    char buffer[256];
    std::memset(buffer, 0, sizeof buffer);
    std::strcpy(buffer, "untouched");
    const int error = mciSendString(command.c_str(), buffer, 255, nullptr);
    return {error, buffer};
}

std::string ask(const std::string& command)
{
    const Reply r = send(command);
    EXPECT_EQ(r.error, 0) << command;
    return r.text;
}

long askNumber(const std::string& command) { return std::stol(ask(command)); }

void openMedia(const std::string& path)
{
    ASSERT_EQ(send("close MediaFile").error == 0 || true, true);
    const Reply r = send("open \"" + path + "\" Alias MediaFile");
    ASSERT_EQ(r.error, 0) << path;
    ASSERT_EQ(send("set MediaFile time format milliseconds").error, 0);
}

class Mci : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Output::instance().setManualPump(true); }
    void SetUp() override
    {
        Output::instance().setCapture(true);
        Output::instance().takeCapture();
    }
    void TearDown() override
    {
        send("close all");
        Output::instance().setCapture(false);
    }

    // Pumps `ms` of device time in 10 ms blocks, leaving the decoding threads time to keep up.
    static void pump(int ms, std::chrono::microseconds pause = 300us)
    {
        for (int i = 0; i < ms / 10; ++i) {
            Output::instance().pump(441);
            std::this_thread::sleep_for(pause);
        }
    }

    // Pumps until the device reports "stopped"; false after `limit` of real time.
    static bool pumpToEnd(std::chrono::milliseconds limit = 20s, std::chrono::microseconds pause = 300us)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            pump(10, pause);
            if (ask("status MediaFile mode") == "stopped")
                return true;
        }
        return false;
    }

    // Pumps until the position has moved on by `ms` (or the device stopped): decoding threads
    // may fall behind a pump that runs far faster than real time, and then the output plays
    // silence without moving the position.
    static void advance(long ms)
    {
        const long target = std::stol(ask("status MediaFile position")) + ms;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline && ask("status MediaFile mode") == "playing" &&
               std::stol(ask("status MediaFile position")) < target)
            pump(10);
    }

    // RMS of the left channel of the capture in [from, to) seconds.
    static double rms(const std::vector<float>& capture, double from, double to)
    {
        const auto rate = static_cast<std::size_t>(Output::instance().deviceFormat().sampleRate);
        const std::size_t a = static_cast<std::size_t>(from * rate) * 2;
        const std::size_t b = std::min(capture.size(), static_cast<std::size_t>(to * rate) * 2);
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t i = a; i < b; i += 2, ++n)
            sum += capture[i] * capture[i];
        return n ? std::sqrt(sum / n) : 0.0;
    }

    // Frequency from the median distance between upward zero crossings of the left channel
    // (robust against a short gap, should the decoder ever fall behind the pump).
    static double frequency(const std::vector<float>& capture, double from, double to)
    {
        const auto rate = static_cast<double>(Output::instance().deviceFormat().sampleRate);
        const std::size_t a = static_cast<std::size_t>(from * rate) * 2;
        const std::size_t b = std::min(capture.size(), static_cast<std::size_t>(to * rate) * 2);
        std::vector<std::size_t> gaps;
        std::size_t last = 0;
        for (std::size_t i = a + 2; i < b; i += 2) {
            if (capture[i - 2] < 0 && capture[i] >= 0) {
                if (last)
                    gaps.push_back((i - last) / 2);
                last = i;
            }
        }
        if (gaps.empty())
            return 0;
        std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
        return rate / static_cast<double>(gaps[gaps.size() / 2]);
    }
};

// ---- waveaudio ----------------------------------------------------------------------------------

struct WaveCase {
    const char* file;
    long lengthMs;
    long tolerance;
    double freq;  // of the tone, 0 to skip the check
};

TEST_F(Mci, EveryWaveEncodingOpensMeasuresPlaysAndStops)
{
    const WaveCase cases[] = {
        {"tone.wav", 750, 0, 440},         {"u8.wav", 750, 0, 440},          {"s24.wav", 750, 0, 440},
        {"s32.wav", 750, 0, 440},          {"f32.wav", 750, 0, 440},         {"extensible24.wav", 750, 0, 440},
        {"rf64.wav", 750, 0, 440},         {"adpcm_ms.wav", 785, 5, 440},    {"adpcm_ima.wav", 787, 5, 440},
        {"mulaw.wav", 750, 0, 440},        {"alaw.wav", 750, 0, 440},        {"gsm.wav", 760, 20, 440},
        {"mp3.wav", 775, 60, 440},         {"tone_300.wav", 300, 0, 440},    {"liar.wav", 58, 1, 0},
        {"fact_liar.wav", 785, 5, 440},
    };
    for (const WaveCase& c : cases) {
        SCOPED_TRACE(c.file);
        openMedia(media(c.file));
        EXPECT_EQ(ask("status MediaFile device type"), "waveaudio");
        const long length = askNumber("status MediaFile length");
        EXPECT_NEAR(length, c.lengthMs, c.tolerance);
        EXPECT_EQ(ask("status MediaFile mode"), "stopped");
        EXPECT_EQ(ask("status MediaFile Position"), "0");
        Output::instance().takeCapture();
        ASSERT_EQ(ask("play MediaFile"), "");
        EXPECT_EQ(ask("status MediaFile mode"), "playing");
        ASSERT_TRUE(pumpToEnd());
        EXPECT_EQ(askNumber("status MediaFile position"), length);
        const std::vector<float> sound = Output::instance().takeCapture();
        if (c.freq > 0) {
            EXPECT_GT(rms(sound, 0.1, 0.25), 0.1);
            EXPECT_NEAR(frequency(sound, 0.1, 0.25), c.freq, c.freq * 0.05);
        }
        // After the end: silence, and the device stays stopped at the end.
        pump(200);
        EXPECT_LT(rms(Output::instance().takeCapture(), 0, 0.2), 1e-4);
        EXPECT_EQ(ask("status MediaFile mode"), "stopped");
        EXPECT_EQ(askNumber("status MediaFile position"), length);
        EXPECT_EQ(send("close MediaFile").error, 0);
    }
}

// ---- the transport, on each device --------------------------------------------------------------

struct TransportCase {
    const char* file;
    long lengthMs;
    long tolerance;
};

TEST_F(Mci, PlayPauseResumeSeekAndEndOnEveryDevice)
{
    const TransportCase cases[] = {
        {"tone_1200.wav", 1200, 0},
        {"tempo.mid", 2000, 0},        // a tempo change halfway
        {"tempo_rmid.mid", 2000, 0},   // the same in a RIFF RMID wrapper
        {"smpte.mid", 1500, 0},
        {"running.mid", 1000, 0},
        {"mjpeg.avi", 1000, 0},
    };
    for (const TransportCase& c : cases) {
        SCOPED_TRACE(c.file);
        openMedia(media(c.file));
        const long length = askNumber("status MediaFile length");
        EXPECT_NEAR(length, c.lengthMs, c.tolerance);

        // play -> pause: the position stands still while paused.
        ask("play MediaFile");
        EXPECT_EQ(ask("status MediaFile mode"), "playing");
        advance(300);
        ask("pause MediaFile");
        EXPECT_EQ(ask("status MediaFile mode"), "paused");
        const long paused = askNumber("status MediaFile position");
        EXPECT_GE(paused, 300);
        EXPECT_LT(paused, 600);
        pump(200);
        EXPECT_EQ(askNumber("status MediaFile position"), paused);
        EXPECT_EQ(ask("status MediaFile mode"), "paused");
        // resume goes on from there.
        ask("resume MediaFile");
        EXPECT_EQ(ask("status MediaFile mode"), "playing");
        advance(100);
        const long resumed = askNumber("status MediaFile position");
        EXPECT_GE(resumed, paused + 100);
        EXPECT_LT(resumed, paused + 300);

        // A seek while playing leaves the device stopped at the new place; play goes on from it.
        ask("seek MediaFile to 500");
        EXPECT_EQ(ask("status MediaFile mode"), "stopped");
        EXPECT_EQ(askNumber("status MediaFile position"), 500);
        pump(100);
        EXPECT_EQ(askNumber("status MediaFile position"), 500);
        ask("play MediaFile");
        advance(200);
        const long after = askNumber("status MediaFile position");
        EXPECT_GE(after, 700);
        EXPECT_LT(after, 900);

        // stop keeps the position; play continues from it.
        ask("stop MediaFile");
        EXPECT_EQ(ask("status MediaFile mode"), "stopped");
        const long stopped = askNumber("status MediaFile position");
        EXPECT_GE(stopped, after);
        ask("play MediaFile");
        ASSERT_TRUE(pumpToEnd());
        EXPECT_EQ(askNumber("status MediaFile position"), length);

        // seek to start / to end.
        ask("seek MediaFile to start");
        EXPECT_EQ(ask("status MediaFile position"), "0");
        ask("seek MediaFile to end");
        EXPECT_EQ(askNumber("status MediaFile position"), length);
        EXPECT_EQ(ask("status MediaFile mode"), "stopped");
        // play at the end: nothing to play, it stays stopped at the end.
        ask("play MediaFile");
        pump(50);
        EXPECT_EQ(ask("status MediaFile mode"), "stopped");
        EXPECT_EQ(askNumber("status MediaFile position"), length);
        // Beyond the end is out of range and changes nothing.
        ask("seek MediaFile to 100");
        const Reply beyond = send("seek MediaFile to " + std::to_string(length + 1));
        EXPECT_EQ(beyond.error, VSPLMCI_ERR_OUTOFRANGE);
        EXPECT_EQ(beyond.text, "untouched");
        EXPECT_EQ(askNumber("status MediaFile position"), 100);
        EXPECT_EQ(send("close MediaFile").error, 0);
    }
}

// ---- sequencer ----------------------------------------------------------------------------------

TEST_F(Mci, MidiSoundsWhilePlayingAndFallsSilentAtTheEnd)
{
    openMedia(media("tempo.mid"));
    Output::instance().takeCapture();
    ask("play MediaFile");
    ASSERT_TRUE(pumpToEnd());
    const std::vector<float> sound = Output::instance().takeCapture();
    // The organ note (A4, 440 Hz) sounds in both tempo halves.
    EXPECT_GT(rms(sound, 0.2, 0.9), 0.003);
    EXPECT_GT(rms(sound, 1.2, 1.9), 0.003);
    EXPECT_NEAR(static_cast<double>(sound.size()) / 2 / 44100, 2.0, 0.05);
    pump(300);
    EXPECT_LT(rms(Output::instance().takeCapture(), 0, 0.3), 1e-4);
}

TEST_F(Mci, MidiSeekReplaysTheProgramWithoutOldNotes)
{
    // Seek into the middle of the held note: its note-on lies before the target, so nothing may
    // sound after the seek until the next note (there is none): silence, then the end.
    openMedia(media("tempo.mid"));
    ask("seek MediaFile to 1500");
    Output::instance().takeCapture();
    ask("play MediaFile");
    ASSERT_TRUE(pumpToEnd());
    EXPECT_LT(rms(Output::instance().takeCapture(), 0, 0.5), 1e-4);
    EXPECT_EQ(askNumber("status MediaFile position"), 2000);

    // Whereas the running notes of running.mid start again after a seek to one of them.
    openMedia(media("running.mid"));
    ask("seek MediaFile to 500");
    Output::instance().takeCapture();
    ask("play MediaFile");
    ASSERT_TRUE(pumpToEnd());
    EXPECT_GT(rms(Output::instance().takeCapture(), 0.05, 0.45), 0.005);
}

TEST_F(Mci, WithoutAUsableSoundFontTheSequencerDoesNotOpen)
{
    const std::vector<std::string> installed = vspl::mci::findSoundFonts();
    ASSERT_FALSE(installed.empty()) << "the tests need a General MIDI SoundFont (timgm6mb-soundfont)";
    const std::string damaged = media("damaged.sf2");
    {
        std::ofstream f(damaged, std::ios::binary);
        f << "RIFF\x10\0\0\0sfbkLIST\xff\xff\xff\x7f";
    }
    const std::string open = "open \"" + media("tempo.mid") + "\" Alias MediaFile";

    vspl::mci::setSoundFontCandidates({"/nonexistent/none.sf2", damaged});
    Reply r = send(open);
    EXPECT_EQ(r.error, VSPLMCI_ERR_SEQ_NOMIDIPRESENT);
    EXPECT_EQ(r.text, "untouched");
    EXPECT_EQ(send("status MediaFile mode").error, VSPLMCI_ERR_INVALID_DEVICE_NAME);

    // A damaged SoundFont first: the next one is used.
    vspl::mci::setSoundFontCandidates({damaged, installed.front()});
    r = send(open);
    vspl::mci::setSoundFontCandidates({});
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(ask("status MediaFile length"), "2000");
}

// ---- avivideo -----------------------------------------------------------------------------------

struct Frames {
    std::mutex mutex;
    struct Got {
        int width, height, stride;
        std::int64_t pts;
        std::uint32_t centre;  // the middle pixel
    };
    std::vector<Got> got;

    static void sink(void* context, const std::uint8_t* rgb32, int width, int height, int stride, std::int64_t pts)
    {
        auto* self = static_cast<Frames*>(context);
        std::uint32_t centre;
        std::memcpy(&centre, rgb32 + static_cast<std::size_t>(height / 2) * static_cast<std::size_t>(stride) +
                                 static_cast<std::size_t>(width / 2) * 4,
                    4);
        std::lock_guard lock(self->mutex);
        self->got.push_back({width, height, stride, pts, centre});
    }
    std::vector<Got> take()
    {
        std::lock_guard lock(mutex);
        std::vector<Got> out;
        out.swap(got);
        return out;
    }
    // Waits until at least one frame arrived (the presenter runs on its own thread).
    std::vector<Got> waitFor(std::size_t n = 1)
    {
        for (int i = 0; i < 200; ++i) {
            {
                std::lock_guard lock(mutex);
                if (got.size() >= n)
                    break;
            }
            std::this_thread::sleep_for(10ms);
        }
        return take();
    }
};

struct AviCase {
    const char* file;
    int boxW, boxH;    // the picture box
    int wantW, wantH;  // the frames handed over
};

TEST_F(Mci, AviFramesReachTheRegisteredSinkScaledToTheBox)
{
    const AviCase cases[] = {
        {"mjpeg.avi", 320, 240, 320, 240},   {"mpeg4.avi", 200, 200, 200, 150}, {"h264.avi", 80, 120, 80, 60},
        {"cinepak.avi", 160, 120, 160, 120}, {"raw.avi", 480, 240, 320, 240},   {"wide_pixels.avi", 320, 320, 320, 120},
        {"silent.avi", 0, 0, 160, 120},
    };
    Frames frames;
    const std::intptr_t handle = 4242;
    for (const AviCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(vsplmci_registerFrameSink(handle, &Frames::sink, &frames, c.boxW, c.boxH), 0);
        openMedia(media(c.file));
        EXPECT_EQ(ask("status MediaFile device type"), "avivideo");
        EXPECT_EQ(ask("window MediaFile handle " + std::to_string(handle)), "");
        // The first picture is shown at once, before playing.
        std::vector<Frames::Got> first = frames.waitFor();
        ASSERT_FALSE(first.empty());
        EXPECT_EQ(first.back().width, c.wantW);
        EXPECT_EQ(first.back().height, c.wantH);
        EXPECT_GE(first.back().stride, c.wantW * 4);
        EXPECT_EQ(first.back().pts, 0);

        ask("play MediaFile");
        // Closer to real time, so the presenter sees the clock pass each frame.
        ASSERT_TRUE(pumpToEnd(20s, 3ms));
        const std::vector<Frames::Got> played = frames.take();
        ASSERT_GE(played.size(), 5u);
        for (std::size_t i = 1; i < played.size(); ++i)
            EXPECT_GT(played[i].pts, played[i - 1].pts);
        EXPECT_GE(played.back().pts, 800);
        for (const auto& f : played) {
            EXPECT_EQ(f.width, c.wantW);
            EXPECT_EQ(f.height, c.wantH);
            EXPECT_EQ(f.centre >> 24, 0xFFu);  // opaque
        }
        EXPECT_EQ(askNumber("status MediaFile position"), 1000);
        EXPECT_EQ(send("close MediaFile").error, 0);
        ASSERT_EQ(vsplmci_unregisterFrameSink(handle), 0);
    }
}

TEST_F(Mci, AviSeekShowsTheFrameAtOrBeforeTheTargetAtTheBoxSize)
{
    Frames frames;
    const std::intptr_t handle = 77;
    ASSERT_EQ(vsplmci_registerFrameSink(handle, &Frames::sink, &frames, 160, 120), 0);
    openMedia(media("mpeg4.avi"));
    ask("window MediaFile handle 77");
    frames.waitFor();
    const std::pair<int, int> seeks[] = {{550, 500}, {300, 300}, {999, 900}, {0, 0}};
    for (auto [target, shown] : seeks) {
        SCOPED_TRACE(target);
        ask("seek MediaFile to " + std::to_string(target));
        const auto got = frames.waitFor();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].pts, shown);
        EXPECT_EQ(askNumber("status MediaFile position"), target);
        EXPECT_EQ(ask("status MediaFile mode"), "stopped");
    }
    // A new size applies to the next picture.
    ASSERT_EQ(vsplmci_setFrameSinkSize(handle, 80, 80), 0);
    ask("seek MediaFile to 200");
    const auto got = frames.waitFor();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].width, 80);
    EXPECT_EQ(got[0].height, 60);
    send("close MediaFile");
    EXPECT_EQ(vsplmci_unregisterFrameSink(handle), 0);
    EXPECT_EQ(vsplmci_unregisterFrameSink(handle), VSPLMCI_ERR_NO_WINDOW);
}

TEST_F(Mci, AviBoxResizedWhilePlayingAppliesToPicturesAlreadyDecoded)
{
    Frames frames;
    const std::intptr_t handle = 78;
    ASSERT_EQ(vsplmci_registerFrameSink(handle, &Frames::sink, &frames, 160, 120), 0);
    openMedia(media("mpeg4.avi"));
    ask("window MediaFile handle 78");
    frames.waitFor();
    ask("play MediaFile");
    pump(150);  // the decoder runs ahead: the rest of the 1 s clip waits in its queue
    ask("pause MediaFile");
    ASSERT_FALSE(frames.take().empty());
    ASSERT_EQ(vsplmci_setFrameSinkSize(handle, 80, 80), 0);
    ask("resume MediaFile");
    ASSERT_TRUE(pumpToEnd(20s, 3ms));
    const auto after = frames.take();
    ASSERT_GE(after.size(), 5u);
    // Only a picture already being handed over as the size changed may come at the old size.
    for (std::size_t i = 1; i < after.size(); ++i) {
        EXPECT_EQ(after[i].width, 80) << "picture at " << after[i].pts << " ms";
        EXPECT_EQ(after[i].height, 60) << "picture at " << after[i].pts << " ms";
    }
    EXPECT_EQ(after.back().pts, 900);
    send("close MediaFile");
    EXPECT_EQ(vsplmci_unregisterFrameSink(handle), 0);
}

TEST(FrameSinkRegistry, UnregisterReturnsOnlyOnceTheSinkHasReturned)
{
    struct Slow {
        std::atomic<bool> inside{false};
        std::atomic<bool> done{false};
    } slow;
    auto sink = [](void* context, const std::uint8_t*, int, int, int, std::int64_t) {
        auto* s = static_cast<Slow*>(context);
        s->inside = true;
        std::this_thread::sleep_for(150ms);
        s->done = true;
    };
    auto& sinks = vspl::mci::FrameSinks::instance();
    ASSERT_EQ(vsplmci_registerFrameSink(31, sink, &slow, 10, 10), 0);
    const std::uint8_t pixel[4] = {0, 0, 0, 255};
    std::thread worker([&] { sinks.deliver(31, pixel, 1, 1, 4, 0); });
    while (!slow.inside)
        std::this_thread::yield();
    EXPECT_EQ(vsplmci_unregisterFrameSink(31), 0);
    EXPECT_TRUE(slow.done);  // the call in flight finished before unregister returned
    worker.join();
    // Nothing is delivered any more.
    slow.done = false;
    EXPECT_FALSE(sinks.deliver(31, pixel, 1, 1, 4, 0));
    EXPECT_FALSE(slow.done);
}

TEST_F(Mci, WindowOnANonVideoDeviceIsRefused)
{
    openMedia(media("tone.wav"));
    const Reply r = send("window MediaFile handle 5");
    EXPECT_EQ(r.error, VSPLMCI_ERR_UNSUPPORTED_FUNCTION);
    EXPECT_EQ(r.text, "untouched");
}

// ---- the alias table and failures -----------------------------------------------------------------

TEST_F(Mci, AFailedCommandLeavesTheBufferAsItWas)
{
    openMedia(media("tone.wav"));
    const char* failing[] = {
        "status Nobody mode", "play Nobody", "seek Nobody to start", "status MediaFile volume",
        "seek MediaFile to -5", "seek MediaFile to 12abc", "seek MediaFile", "set MediaFile time format frames",
        "frobnicate MediaFile", "open \"/nonexistent/x.wav\" Alias Other", "open \"/tmp/x.mp3\" Alias Other",
        "window MediaFile handle 99999999999999999999999",
    };
    for (const char* cmd : failing) {
        SCOPED_TRACE(cmd);
        const Reply r = send(cmd);
        EXPECT_NE(r.error, 0);
        EXPECT_EQ(r.text, "untouched");
    }
    EXPECT_EQ(send("status Nobody mode").error, VSPLMCI_ERR_INVALID_DEVICE_NAME);
    // A second open under the same alias is refused; the first stays.
    EXPECT_EQ(send("open \"" + media("tone_300.wav") + "\" alias mediafile").error, VSPLMCI_ERR_DUPLICATE_ALIAS);
    EXPECT_EQ(ask("status MEDIAFILE LENGTH"), "750");
    // close on nothing does no harm, however often.
    EXPECT_EQ(send("close MediaFile").error, 0);
    EXPECT_EQ(send("close MediaFile").error, VSPLMCI_ERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(send("close MediaFile").error, VSPLMCI_ERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(send("status MediaFile mode").error, VSPLMCI_ERR_INVALID_DEVICE_NAME);
}

TEST_F(Mci, AnswersAreCutToTheBufferAndNeedNoBuffer)
{
    openMedia(media("tone.wav"));
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(mciSendString("status MediaFile mode", small, 4, nullptr), 0);
    EXPECT_STREQ(small, "sto");
    EXPECT_EQ(mciSendString("status MediaFile length", nullptr, 0, nullptr), 0);
    char one[1] = {'x'};
    EXPECT_EQ(mciSendString("status MediaFile length", one, 0, nullptr), 0);
    EXPECT_EQ(one[0], 'x');
    EXPECT_EQ(mciSendString(nullptr, nullptr, 0, nullptr), VSPLMCI_ERR_MISSING_COMMAND_STRING);
}

TEST_F(Mci, AQuotedPathOpensThatFileAndNothingElse)
{
    // Each tricky name holds a 1200 ms WAVE; the decoys a parser would find by cutting the name at
    // a quote, blank or line break hold 300 ms.
    const char* names[] = {
        "with \"quotes\".wav",
        "blank and alias Alias Other.wav",
        "a\" Alias Other \"b.wav",
        "x\" Alias MediaFile\nclose MediaFile \"y.wav",
        "line\nbreak.wav",
        "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e\xe3\x81\xae\xe5\x90\x8d\xe5\x89\x8d.wav",
        "ends with quote\".wav",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        openMedia(media("names/") + name);
        EXPECT_EQ(ask("status MediaFile length"), "1200");
        EXPECT_EQ(send("status Other mode").error, VSPLMCI_ERR_INVALID_DEVICE_NAME);
        EXPECT_EQ(send("close MediaFile").error, 0);
        EXPECT_EQ(send("close MediaFile").error, VSPLMCI_ERR_INVALID_DEVICE_NAME);
    }
}

// ---- damaged files ---------------------------------------------------------------------------------

TEST_F(Mci, BrokenFilesFailToOpenOrPlayToTheEnd)
{
    struct Case {
        const char* file;
        bool opens;
        long lengthMs;  // -1: whatever decodes
    };
    const Case cases[] = {
        {"empty.wav", false, -1},        {"header_only.wav", false, -1}, {"absurd_chunk.wav", false, -1},
        {"truncated.wav", true, 250},    {"liar.wav", true, 58},         {"empty.mid", false, -1},
        {"bad_division.mid", false, -1}, {"no_tracks.mid", false, -1},   {"track_past_end.mid", true, 250},
        {"huge_delta.mid", true, -1},    {"empty.avi", false, -1},       {"header_only.avi", false, -1},
        {"truncated.avi", true, -1},     {"liar.avi", true, 1000},       {"too_many_events.mid", false, -1},
        {"events_at_limit.mid", true, 10000}, {"rate_past_any.wav", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const Reply r = send("open \"" + media(c.file) + "\" Alias MediaFile");
        EXPECT_EQ(r.error == 0, c.opens) << r.error;
        if (r.error != 0) {
            EXPECT_EQ(r.text, "untouched");
            continue;
        }
        const long length = askNumber("status MediaFile length");
        if (c.lengthMs >= 0) {
            EXPECT_NEAR(length, c.lengthMs, 1);
        }
        if (length > 5000)
            ask("seek MediaFile to " + std::to_string(length - 500));
        ask("play MediaFile");
        EXPECT_TRUE(pumpToEnd(20s, 1ms));
        EXPECT_EQ(askNumber("status MediaFile position"), length);
        send("close MediaFile");
    }
}

// ---- names that are not files ----------------------------------------------------------------------

// A FIFO, a socket, a device or a folder under a media name: the open fails at once with an
// error, and a symlink to a real file still opens. Each failing open runs in a child, so that an
// open that hangs (a FIFO without a writer) fails the test instead of holding it; a failing open
// takes no lock but the command table's, which only this thread uses.
TEST(MciNames, ThingsThatAreNotFilesFailToOpenAtOnce)
{
    char tmpl[] = "/tmp/vspl-mci-names-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl;
    struct Opened {
        int error;
        long micros;  // the open's own time, measured in the child
    };
    // The reply of "open" on `path` from a child; {-1, -1} when it did not answer in time.
    const auto openInChild = [](const std::string& path) -> Opened {
        int fds[2];
        if (pipe(fds) != 0)
            return {-1, -1};
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(fds[0]);
            const auto start = std::chrono::steady_clock::now();
            char buffer[256] = "untouched";
            const int error = mciSendString(("open \"" + path + "\" Alias MediaFile").c_str(), buffer, 255, nullptr);
            const auto took = std::chrono::steady_clock::now() - start;
            const Opened r{error, static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(took).count())};
            const ssize_t n = ::write(fds[1], &r, sizeof r);
            _exit(n == sizeof r ? 0 : 1);
        }
        ::close(fds[1]);
        Opened r{-1, -1};
        pollfd p{fds[0], POLLIN, 0};
        if (pid > 0 && poll(&p, 1, 10000) == 1 && ::read(fds[0], &r, sizeof r) != sizeof r)
            r = {-1, -1};
        ::close(fds[0]);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        return r;
    };
    const std::pair<const char*, const char*> real[] = {{"wav", "tone.wav"}, {"mid", "tempo.mid"}, {"avi", "mpeg4.avi"}};
    for (const auto& [ext, fixture] : real) {
        const std::string base = dir + "/" + ext + ".";
        // The listening socket is left open while its name is opened.
        const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string socketName = base + "socket." + ext;
        ASSERT_LT(socketName.size(), sizeof address.sun_path);
        std::memcpy(address.sun_path, socketName.c_str(), socketName.size());
        ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listening, 1), 0);
        ASSERT_EQ(mkfifo((base + "fifo." + ext).c_str(), 0600), 0);
        ASSERT_EQ(symlink("/dev/zero", (base + "device." + ext).c_str()), 0);
        ASSERT_EQ(mkdir((base + "folder." + ext).c_str(), 0700), 0);
        ASSERT_EQ(symlink(media(fixture).c_str(), (base + "link." + ext).c_str()), 0);
        for (const char* kind : {"fifo", "socket", "device", "folder", "missing"}) {
            const std::string path = base + kind + "." + ext;
            SCOPED_TRACE(path);
            const Opened r = openInChild(path);
            ASSERT_GE(r.micros, 0) << "the open did not return";
            EXPECT_LT(r.micros, 1000000);
            EXPECT_EQ(r.error, std::string(kind) == "missing" ? VSPLMCI_ERR_FILE_NOT_FOUND : VSPLMCI_ERR_INVALID_FILE);
        }
        // (A real file opens in this process: a child of a process with threads is only safe as
        // long as it does not take the locks those threads use.)
        EXPECT_EQ(send("open \"" + base + "link." + ext + "\" Alias MediaFile").error, 0) << ext;
        send("close MediaFile");
        ::close(listening);
    }
    std::filesystem::remove_all(dir);
}

} // namespace
