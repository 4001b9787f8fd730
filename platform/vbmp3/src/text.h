// The text rule of the engine's records, and text in the locale's legacy code page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vbmp3 {

// Fills a record's text field: left-aligned, cut at `size` bytes but never inside a UTF-8
// sequence, NUL bytes after the text when it is shorter.
void PutField(char* field, std::size_t size, std::string_view text);

// Reads a text field the program stored: up to the first NUL, trailing blanks dropped.
std::string GetField(const char* field, std::size_t size);

// Text from a C string argument, bounded (a path or a record field is never longer).
std::string ArgText(const char* text, std::size_t limit = 4096);

// System text (UTF-8) as the bytes of a tag field without an encoding of its own (ID3v1), at
// most `limit` bytes, never cut inside a character, read back as the same text (LegacyText): in
// the locale's multibyte code page (Japanese, Chinese, Korean) or else ISO-8859-1 when that holds
// every character; otherwise in UTF-8, which the reader takes first, rather than losing them.
std::string UnmarkedTagBytes(std::string_view utf8, std::size_t limit);

} // namespace vbmp3
