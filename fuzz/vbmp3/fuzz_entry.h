// One run of the MP3 engine over outside bytes: the fuzz target and the corpus replay test
// both call this.
#pragma once

#include <cstddef>
#include <cstdint>

// The bytes are split at the first "\n--lyrics--\n": before it the media file, after it a
// lyrics file. Both are written to a private folder and run through open, the tag and frame
// readers, the lyrics and a short play through the manual pump. Returns the final state (0).
int Vbmp3FuzzOne(const std::uint8_t* data, std::size_t size);
