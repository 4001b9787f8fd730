// Decoding, lengths, seeking and the play state machine of libvbmp3, through its C entry points.
#include "support.h"

#include <array>
#include <map>
#include <chrono>
#include <thread>

using namespace vbmp3test;

namespace {

std::int32_t Le32At(const unsigned char* p)
{
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                     std::uint32_t{p[3]} << 24);
}

} // namespace

TEST_F(Engine, ReportsVersionAndGenres)
{
    EXPECT_GE(vbmp3_getVersion(), 150);
    TagInfo t{};
    const std::array<std::pair<int, const char*>, 6> cases = {
        {{0, "Blues"}, {17, "Rock"}, {191, "Psybient"}, {192, ""}, {255, ""}, {-1, ""}}};
    for (const auto& [index, name] : cases) {
        std::memset(t.genreText, 'x', sizeof t.genreText);
        t.genreIndex = index;
        vbmp3_getGenre(&t);
        EXPECT_EQ(Text(t.genreText), name) << index;
    }
}

// The library reads and writes the records at their fixed offsets: checked on raw bytes.
TEST_F(Engine, FillsRecordsAtTheirByteOffsets)
{
    alignas(4) std::array<unsigned char, 272> input;
    input.fill(0xAA);
    vbmp3_open(Fixture("id3v23_enc3.mp3").c_str(), reinterpret_cast<InputInfo*>(input.data()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(input.data())), "Título ünïcode 日本");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(input.data() + 128)), "id3v23_enc3.mp3");
    EXPECT_EQ(Le32At(input.data() + 256), 44100);
    EXPECT_EQ(Le32At(input.data() + 260), 2);
    EXPECT_EQ(Le32At(input.data() + 268), 5);

    alignas(4) std::array<unsigned char, 652> tag;
    tag.fill(0xAA);
    vbmp3_getTagInfo(reinterpret_cast<TagInfo*>(tag.data()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tag.data() + 128)), "Artist Ω");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tag.data() + 256)), "Album");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tag.data() + 384), 5), std::string("2001\0", 5));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tag.data() + 389)), "A comment");
    EXPECT_EQ(Le32At(tag.data() + 520), 17);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(tag.data() + 524)), "Rock");

    alignas(4) std::array<unsigned char, 56> mpeg;
    mpeg.fill(0xAA);
    vbmp3_getMpegInfo(reinterpret_cast<MpegInfo*>(mpeg.data()));
    const std::array<std::int32_t, 14> expected = {1, 3, 0, 0, 0, 1, 1, 0, 2, 128, 44100,
                                                   static_cast<std::int32_t>(ReadAll(Fixture("id3v23_enc3.mp3")).size()),
                                                   0 /* frames: checked below */, 5};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (i == 12)
            continue;
        EXPECT_EQ(Le32At(mpeg.data() + 4 * i), expected[i]) << "MpegInfo field " << i;
    }
    EXPECT_GE(Le32At(mpeg.data() + 48), 211);  // 5.5 s of 1152-sample frames, at least

    // Options as raw words: reduction 1, convert 1 reach the decoder at the next open.
    const std::array<std::int32_t, 3> decode = {1, 1, 50000};
    vbmp3_setDecodeOption(reinterpret_cast<const DecodeOption*>(decode.data()));
    vbmp3_open(Fixture("cbr.mp3").c_str(), reinterpret_cast<InputInfo*>(input.data()));
    EXPECT_EQ(Le32At(input.data() + 256), 22050);
    EXPECT_EQ(Le32At(input.data() + 260), 1);

    alignas(4) std::array<unsigned char, 644> lines;
    lines.fill(0xAA);
    vbmp3_setLyricsFile(Fixture("plain.txt").c_str());
    vbmp3_getLyrics(reinterpret_cast<LyricsLines*>(lines.data()));
    EXPECT_EQ(Le32At(lines.data()), 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(lines.data() + 260)), "one");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(lines.data() + 132)), "two");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(lines.data() + 4)), "three");
    EXPECT_EQ(lines[388], 0);
    EXPECT_EQ(lines[516], 0);
}

