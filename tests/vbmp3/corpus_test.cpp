// Broken input: every file opens, reports what it can, plays what decodes and ends in state 0.
// (The fuzz target's saved corpus is replayed by the replay_vbmp3 test.)
#include "support.h"

#include <filesystem>
#include <random>
#include <stdlib.h>

using namespace vbmp3test;
namespace fs = std::filesystem;

namespace {

// Packs the low 28 bits of n into four 7-bit bytes, highest first, as ID3v2 sizes are stored;
// higher bits are lost. 0x0FFFFFFF gives four 0x7F bytes, the largest such size.
std::string Syncsafe(std::uint32_t n)
{
    return {static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F),
            static_cast<char>((n >> 7) & 0x7F), static_cast<char>(n & 0x7F)};
}

// The same seed gives the same bytes on every run; each byte is the low eight bits of a Mersenne
// Twister draw.
std::string Random(std::size_t n, unsigned seed)
{
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(gen());
    return s;
}

} // namespace

TEST_F(Engine, BrokenFilesEndInStateZero)
{
    const std::string cbr = ReadAll(Fixture("cbr.mp3"));
    const std::string mp1 = ReadAll(Fixture("tone.mp1"));
    std::string hugeXing = cbr;
    // The Info header's frame and byte counts claim far more than there is.
    const auto info = hugeXing.find("Info");
    ASSERT_NE(info, std::string::npos);
    // Skips "Info" and its four flag bytes, then overwrites the frame and byte counts with
    // 0x7FFFFFFF each.
    hugeXing.replace(info + 8, 8, "\x7F\xFF\xFF\xFF\x7F\xFF\xFF\xFF");
    // A 32-byte APEv2 footer: preamble, then little-endian version, tag size, item count and
    // flags, then eight reserved bytes. The explicit lengths keep the NUL bytes.
    std::string apeFooter = "APETAGEX" + std::string("\xD0\x07\0\0", 4) + std::string("\xFF\xFF\xFF\x7F", 4) +
                            std::string("\x05\0\0\0", 4) + std::string("\0\0\0\xA0", 4) + std::string(8, '\0');
    // Each input is written to the same path in turn. The ID3v2 inputs put a version-3 header with
    // zero flags before the whole of cbr.mp3.
    const std::pair<const char*, std::string> files[] = {
        {"zero bytes", ""},
        {"random bytes", Random(64 * 1024, 1)},
        {"sync bytes", std::string(20000, '\xFF')},
        {"cut in the first frame", cbr.substr(0, 300)},
        {"cut mid-stream", cbr.substr(0, cbr.size() / 3 + 17)},
        {"ID3v2 claiming 256 MB", "ID3\x03" + std::string(2, '\0') + Syncsafe(0x0FFFFFFF) + "TIT2" + cbr},
        {"ID3v2 frame claiming more than the tag",
         "ID3\x03" + std::string(2, '\0') + Syncsafe(30) + "TIT2\x7F\xFF\xFF\xFF" + std::string(2, '\0') +
             std::string(16, 'x') + cbr},
        {"APE tag claiming 2 GB", cbr + apeFooter},
        {"Info header claiming 2^31 frames", hugeXing},
        {"Layer I with junk inside", mp1.substr(0, 5000) + Random(3000, 2) + mp1.substr(5000, 5000)},
        {"ID3v1 only", std::string("TAG") + std::string(125, '\xFF')},
    };
    // mkdtemp fills in the XXXXXX in place, through the string's writable buffer.
    std::string dir = (fs::temp_directory_path() / "vbmp3-broken-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string junkLyrics = dir + "/vbmp3-junk.txt";
    WriteAll(junkLyrics, Random(100000, 3));
    const std::string bigLine = dir + "/vbmp3-bigline.txt";
    WriteAll(bigLine, "[00:01.00]" + std::string(10 << 20, 'a'));
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/vbmp3-broken.mp3";
        WriteAll(path, bytes);
        TagInfo tag{};
        vbmp3_getFileTagInfo(path.c_str(), &tag);
        InputInfo in{};
        vbmp3_open(path.c_str(), &in);
        // Each input holds at most a few seconds of sound, so no claimed count may push the length
        // to a minute.
        EXPECT_GE(in.totalSec, 0);
        EXPECT_LT(in.totalSec, 60);
        vbmp3_getTagInfo(&tag);
        MpegInfo m{};
        vbmp3_getMpegInfo(&m);
        EXPECT_EQ(m.fileSize, static_cast<std::int32_t>(bytes.size()));
        // The junk file is parsed once; the big line is then the lyrics file read on each pump.
        vbmp3_setLyricsFile(junkLyrics.c_str());
        LyricsLines l{};
        vbmp3_getLyrics(&l);
        vbmp3_setLyricsFile(bigLine.c_str());
        vbmp3_seek(0);
        vbmp3_play();
        int pumps = 0;
        // At most 100 pumps, so a file that keeps playing fails the check below instead of
        // hanging.
        while (State() == 1 && pumps < 100) {
            vbmp3_pump(500);
            vbmp3_getLyrics(&l);
            ++pumps;
        }
        int32_t pos = -1;
        EXPECT_EQ(State(&pos), 0) << "after " << pumps << " pumps";
        // The position may end at most one second past the length reported at open.
        EXPECT_LE(pos, in.totalSec + 1);
        vbmp3_close();
        fs::remove(path);
    }
    fs::remove_all(dir);
}
