// The WAVE header fields from any bytes, and from every truncation of them: a field the bytes
// hold whole has the value of the full header, any other field stays empty or zero.
#include "readers/WaveHeader.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using vspl::WaveInfo;
    const char* bytes = reinterpret_cast<const char*>(data);
    const WaveInfo full = vspl::ParseWaveInfo(bytes, size);
    for (std::size_t n = 0; n <= std::min(size, vspl::kWaveHeaderBytes + 2); ++n) {
        // A heap copy of exactly n bytes: a read past them is a read past an allocation.
        const std::vector<char> exact(bytes, bytes + n);
        const WaveInfo cut = vspl::ParseWaveInfo(exact.data(), exact.size());
        const auto same = [n](std::size_t end, const auto& got, const auto& whole, const auto& empty) {
            if (!(n >= end ? got == whole : got == empty))
                std::abort();
        };
        same(4, cut.fileType, full.fileType, QString());
        same(8, cut.fileSize, full.fileSize, 0);
        same(12, cut.formType, full.formType, QString());
        same(16, cut.subChankName, full.subChankName, QString());
        same(20, cut.formatSize, full.formatSize, 0);
        same(22, cut.formatType, full.formatType, QString());
        same(24, cut.channels, full.channels, std::int16_t{0});
        same(28, cut.samplingRate, full.samplingRate, 0);
        same(32, cut.avgBytes, full.avgBytes, 0);
        same(34, cut.blockSize, full.blockSize, std::int16_t{0});
        same(36, cut.sampleBits, full.sampleBits, std::int16_t{0});
    }
    // The format tag is always the decimal text of a signed 16-bit number.
    if (size >= 22) {
        bool ok = false;
        const int tag = full.formatType.toInt(&ok);
        if (!ok || tag < -32768 || tag > 32767)
            std::abort();
    }
    return 0;
}
