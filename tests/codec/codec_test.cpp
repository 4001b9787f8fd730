#include "vspl/codec.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace vspl::codec;

TEST(Codec, RecognisesUtf8)
{
    struct Case {
        std::string bytes;
        bool utf8;
    };
    const Case cases[] = {
        {"", true},
        {"plain ascii", true},
        {"\xE6\x97\xA5\xE6\x9C\xAC", true},     // 日本
        {"\xF0\x9F\x8E\xB5", true},             // a four-byte note
        {"\x93\xFA\x96\x7B", false},            // 日本 in Shift-JIS
        {"caf\xE9", false},                     // Latin-1 e acute
        {"\xC0\xAF", false},                    // overlong slash
        {"\xED\xA0\x80", false},                // a surrogate
        {"\xE6\x97", false},                    // cut sequence
        {"\xF4\x90\x80\x80", false},            // past U+10FFFF
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsUtf8(c.bytes), c.utf8) << c.bytes;
}

TEST(Codec, PicksLegacyPageByLocale)
{
    struct Case {
        const char* locale;
        std::string page;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "CP932"}, {"ja", "CP932"},        {"zh_CN.UTF-8", "GBK"},
        {"zh_TW.UTF-8", "BIG5"},  {"zh_HK", "BIG5"},      {"ko_KR.UTF-8", "CP949"},
        {"ru_RU.UTF-8", "CP1251"}, {"uk_UA", "CP1251"},   {"en_US.UTF-8", "CP1252"},
        {"C", "CP1252"},          {"", "CP1252"},         {"de_DE@euro", "CP1252"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LegacyCodePageFor(c.locale), c.page) << c.locale;
}

TEST(Codec, DecodesLegacyBytesByLocale)
{
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(ToSystemText("\x93\xFA\x96\x7B"), "\xE6\x97\xA5\xE6\x9C\xAC");
    // Valid UTF-8 is never re-decoded, whatever the locale.
    EXPECT_EQ(ToSystemText("\xE6\x97\xA5"), "\xE6\x97\xA5");
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(ToSystemText("caf\xE9"), "caf\xC3\xA9");
    EXPECT_EQ(ToSystemText("\x80"), "\xE2\x82\xAC"); // the euro sign of Windows-1252
    unsetenv("LC_ALL");
}

TEST(Codec, UndefinedBytesBecomeReplacementAndDecodingGoesOn)
{
    // 0x81 is undefined in Windows-1252; a lone Shift-JIS lead byte at the end is cut.
    EXPECT_EQ(FromLegacy("a\x81z", "CP1252"), "a\xEF\xBF\xBDz");
    EXPECT_EQ(FromLegacy("ab\x93", "CP932"), "ab\xEF\xBF\xBD");
    EXPECT_EQ(FromLegacy("x\xE9", "NO-SUCH-PAGE"), "x\xEF\xBF\xBD");
}

