// Text as the player sees it: bytes, with UTF-8 as the system code page.
//
// Bytes that are not valid UTF-8 (ID3v1 tags, old lyrics, help and MIDI texts) are decoded with
// the legacy code page of the user's locale, as a Windows machine of that locale would have read
// them. One module does this for the whole program. Qt-free.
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

// The length of the longest prefix of `text` of at most `limit` bytes that does not end inside
// a UTF-8 sequence.
std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit);

} // namespace vspl::codec
