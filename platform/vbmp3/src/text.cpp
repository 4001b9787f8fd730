#include "text.h"

#include "vspl/codec.h"

#include <cerrno>
#include <cstring>
#include <iconv.h>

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

std::string ToLegacy(std::string_view utf8)
{
    const char* page = vspl::codec::LegacyCodePage();
    iconv_t cd = iconv_open(page, "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return std::string(utf8);
    std::string out;
    char buf[256];
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    while (inLeft > 0) {
        char* o = buf;
        std::size_t oLeft = sizeof buf;
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<std::size_t>(o - buf));
        if (r == static_cast<std::size_t>(-1) && errno != E2BIG) {
            // A character the page lacks, or broken input: one '?' for the whole sequence.
            out.push_back('?');
            std::size_t skip = 1;
            while (skip < inLeft && (static_cast<unsigned char>(in[skip]) & 0xC0) == 0x80)
                ++skip;
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace vbmp3
