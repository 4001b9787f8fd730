// libFuzzer target for the MP3 engine's readers of outside bytes (frames, tags, lyrics).
#include "fuzz_entry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vbmp3FuzzOne(data, size);
    return 0;
}