TEST_F(Engine, MpegInfoFollowsTheValueConventions)
{
    struct Case {
        const char* file;
        int version, layer, mode, copyright, original, emphasis, channels, rate, crc;
    };
    const Case cases[] = {
        {"cbr.mp3", 1, 3, 0, 1, 1, 0, 2, 44100, 0},
        {"mpeg2.mp3", 2, 3, 0, 0, 0, 0, 2, 22050, 1},  // lame -p -o -c: CRC, a copy, copyrighted
        {"mpeg25.mp3", 2, 3, 2, 1, 1, 0, 1, 8000, 0},
        {"hi.mp3", 1, 3, 1, 1, 1, 0, 2, 44100, 0},
        {"dual.mp3", 1, 3, 3, 1, 1, 0, 2, 44100, 0},
        {"tone.mp2", 1, 2, 0, 1, 1, 0, 2, 44100, 0},
        {"tone.mp1", 1, 1, 0, 1, 1, 0, 2, 48000, 0},
        {"mono.mp1", 1, 1, 2, 0, 0, 1, 1, 48000, 0},
    };
    for (const Case& c : cases) {
        InputInfo in{};
        vbmp3_open(Fixture(c.file).c_str(), &in);
        MpegInfo m{};
        vbmp3_getMpegInfo(&m);
        EXPECT_EQ(m.version, c.version) << c.file;
        EXPECT_EQ(m.layer, c.layer) << c.file;
        EXPECT_EQ(m.mode, c.mode) << c.file;
        EXPECT_EQ(m.copyright, c.copyright) << c.file;
        EXPECT_EQ(m.original != 0, c.original != 0) << c.file;
        EXPECT_EQ(m.emphasis, c.emphasis) << c.file;
        EXPECT_EQ(m.channels, c.channels) << c.file;
        EXPECT_EQ(m.samplingRate, c.rate) << c.file;
        EXPECT_EQ(m.crc != 0, c.crc != 0) << c.file;
    }
}

// Lengths: an Info header is believed only when its byte count matches the file; otherwise the
// frames are counted. Files are 5.5 s, the Layer I one 4 s, the cut-off one 40 % of 30.5 s.
TEST_F(Engine, LengthsAreExact)
{
    struct Case {
        const char* file;
        int seconds;
        int minBitRate, maxBitRate;
    };
    const Case cases[] = {
        {"cbr.mp3", 5, 128, 128},      {"vbr.mp3", 5, 40, 200},   {"vbr_noxing.mp3", 5, 40, 200},
        {"tone.mp2", 5, 192, 192},     {"tone.mp1", 4, 128, 128}, {"mpeg2.mp3", 5, 128, 128},
        {"mpeg25.mp3", 5, 16, 16},     {"truncated.mp3", 12, 128, 128},
        {"junk_prefix.mp3", 5, 128, 128}, {"ape.mp3", 5, 128, 128},  {"freeformat.mp3", 5, 390, 410},
        {"dual.mp3", 5, 128, 128},
    };
    // Frame counts made by the fixture script's own parser (the Info frame not counted).
    std::map<std::string, int> frames;
    {
        std::istringstream list(ReadAll(Fixture("frames.txt")));
        std::string name;
        int count = 0;
        while (list >> name >> count)
            frames[name] = count;
    }
    ASSERT_GE(frames.size(), 10u);
    for (const Case& c : cases) {
        InputInfo in{};
        vbmp3_open(Fixture(c.file).c_str(), &in);
        MpegInfo m{};
        vbmp3_getMpegInfo(&m);
        EXPECT_EQ(in.totalSec, c.seconds) << c.file;
        EXPECT_EQ(m.totalSec, c.seconds) << c.file;
        EXPECT_GE(m.bitRate, c.minBitRate) << c.file;
        EXPECT_LE(m.bitRate, c.maxBitRate) << c.file;
        EXPECT_GT(m.flames, 0) << c.file;
        if (frames.count(c.file)) {
            EXPECT_EQ(m.flames, frames[c.file]) << c.file;
        }
    }
    EXPECT_EQ(frames["tone.mp1"], 500);  // 4 s of 384-sample frames at 48 kHz
    // The cut-off file plays to its real end, where the state becomes 0.
    InputInfo in{};
    vbmp3_open(Fixture("truncated.mp3").c_str(), &in);
    vbmp3_play();
    Play(11000);
    EXPECT_EQ(State(), 1);
    Play(1500);
    int32_t pos = 0;
    EXPECT_EQ(State(&pos), 0);
    EXPECT_EQ(pos, 12);
}

