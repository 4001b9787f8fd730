// The leading header fields of a RIFF WAVE file, each taken from its fixed offset (the chunks
// are not walked).
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace vspl {

struct WaveInfo {
    QString fileType;              // 0, 4 bytes: "RIFF"
    std::int32_t fileSize = 0;     // 4: RIFF chunk size
    QString formType;              // 8, 4 bytes: "WAVE"
    QString subChankName;          // 12, 4 bytes: "fmt "
    std::int32_t formatSize = 0;   // 16
    QString formatType;            // 20, 2 bytes: the signed format tag in decimal ("1", "-2")
    std::int16_t channels = 0;     // 22
    std::int32_t samplingRate = 0; // 24
    std::int32_t avgBytes = 0;     // 28
    std::int16_t blockSize = 0;    // 32
    std::int16_t sampleBits = 0;   // 34

    bool operator==(const WaveInfo&) const = default;
};

// How many leading bytes the reader looks at.
inline constexpr std::size_t kWaveHeaderBytes = 36;

// The record from the first `size` bytes of a file: a field that does not lie wholly within them
// stays empty or zero.
WaveInfo ParseWaveInfo(const char* data, std::size_t size);

} // namespace vspl
