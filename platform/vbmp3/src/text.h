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

// System text (UTF-8) in the locale's legacy code page; characters it lacks become '?'.
std::string ToLegacy(std::string_view utf8);

} // namespace vbmp3
