#include "text.h"

#include "vspl/codec.h"

#include <algorithm>
#include <cstring>

namespace vbmp3 {

void PutField(char* field, std::size_t size, std::string_view text)
{
    const std::size_t n = vspl::codec::Utf8PrefixLength(text, size);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, size - n);
}

std::string GetField(const char* field, std::size_t size)
{
    std::size_t n = 0;
    while (n < size && field[n] != '\0')
        ++n;
    while (n > 0 && field[n - 1] == ' ')
        --n;
    return std::string(field, n);
}

std::string ArgText(const char* text, std::size_t limit)
{
    if (!text)
        return {};
    return std::string(text, strnlen(text, limit));
}

std::string UnmarkedTagBytes(std::string_view utf8, std::size_t limit)
{
    namespace codec = vspl::codec;
    const std::string_view asUtf8 = utf8.substr(0, codec::Utf8PrefixLength(utf8, limit));
    if (std::all_of(asUtf8.begin(), asUtf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(asUtf8);  // plain ASCII
    const char* page = codec::MultibyteCodePage();
    if (!page)
        page = codec::RegionalCodePage();
    if (!page)
        page = "ISO-8859-1";
    std::string out, bytes;
    std::size_t used = 0;
    while (used < utf8.size()) {
        const auto c = static_cast<unsigned char>(utf8[used]);
        const std::size_t n = std::min<std::size_t>(c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4, utf8.size() - used);
        if (!codec::ToCodePageStrict(utf8.substr(used, n), page, bytes))
            return std::string(asUtf8);  // a character the page lacks
        if (out.size() + bytes.size() > limit)
            break;
        out += bytes;
        used += n;
    }
    // Bytes of the page that happen to be valid UTF-8 too would be read as UTF-8 (a field that
    // fills its width, as one whose last character may have been cut).
    if (codec::DecodeUnmarked(out, codec::Unmarked::kTag, out.size() == limit) != utf8.substr(0, used))
        return std::string(asUtf8);
    return out;
}

} // namespace vbmp3