// What comes out: the tones of each channel, for each reduction, mono mix and low-pass.
TEST_F(Engine, DecodedSoundMatchesTheOptions)
{
    struct Case {
        const char* file;
        int reduction, convert, freqLimit;
        int outRate, outChannels;
        bool right1000;  // the 1000 Hz tone of the right channel is heard (in mono: mixed in)
    };
    const Case cases[] = {
        {"cbr.mp3", 0, 0, 50000, 44100, 2, true},  {"cbr.mp3", 1, 0, 50000, 22050, 2, true},
        {"cbr.mp3", 2, 0, 50000, 11025, 2, true},  {"cbr.mp3", 0, 1, 50000, 44100, 1, true},
        {"cbr.mp3", 2, 1, 50000, 11025, 1, true},  {"tone.mp2", 0, 1, 50000, 44100, 1, true},
        {"tone.mp1", 0, 1, 50000, 48000, 1, true}, {"tone.mp1", 1, 0, 50000, 24000, 2, true},
        {"mpeg25.mp3", 2, 0, 50000, 2000, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " reduction " << c.reduction << " convert " << c.convert);
        DecodeOption d{c.reduction, c.convert, c.freqLimit};
        vbmp3_setDecodeOption(&d);
        InputInfo in{};
        vbmp3_open(Fixture(c.file).c_str(), &in);
        EXPECT_EQ(in.number1, c.outRate);
        EXPECT_EQ(in.number2, c.outChannels);
        vbmp3_seek(1);
        vbmp3_play();
        const auto x = Play(1000);
        int32_t pos = 0;
        EXPECT_EQ(State(&pos), 1);
        EXPECT_EQ(pos, 2);
        const double l440 = Power(x, 2, 0, 440, Rate());
        const double r440 = Power(x, 2, 1, 440, Rate());
        const double l1000 = Power(x, 2, 0, 1000, Rate());
        const double r1000 = Power(x, 2, 1, 1000, Rate());
        EXPECT_GT(l440, 0.01);
        if (c.outChannels == 1) {
            // Both device channels carry the one output channel: (L+R)/2, so both tones at half.
            EXPECT_NEAR(l440, r440, 1e-6);
            EXPECT_NEAR(l1000, r1000, 1e-6);
            if (c.right1000) {
                // Both channels are in the mix (libmpg123's own mono mix of Layer I and II
                // would hold only the left channel's 440 Hz).
                EXPECT_GT(l1000 / l440, 0.3);
                EXPECT_LT(l1000 / l440, 1.7);
            }
        } else {
            EXPECT_LT(r440, l440 / 100);
            EXPECT_GT(r1000, 0.01);
            EXPECT_LT(l1000, r1000 / 100);
        }
    }
}

TEST_F(Engine, LowPassRemovesToneAboveTheLimitOnly)
{
    struct Case {
        int reduction, freqLimit;
        bool hiKept;
    };
    // hi.mp3: left 440 Hz, right 9000 Hz. A limit at or above the output's Nyquist does nothing.
    const Case cases[] = {{0, 5000, false}, {0, 15000, true}, {0, 25000, true}, {1, 10000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.freqLimit << " reduction " << c.reduction);
        DecodeOption d{c.reduction, 0, c.freqLimit};
        vbmp3_setDecodeOption(&d);
        InputInfo in{};
        vbmp3_open(Fixture("hi.mp3").c_str(), &in);
        vbmp3_seek(1);
        vbmp3_play();
        const auto x = Play(500);
        EXPECT_GT(Power(x, 2, 0, 440, Rate()), 0.05);
        if (c.hiKept) {
            EXPECT_GT(Power(x, 2, 1, 9000, Rate()), 0.05);
        } else {
            EXPECT_LT(Power(x, 2, 1, 9000, Rate()), 0.0005);
        }
    }
}

// After a seek the first sample played is the sample at that second: the 440 Hz left channel
// has whole cycles per second, so it must start again at phase 0.
// After a seek the first sample played is the one playing through from the start reaches at
// that second. Low-rate VBR is the hard case: its first frame after a seek borrows bytes from
// several frames before it.
TEST_F(Engine, SeeksToTheSample)
{
    ASSERT_EQ(Rate(), 44100);
    // Info header believed (its index from the open's own walk over the frames), VBR with one,
    // VBR without one (frames counted by libmpg123), and Layer II.
    const std::pair<const char*, std::vector<int>> cases[] = {{"long.mp3", {0, 7, 20, 13, 29}},
                                                              {"vbr.mp3", {3, 1, 2, 4}},
                                                              {"vbr_noxing.mp3", {4, 1, 2}},
                                                              {"tone.mp2", {2, 1, 4}}};
    for (const auto& [file, seconds] : cases) {
        InputInfo in{};
        vbmp3_open(Fixture(file).c_str(), &in);
        vbmp3_play();
        const auto linear = Play((in.totalSec + 1) * 1000);
        ASSERT_EQ(State(), 0) << file;
        for (int second : seconds) {
            SCOPED_TRACE(testing::Message() << file << " at " << second);
            vbmp3_seek(second);
            int32_t pos = -1;
            EXPECT_EQ(State(&pos), 0);
            EXPECT_EQ(pos, second);
            vbmp3_play();
            const auto x = Play(100);
            vbmp3_stop();
            double worst = 0;
            double worstShifted = 0;
            const std::size_t at = static_cast<std::size_t>(second) * 44100 * 2;
            ASSERT_GE(linear.size(), at + 4004);
            for (std::size_t i = 0; i < 4000; ++i) {
                worst = std::max(worst, static_cast<double>(std::abs(x[i] - linear[at + i])));
                worstShifted = std::max(worstShifted, static_cast<double>(std::abs(x[i] - linear[at + i + 4])));
            }
            EXPECT_LT(worst, 1e-4);
            EXPECT_GT(worstShifted, 0.05) << "the check tells 2 samples apart";
        }
    }
    // With an Info header's delay and padding, the positions are those of the encoded sound:
    // the 440 Hz left channel of long.mp3 has whole cycles per second, so every second starts
    // at phase 0.
    InputInfo in{};
    vbmp3_open(Fixture("long.mp3").c_str(), &in);
    vbmp3_seek(17);
    vbmp3_play();
    const auto x = Play(100);
    double worst = 0;
    for (int i = 0; i < 2000; ++i) {
        const double expect = 0.5 * std::sin(2 * std::numbers::pi * 440 * i / 44100.0);
        worst = std::max(worst, std::abs(x[2 * static_cast<std::size_t>(i)] - expect));
    }
    EXPECT_LT(worst, 0.03);
}

