// Reading a tag through TagLib's MPEG::File: the reference for our own reader (tests, bench).
#pragma once

#include "tags.h"

namespace vbmp3 {

// What ReadTags gives, read the way TagLib reads it (with our text handlers).
TagText ReadTagsWithTagLib(const std::string& path);

} // namespace vbmp3