TEST(Codec, PrefixNeverCutsASequence)
{
    const std::string s = "ab\xE6\x97\xA5"; // "ab" then one three-byte character
    struct Case {
        std::size_t limit, expected;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 2}, {5, 5}, {9, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(Utf8PrefixLength(s, c.limit), c.expected) << c.limit;
    // Bytes that are not UTF-8 are cut where asked.
    EXPECT_EQ(Utf8PrefixLength("\x80\x80\x80\x80", 2), 2u);
}

// The rule for text of no recorded encoding, one row per locale and kind of bytes: UTF-8 first,
// then the locale's multibyte page when the bytes are valid in it, else Latin-1 (tags) or
// Windows-1252 (text files).
TEST(Codec, DecodesUnmarkedTextByOneRule)
{
    struct Case {
        const char* what;
        const char* locale;
        std::string bytes;
        std::string tag, textFile;
    };
    const std::string nihon = "\xE6\x97\xA5\xE6\x9C\xAC";  // 日本 in UTF-8, also valid Shift-JIS
    const Case cases[] = {
        {"ascii", "ja_JP.UTF-8", "Plain", "Plain", "Plain"},
        {"utf-8 before shift-jis", "ja_JP.UTF-8", nihon, nihon, nihon},
        {"shift-jis", "ja_JP.UTF-8", "\x93\xFA\x96\x7B", nihon, nihon},
        {"gbk", "zh_CN.UTF-8", "\xD6\xD0\xCE\xC4", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"big5", "zh_TW.UTF-8", "\xA4\xA4\xA4\xE5", "\xE4\xB8\xAD\xE6\x96\x87", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"cp949", "ko_KR.UTF-8", "\xC7\xD1\xB1\xB9", "\xED\x95\x9C\xEA\xB5\xAD", "\xED\x95\x9C\xEA\xB5\xAD"},
        // A lead byte with no trail: not Shift-JIS, so Latin-1 / Windows-1252.
        {"latin-1 under ja", "ja_JP.UTF-8", "Caf\xE9", "Caf\xC3\xA9", "Caf\xC3\xA9"},
        {"latin-1 under ko", "ko_KR.UTF-8", "Caf\xE9 x", "Caf\xC3\xA9 x", "Caf\xC3\xA9 x"},
        // Latin-1 that is Shift-JIS only through a user-defined code (0xF6 0x72), or Big5 only
        // through an extension (0xC6 0xA1): no text of the page.
        {"user-defined shift-jis", "ja_JP.UTF-8", "Bj\xF6rk", "Bj\xC3\xB6rk", "Bj\xC3\xB6rk"},
        {"big5 extension", "zh_TW.UTF-8", "\xC6\xA1\xA4\xA4", "\xC3\x86\xC2\xA1\xC2\xA4\xC2\xA4",
         "\xC3\x86\xC2\xA1\xC2\xA4\xC2\xA4"},
        // Shift-JIS then 0xFD, which the page leaves undefined.
        {"invalid in page", "ja_JP.UTF-8", "\x93\xFA\xFD", "\xC2\x93\xC3\xBA\xC3\xBD", "\xE2\x80\x9C\xC3\xBA\xC3\xBD"},
        // A single-byte locale has no multibyte page: Shift-JIS is not guessed.
        {"shift-jis under en", "en_US.UTF-8", "\x93\xFA", "\xC2\x93\xC3\xBA", "\xE2\x80\x9C\xC3\xBA"},
        // A Cyrillic locale keeps its own single-byte page (П р), as its users' taggers wrote it;
        // the one byte CP1251 leaves undefined (0x98) makes the text Latin-1 again.
        {"cp1251 under ru", "ru_RU.UTF-8", "\xCF\xF0", "\xD0\x9F\xD1\x80", "\xD0\x9F\xD1\x80"},
        {"cp1251 under uk", "uk_UA.UTF-8", "\xB2\xE2", "\xD0\x86\xD0\xB2", "\xD0\x86\xD0\xB2"},
        {"undefined in cp1251", "ru_RU.UTF-8", "\xF0\x98", "\xC3\xB0\xC2\x98", "\xC3\xB0\xCB\x9C"},
        {"cp1251 under en", "en_US.UTF-8", "\xCF\xF0", "\xC3\x8F\xC3\xB0", "\xC3\x8F\xC3\xB0"},
        {"undefined 1252 bytes", "C", "\x80\x81\x9D\x9F", "\xC2\x80\xC2\x81\xC2\x9D\xC2\x9F",
         "\xE2\x82\xAC\xC2\x81\xC2\x9D\xC5\xB8"},
    };
    for (const auto& c : cases) {
        setenv("LC_ALL", c.locale, 1);
        EXPECT_EQ(DecodeUnmarked(c.bytes, Unmarked::kTag), c.tag) << c.what;
        EXPECT_EQ(DecodeUnmarked(c.bytes, Unmarked::kTextFile), c.textFile) << c.what;
    }
    unsetenv("LC_ALL");
}

// A fixed-width field whose writer cut the last character short: the rest is still read in its
// encoding, unless the rest is plain ASCII (then the last byte is more likely Latin-1).
TEST(Codec, FieldCutInsideItsLastCharacter)
{
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(DecodeUnmarked("\x93\xFA\x96\x7B\x82", Unmarked::kTag, true), "\xE6\x97\xA5\xE6\x9C\xAC");
    EXPECT_EQ(DecodeUnmarked("\xE6\x97\xA5\xE6\x9C", Unmarked::kTag, true), "\xE6\x97\xA5");
    EXPECT_EQ(DecodeUnmarked("Caf\xE9", Unmarked::kTag, true), "Caf\xC3\xA9");
    // Not a field: the cut makes the bytes invalid, so Latin-1.
    EXPECT_EQ(DecodeUnmarked("\x93\xFA\x82", Unmarked::kTag), "\xC2\x93\xC3\xBA\xC2\x82");
    unsetenv("LC_ALL");
}

TEST(Codec, Windows1252AgreesWithIconvWhereThePageIsDefined)
{
    for (int b = 0x20; b < 0x100; ++b) {
        const std::string byte(1, static_cast<char>(b));
        std::string viaIconv;
        if (FromCodePageStrict(byte, "CP1252", viaIconv)) {
            EXPECT_EQ(FromWindows1252(byte), viaIconv) << b;
        } else {
            EXPECT_EQ(FromWindows1252(byte), FromLatin1(byte)) << b;  // the undefined five
        }
    }
}

TEST(Codec, StrictConversionsRefuseWhatThePageLacks)
{
    std::string out;
    EXPECT_TRUE(ToCodePageStrict("\xE6\x97\xA5", "CP932", out));
    EXPECT_EQ(out, "\x93\xFA");
    EXPECT_FALSE(ToCodePageStrict("\xC3\xA9", "CP932", out)) << "no e acute in Shift-JIS";
    EXPECT_FALSE(ToCodePageStrict("\xE2\x82\xAC", "ISO-8859-1", out)) << "no euro sign in Latin-1";
    EXPECT_FALSE(ToCodePageStrict("\xFF", "ISO-8859-1", out)) << "not UTF-8";
    EXPECT_FALSE(FromCodePageStrict("\x93", "CP932", out)) << "a lead byte alone";
    EXPECT_FALSE(FromCodePageStrict("a", "NO-SUCH-PAGE", out));
    EXPECT_STREQ(MultibyteCodePageFor("ja_JP.UTF-8"), "CP932");
    EXPECT_STREQ(MultibyteCodePageFor("zh_HK"), "BIG5");
    EXPECT_EQ(MultibyteCodePageFor("ru_RU.UTF-8"), nullptr);
    EXPECT_EQ(MultibyteCodePageFor("en_US.UTF-8"), nullptr);
}

// Whatever the bytes, the rule gives UTF-8 (the records and the widgets take nothing else), and
// plain ASCII comes back as it went in.
TEST(Codec, UnmarkedTextAlwaysDecodesToUtf8)
{
    std::uint32_t seed = 12345;
    const auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (const char* locale : {"ja_JP.UTF-8", "zh_CN.UTF-8", "zh_TW.UTF-8", "ko_KR.UTF-8", "en_US.UTF-8"}) {
        setenv("LC_ALL", locale, 1);
        for (int i = 0; i < 3000; ++i) {
            std::string bytes(next() % 40, '\0');
            for (char& c : bytes)
                c = static_cast<char>(next() % 4 == 0 ? 0x20 + next() % 0x5F : 0x80 + next() % 0x80);
            for (Unmarked kind : {Unmarked::kTag, Unmarked::kTextFile}) {
                for (bool cut : {false, true}) {
                    const std::string text = DecodeUnmarked(bytes, kind, cut);
                    ASSERT_TRUE(IsUtf8(text)) << locale << " " << bytes;
                    if (!cut) {
                        EXPECT_GE(text.size(), bytes.size() / 2) << "nothing dropped";
                    }
                }
            }
        }
        EXPECT_EQ(DecodeUnmarked("plain ascii ~", Unmarked::kTag), "plain ascii ~");
    }
    unsetenv("LC_ALL");
}

// File names keep their bytes through text: valid UTF-8 is plain text, every other byte is kept
// as its own code unit and given back as the same byte, wherever it stands.
TEST(Codec, FileNamesKeepTheirBytes)
{
    struct Case {
        std::string bytes;
        std::u16string text;
        bool raw;
    };
    const Case cases[] = {
        {"", u"", false},
        {"Tone.mp3", u"Tone.mp3", false},
        {"Caf\xC3\xA9.mp3", u"Caf\u00E9.mp3", false},
        {"\xF0\x9F\x8E\xB5.mid", u"\U0001F3B5.mid", false},
        {"Caf\xE9.mp3", u"Caf\xDCE9.mp3", true},                        // Latin-1
        {"\x93\xFA\x96\x7B.mp3", u"\xDC93\xDCFA\xDC96{.mp3", true},     // Shift-JIS: 0x7B is "{"
        {"\xC3\xA9\xE9", u"\u00E9\xDCE9", true},                        // UTF-8 and Latin-1 mixed
        {"\xE6\x97", u"\xDCE6\xDC97", true},                            // a cut sequence
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80", true},                  // an encoded surrogate
        {"\xC0\xAF", u"\xDCC0\xDCAF", true},                            // an overlong slash
        {"\xFF/\x80", u"\xDCFF/\xDC80", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameFromBytes(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(NameToBytes(c.text), c.bytes) << c.bytes;
        EXPECT_EQ(NameHoldsRawBytes(c.text), c.raw) << c.bytes;
    }
    // Every byte after every lead byte round-trips.
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            const std::string bytes{'x', char(a), char(b), char(0x80), 'y'};
            ASSERT_EQ(NameToBytes(NameFromBytes(bytes)), bytes) << a << " " << b;
        }
    }
    // A lone surrogate that no name of bytes gives is written as U+FFFD.
    EXPECT_EQ(NameToBytes(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
}

// A name that is not UTF-8 reads through the locale's legacy code page; a UTF-8 name as it is.
TEST(Codec, NamesDisplayThroughTheCodePage)
{
    setenv("LC_ALL", "en_US.UTF-8", 1);
    EXPECT_EQ(NameForDisplay(NameFromBytes("Caf\xE9.mp3")), "Caf\xC3\xA9.mp3");
    EXPECT_EQ(NameForDisplay(u"Caf\u00E9.mp3"), "Caf\xC3\xA9.mp3");
    setenv("LC_ALL", "ja_JP.UTF-8", 1);
    EXPECT_EQ(NameForDisplay(NameFromBytes("\x93\xFA\x96\x7B.mid")), "\xE6\x97\xA5\xE6\x9C\xAC.mid");
    unsetenv("LC_ALL");
}
