// The AVI frame size from any bytes and every truncation of them: 0 x 0 below 72 bytes, the
// little-endian values at 64 and 68 from there on.
#include "readers/AviHeader.h"

#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    for (std::size_t n = 0; n <= size && n <= vspl::kAviHeaderBytes + 8; ++n) {
        const std::vector<char> cut(data, data + n);
        std::int32_t width = -1, height = -1;
        vspl::ParseAviFrameSize(cut.data(), cut.size(), width, height);
        if (n < vspl::kAviHeaderBytes) {
            if (width != 0 || height != 0)
                std::abort();
            continue;
        }
        std::uint32_t w = 0, h = 0;
        for (int i = 3; i >= 0; --i) {
            w = w << 8 | data[64 + i];
            h = h << 8 | data[68 + i];
        }
        if (width != static_cast<std::int32_t>(w) || height != static_cast<std::int32_t>(h))
            std::abort();
    }
    return 0;
}
