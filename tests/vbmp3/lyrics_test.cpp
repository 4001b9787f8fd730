// The five lyric lines at chosen positions: LRC stamps and offsets, plain text spread over the
// track, encodings, and lines cut to the field.
#include "support.h"

#include <filesystem>
#include <unistd.h>

using namespace vbmp3test;

namespace {

struct Window {
    std::string line5, line4, line3, line2, line1;  // top to bottom as the window shows them
};

Window LinesAt(int second)
{
    vbmp3_seek(second);
    LyricsLines l;
    std::memset(&l, 'z', sizeof l);
    vbmp3_getLyrics(&l);
    return {Text(l.line5), Text(l.line4), Text(l.line3), Text(l.line2), Text(l.line1)};
}

void ExpectWindow(const Window& got, const Window& want)
{
    EXPECT_EQ(got.line5, want.line5);
    EXPECT_EQ(got.line4, want.line4);
    EXPECT_EQ(got.line3, want.line3) << "the current line";
    EXPECT_EQ(got.line2, want.line2);
    EXPECT_EQ(got.line1, want.line1);
}

std::string TempFile(const std::string& name, const std::string& bytes)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / (std::to_string(getpid()) + "-" + name)).string();
    WriteAll(path, bytes);
    return path;
}

} // namespace

TEST_F(Engine, LyricsWindowFollowsThePosition)
{
    InputInfo in{};
    vbmp3_open(Fixture("cbr.mp3").c_str(), &in);  // 5.5 s
    struct Case {
        const char* file;
        int second;
        Window window;
        int nextMs;  // when the lines next change (vbmp3_getNextLyricsMs), within 20 ms
    };
    // tone.lrc (offset +500 ms): 0.5 first, 1.5 second and fourth, 2.5 third word,
    // 3.5 second and fourth, 4.5 fifth. plain.txt: five lines 1.1 s apart.
    const Case cases[] = {
        {"tone.lrc", 0, {"", "", "", "first", "second and fourth"}, 500},
        {"tone.lrc", 1, {"", "", "first", "second and fourth", "third word"}, 1500},
        {"tone.lrc", 3, {"first", "second and fourth", "third word", "second and fourth", "fifth"}, 3500},
        {"tone.lrc", 5, {"third word", "second and fourth", "fifth", "", ""}, -1},
        {"plain.txt", 0, {"", "", "one", "two", "three"}, 1100},
        {"plain.txt", 3, {"one", "two", "three", "four", "five"}, 3300},
        {"plain.txt", 5, {"three", "four", "five", "", ""}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " at " << c.second);
        vbmp3_setLyricsFile(Fixture(c.file).c_str());
        ExpectWindow(LinesAt(c.second), c.window);
        EXPECT_NEAR(vbmp3_getNextLyricsMs(), c.nextMs, 20);
    }
    // No lyrics: five blank lines, and nothing ever changes.
    vbmp3_setLyricsFile("");
    ExpectWindow(LinesAt(2), {"", "", "", "", ""});
    EXPECT_EQ(vbmp3_getNextLyricsMs(), -1);
}

TEST_F(Engine, LyricsFormatsAndEncodings)
{
    InputInfo in{};
    vbmp3_open(Fixture("cbr.mp3").c_str(), &in);
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    vbmp3_setLyricsFile(Fixture("sjis.txt").c_str());
    unsetenv("LC_ALL");
    ExpectWindow(LinesAt(1), {"", "", "日本語の歌詞", "二行目", ""});

    // UTF-16 with a BOM, a negative offset, minutes-only stamps and ID tags in the middle.
    std::u16string text = u"[ar:x]\n[offset:-1000]\n[00:01]一\n[la:ja]\n[00:02]二\n";
    std::string bytes = "\xFF\xFE";
    for (char16_t ch : text) {
        bytes.push_back(static_cast<char>(ch & 0xFF));
        bytes.push_back(static_cast<char>(ch >> 8));
    }
    const std::string utf16 = TempFile("vbmp3-utf16.lrc", bytes);
    vbmp3_setLyricsFile(utf16.c_str());
    std::filesystem::remove(utf16);
    ExpectWindow(LinesAt(1), {"", "", "", "一", "二"});
    ExpectWindow(LinesAt(2), {"", "", "一", "二", ""});

    // A long line is cut to 128 bytes, never inside a character.
    std::string longLine = "[00:00.00]";
    for (int i = 0; i < 300; ++i)
        longLine += "日";
    const std::string longFile = TempFile("vbmp3-long.lrc", longLine);
    vbmp3_setLyricsFile(longFile.c_str());
    std::filesystem::remove(longFile);
    LyricsLines l{};
    vbmp3_seek(1);
    vbmp3_getLyrics(&l);
    std::string expect;
    for (int i = 0; i < 42; ++i)
        expect += "日";
    EXPECT_EQ(std::string(l.line3, 128), expect + std::string(2, '\0'));
}

