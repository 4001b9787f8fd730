// Reading a tag through TagLib's MPEG::File: the reference for our own reader (tests, bench).
#pragma once

#include "tags.h"

namespace vbmp3 {

// Our text handlers for TagLib's ID3v1 fields and ID3v2 Latin-1 texts (the locale's code page),
// installed once.
void InstallTagLibTextHandlers();
// What ReadTags gives, read the way TagLib reads it (with our text handlers).
TagText ReadTagsWithTagLib(const std::string& path);

} // namespace vbmp3