TEST_F(Engine, StateMachine)
{
    InputInfo in{};
    int32_t pos = -1;
    EXPECT_EQ(State(&pos), 0);
    vbmp3_play();  // nothing open
    EXPECT_EQ(State(), 0);
    vbmp3_open(Fixture("cbr.mp3").c_str(), &in);
    vbmp3_seek(0);
    EXPECT_EQ(State(&pos), 0);
    EXPECT_EQ(pos, 0);
    vbmp3_pause();  // not playing: no effect
    EXPECT_EQ(State(), 0);
    vbmp3_play();
    EXPECT_EQ(State(), 1);
    Play(1100);
    EXPECT_EQ(State(&pos), 1);
    EXPECT_EQ(pos, 1);
    vbmp3_pause();
    EXPECT_EQ(State(), 2);
    auto x = Play(1000);
    EXPECT_EQ(State(&pos), 2);
    EXPECT_EQ(pos, 1);
    EXPECT_LT(Rms(x, 2, 0), 1e-6) << "paused plays silence";
    vbmp3_seek(3);  // seek while paused stays paused
    EXPECT_EQ(State(&pos), 2);
    EXPECT_EQ(pos, 3);
    vbmp3_restart();
    EXPECT_EQ(State(), 1);
    Play(1000);
    EXPECT_EQ(State(&pos), 1);
    EXPECT_EQ(pos, 4);
    vbmp3_stop();
    EXPECT_EQ(State(&pos), 0);
    x = Play(500);
    EXPECT_LT(Rms(x, 2, 0), 1e-6) << "stopped plays silence";
    vbmp3_restart();  // not paused: no effect
    EXPECT_EQ(State(), 0);
    vbmp3_play();  // goes on from where it stopped
    Play(2000);
    EXPECT_EQ(State(&pos), 0) << "end of file";
    EXPECT_EQ(pos, 5);
    vbmp3_play();  // after the end: from the start
    Play(500);
    EXPECT_EQ(State(&pos), 1);
    EXPECT_EQ(pos, 0);
    vbmp3_seek(2);  // seek while playing keeps playing
    EXPECT_EQ(State(&pos), 1);
    EXPECT_EQ(pos, 2);
    vbmp3_close();
    EXPECT_EQ(State(&pos), 0);
    EXPECT_EQ(pos, 0);
}

TEST_F(Engine, PlaysInRealTimeThroughTheDevice)
{
    vbmp3_setManualPump(0);
    InputInfo in{};
    vbmp3_open(Fixture("cbr.mp3").c_str(), &in);
    vbmp3_seek(4);
    vbmp3_play();
    int32_t pos = 0;
    int state = 1;
    const auto start = std::chrono::steady_clock::now();
    while (state == 1 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        state = State(&pos);
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(state, 0);
    EXPECT_EQ(pos, 5);
    EXPECT_GT(took, 1.2) << "1.5 s of sound cannot end much sooner";
    vbmp3_close();
    vbmp3_setManualPump(1);
}

TEST_F(Engine, OptionsOutsideTheirRangesNeitherStallNorSpin)
{
    const EngineOption options[] = {{0, 0, 0, 0}, {-5, -5, -5, -5}, {100000, 100000, 100000, 100000}, {1, 1, 1, 1}};
    for (const EngineOption& o : options) {
        vbmp3_setVbmp3Option(&o);
        InputInfo in{};
        vbmp3_open(Fixture("cbr.mp3").c_str(), &in);
        vbmp3_seek(3);
        vbmp3_play();
        const auto x = Play(1000);
        int32_t pos = 0;
        EXPECT_EQ(State(&pos), 1);
        EXPECT_EQ(pos, 4);
        EXPECT_GT(Power(x, 2, 0, 440, Rate()), 0.05) << o.inputBlock;
    }
}
