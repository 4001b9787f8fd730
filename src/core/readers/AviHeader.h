// The frame size of an AVI file, read straight from where the usual layout keeps it: the main
// AVI header's width at byte 64 and height at byte 68.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace vspl {

struct AviInfo {
    QString fileName;              // the file's name without its folder
    std::int32_t frameHeight = 0;  // little-endian at byte 68
    std::int32_t frameWidth = 0;   // little-endian at byte 64

    bool operator==(const AviInfo&) const = default;
};

inline constexpr std::size_t kAviHeaderBytes = 72;

// Width and height from the first `size` bytes of a file; both 0 when the file is shorter than
// 72 bytes. No signature is checked.
void ParseAviFrameSize(const char* data, std::size_t size, std::int32_t& width, std::int32_t& height);

// The record for the file at `path`. A file that cannot be read, or is shorter than 72 bytes,
// gives a frame size of 0 x 0.
AviInfo ReadAviHeader(const QString& path);

} // namespace vspl