TEST_F(Engine, LyricsFromTheTag)
{
    struct Case {
        const char* file;
        int second;
        Window window;
    };
    // sylt_ms.mp3: "First line" (two syllables) at 0.5 s, "Second" 1.5, "Third" 2.5, over a USLT
    // it wins over. sylt_frames.mp3: MPEG frames 0, 96, 172 at 0, 2.508 and 4.493 s.
    // uslt.mp3: five lines spread over 5.5 s like a plain lyrics file.
    const Case cases[] = {
        {"sylt_ms.mp3", 0, {"", "", "", "First line", "Second"}},
        {"sylt_ms.mp3", 1, {"", "", "First line", "Second", "Third"}},
        {"sylt_ms.mp3", 3, {"First line", "Second", "Third", "", ""}},
        {"sylt_frames.mp3", 2, {"", "", "eins", "zwei", "drei"}},
        {"sylt_frames.mp3", 3, {"", "eins", "zwei", "drei", ""}},
        {"sylt_frames.mp3", 5, {"eins", "zwei", "drei", "", ""}},
        {"uslt.mp3", 0, {"", "", "Café", "two", "three"}},
        {"uslt.mp3", 3, {"Café", "two", "three", "four", "five"}},
        {"uslt.mp3", 5, {"three", "four", "five", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.file << " at " << c.second);
        InputInfo in{};
        vbmp3_open(Fixture(c.file).c_str(), &in);
        EXPECT_EQ(vbmp3_setLyricsFromTag(), 1);
        ExpectWindow(LinesAt(c.second), c.window);
    }

    // A tag without lyrics, and no tag at all, leave no lyrics, not the last file's.
    for (const char* file : {"id3v24_utf8.mp3", "untagged.mp3"}) {
        SCOPED_TRACE(file);
        InputInfo in{};
        vbmp3_open(Fixture("sylt_ms.mp3").c_str(), &in);
        vbmp3_setLyricsFromTag();
        vbmp3_open(Fixture(file).c_str(), &in);
        EXPECT_EQ(vbmp3_setLyricsFromTag(), 0);
        ExpectWindow(LinesAt(1), {"", "", "", "", ""});
    }
    vbmp3_close();
    EXPECT_EQ(vbmp3_setLyricsFromTag(), 0) << "no file open";
}

TEST_F(Engine, LyricsTextWithoutStamps)
{
    InputInfo in{};
    vbmp3_open(Fixture("sylt_ms.mp3").c_str(), &in);
    vbmp3_setLyricsFromTag();
    char buffer[64];
    EXPECT_EQ(vbmp3_getLyricsText(buffer, sizeof buffer), 24);
    EXPECT_STREQ(buffer, "First line\nSecond\nThird\n");
    // Asking with no room gives the length; a small buffer is cut, NUL-terminated.
    EXPECT_EQ(vbmp3_getLyricsText(nullptr, 0), 24);
    EXPECT_EQ(vbmp3_getLyricsText(buffer, 4), 24);
    EXPECT_STREQ(buffer, "Fir");

    // A lyrics file: stamps, ID tags and word stamps gone, lines in time order.
    vbmp3_setLyricsFile(Fixture("tone.lrc").c_str());
    EXPECT_EQ(vbmp3_getLyricsText(buffer, sizeof buffer), 59);
    EXPECT_STREQ(buffer, "first\nsecond and fourth\nthird word\nsecond and fourth\nfifth\n");
    // Never half a character.
    vbmp3_setLyricsFile(Fixture("sjis.txt").c_str());
    const int whole = vbmp3_getLyricsText(nullptr, 0);
    EXPECT_GT(whole, 5);
    EXPECT_EQ(vbmp3_getLyricsText(buffer, 5), whole);
    EXPECT_TRUE(std::strlen(buffer) == 3 || std::strlen(buffer) == 0) << buffer;
    vbmp3_setLyricsFile("");
    EXPECT_EQ(vbmp3_getLyricsText(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}
