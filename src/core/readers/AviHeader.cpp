/*
 * Gives an AVI file's name without its folder and its frame size: ReadAviHeader reads at most the
 * first 72 bytes, and ParseAviFrameSize takes two little-endian 32-bit values from bytes 64 and 68
 * without checking any signature.
 */
#include "AviHeader.h"

#include "readers/FileHead.h"
#include "text/TextHelpers.h"

namespace vspl {

namespace {
std::int32_t Le32(const unsigned char* p)
{
    // Built from unsigned bytes, so host byte order plays no part: bytes 80 02 00 00 give 640.
    return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                     std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}
} // namespace

void ParseAviFrameSize(const char* data, std::size_t size, std::int32_t& width, std::int32_t& height)
{
    width = height = 0;
    if (size < kAviHeaderBytes)
        return;
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    width = Le32(p + 64);
    height = Le32(p + 68);
}

AviInfo ReadAviHeader(const QString& path)
{
    AviInfo info;
    info.fileName = DisplayName(FileNameOf(path));
    const FileHead file = ReadFileHead(path, kAviHeaderBytes);
    ParseAviFrameSize(file.bytes.constData(), static_cast<std::size_t>(file.bytes.size()),
                      info.frameWidth, info.frameHeight);
    return info;
}

} // namespace vspl
