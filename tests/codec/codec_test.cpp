#include "vspl/codec.h"

#include <gtest/gtest.h>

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
