// Text as the player sees it: bytes, with UTF-8 as the system code page.
//
// Bytes that are not valid UTF-8 (help, WAVE and MIDI texts) are decoded with the legacy code page
// of the user's locale, as a Windows machine of that locale would have read them; tags and lyrics
// files have a stricter rule of their own (DecodeUnmarked). One module does this for the whole
// program. Qt-free.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vspl::codec {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool IsUtf8(std::string_view bytes);

// The iconv name of the legacy code page for a locale name such as "ja_JP.UTF-8":
// Japanese CP932, Simplified Chinese GBK, Traditional Chinese BIG5, Korean CP949,
// Cyrillic locales CP1251, everything else CP1252.
const char* LegacyCodePageFor(std::string_view localeName);
// The same for this process's locale (LC_ALL, then LC_CTYPE, then LANG).
const char* LegacyCodePage();

// Decodes bytes of the given legacy code page into UTF-8. A byte sequence the page does not
// define becomes U+FFFD; decoding always goes on to the end.
std::string FromLegacy(std::string_view bytes, const char* codePage);

// Bytes to system text: valid UTF-8 stays as it is, anything else is decoded from the locale's
// legacy code page.
std::string ToSystemText(std::string_view bytes);

// The locale's legacy code page when it is a multibyte page (CP932, GBK, BIG5, CP949), else null.
const char* MultibyteCodePageFor(std::string_view localeName);
const char* MultibyteCodePage();
// The locale's legacy code page when it is a single-byte page other than Windows-1252 (CP1251 for
// Cyrillic locales, CP1250 for Serbian in Latin script), else null: tags and lyrics written on
// such a system are in that page far more often than in Latin-1.
const char* RegionalCodePageFor(std::string_view localeName);
const char* RegionalCodePage();

// Decodes bytes of a code page into UTF-8 when every byte sequence is defined in the page; false
// (and `out` of no use) otherwise. A character cut short at the end fails too, unless
// `allowCutEnd` is set and the text before it is not plain ASCII: then it is left out.
bool FromCodePageStrict(std::string_view bytes, const char* codePage, std::string& out,
                        bool allowCutEnd = false);
// Encodes UTF-8 into a code page when the page holds every character; false otherwise.
bool ToCodePageStrict(std::string_view utf8, const char* codePage, std::string& out);

// ISO-8859-1 into UTF-8: every byte is the code point of the same number.
std::string FromLatin1(std::string_view bytes);
// Windows-1252 into UTF-8; the five bytes the page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// become the code points of the same number, as web browsers decode them.
std::string FromWindows1252(std::string_view bytes);

// Text whose encoding nobody recorded: ID3v1 fields and ID3v2 texts marked ISO-8859-1 (kTag), and
// lyrics files without a byte order mark (kTextFile). Bytes that are valid UTF-8 are UTF-8 (taggers
// often write UTF-8 into frames marked Latin-1); otherwise, under a locale whose legacy code page
// is a multibyte page, that page when the bytes are valid in it (its user-defined codes, which
// decode to private-use characters, do not count); otherwise, under a locale of a regional
// single-byte page (Cyrillic), that page when it defines every byte; otherwise ISO-8859-1 for a
// tag (what the ID3 standard says) and Windows-1252 for a text file. Plain ASCII is returned as it is.
// `mayEndCut`: the bytes fill a fixed-width field (ID3v1) whose writer may have cut the last
// character short; such a character is left out when the text before it is not plain ASCII
// (UTF-8 or the multibyte page), rather than taking the whole field for Latin-1.
enum class Unmarked { kTag, kTextFile };
std::string DecodeUnmarked(std::string_view bytes, Unmarked kind, bool mayEndCut = false);

// File names are bytes, and a name written on a system of another code page is not UTF-8
// ("Caf\xE9.mp3" in Latin-1). In text, a name keeps every byte that does not begin a valid UTF-8
// sequence as the code unit 0xDC00 + byte: a lone low surrogate, which text decoded from valid
// UTF-8 never holds, so NameToBytes gives back exactly the bytes NameFromBytes was given.
// Everything else is plain UTF-16.
std::u16string NameFromBytes(std::string_view bytes);
std::string NameToBytes(std::u16string_view name);
// True when the name holds a byte kept that way (it came from bytes that are not UTF-8).
bool NameHoldsRawBytes(std::u16string_view name);
// The name as the user reads it, in UTF-8: a name holding such bytes is its bytes through
// ToSystemText (the locale's legacy code page); any other name as it is.
std::string NameForDisplay(std::u16string_view name);

// The length of the longest prefix of `text` of at most `limit` bytes that does not end inside
// a UTF-8 sequence.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);

} // namespace vspl::codec
