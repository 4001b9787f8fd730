// The records exchanged with the MP3 engine library, kept in the form the library sees (the byte
// layouts of vbmp3.h), and the text rule of their text fields.
#pragma once

#include "vbmp3.h"

#include <QString>
#include <cstddef>

namespace vspl {

// Stores text into a text field of N bytes: system text (UTF-8), left-aligned, cut to N bytes
// (never inside a UTF-8 sequence) and padded with blanks up to N. No NUL is written.
void StoreText(char* field, std::size_t size, const QString& text);
template <std::size_t N> void StoreText(char (&field)[N], const QString& text)
{
    StoreText(field, N, text);
}

// Reads a text field back: the bytes before the first NUL, the whole field when it holds none.
QString ReadText(const char* field, std::size_t size);
template <std::size_t N> QString ReadText(const char (&field)[N]) { return ReadText(field, N); }

} // namespace vspl
