// The byte layout of the WAVE header fields (Qt Core only, as the whole layer).
#include "WaveHeader.h"

#include "vspl/codec.h"

#include <string_view>

namespace vspl {

namespace {

// Bounds-checked little-endian reads over the header bytes. Each setter writes its field only when
// all of its bytes lie within size_, so a short buffer leaves the remaining fields at their
// defaults.
class Fields {
public:
    Fields(const char* data, std::size_t size) : data_(reinterpret_cast<const unsigned char*>(data)), size_(size) {}

    // Tests offset <= size_ first and then width <= size_ - offset, so no sum is formed that could
    // overflow.
    bool has(std::size_t offset, std::size_t width) const { return offset <= size_ && width <= size_ - offset; }

    std::uint32_t le(std::size_t offset, std::size_t width) const
    {
        std::uint32_t v = 0;
        // Walks from the highest byte down to the lowest: bytes 44 AC 00 00 give 0x0000AC44, which
        // is 44100.
        for (std::size_t i = width; i-- > 0;)
            v = (v << 8) | data_[offset + i];
        return v;
    }

    void text(QString& out, std::size_t offset, std::size_t width) const
    {
        if (has(offset, width))
            out = QString::fromStdString(codec::ToSystemText(
                std::string_view(reinterpret_cast<const char*>(data_) + offset, width)));
    }
    void i32(std::int32_t& out, std::size_t offset) const
    {
        if (has(offset, 4))
            out = static_cast<std::int32_t>(le(offset, 4));
    }
    void i16(std::int16_t& out, std::size_t offset) const
    {
        if (has(offset, 2))
            out = static_cast<std::int16_t>(le(offset, 2));
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

} // namespace

WaveInfo ParseWaveInfo(const char* data, std::size_t size)
{
    WaveInfo w;
    const Fields f(data, size);
    f.text(w.fileType, 0, 4);
    f.i32(w.fileSize, 4);
    f.text(w.formType, 8, 4);
    f.text(w.subChankName, 12, 4);
    f.i32(w.formatSize, 16);
    std::int16_t tag = 0;
    f.i16(tag, 20);
    // Checked again because the tag's starting 0 cannot tell a missing field from a real zero tag;
    // a short file leaves formatType empty rather than "0".
    if (f.has(20, 2))
        w.formatType = QString::number(tag);
    f.i16(w.channels, 22);
    f.i32(w.samplingRate, 24);
    f.i32(w.avgBytes, 28);
    f.i16(w.blockSize, 32);
    f.i16(w.sampleBits, 34);
    return w;
}

} // namespace vspl
