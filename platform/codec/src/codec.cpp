#include "vspl/codec.h"

#include <array>
#include <cerrno>
#include <cstdlib>
#include <iconv.h>

namespace vspl::codec {

bool IsUtf8(std::string_view s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        int len;
        char32_t cp;
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n)
            return false;
        for (int k = 1; k < len; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static constexpr std::array<char32_t, 5> minimum{0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

const char* LegacyCodePageFor(std::string_view locale)
{
    auto starts = [&](std::string_view p) { return locale.substr(0, p.size()) == p; };
    auto lang = locale.substr(0, locale.find_first_of("_.@"));
    if (lang == "ja")
        return "CP932";
    if (lang == "ko")
        return "CP949";
    if (lang == "zh") {
        if (starts("zh_TW") || starts("zh_HK") || starts("zh_MO"))
            return "BIG5";
        return "GBK";
    }
    static constexpr std::array<std::string_view, 9> cyrillic{"ru", "uk", "be", "bg", "mk",
                                                              "sr", "kk", "ky", "tg"};
    for (auto c : cyrillic) {
        if (lang == c)
            return (lang == "sr" && locale.find("latin") != std::string_view::npos) ? "CP1250"
                                                                                 : "CP1251";
    }
    return "CP1252";
}

const char* LegacyCodePage()
{
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return LegacyCodePageFor(v);
    }
    return "CP1252";
}

std::string FromLegacy(std::string_view bytes, const char* codePage)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    iconv_t cd = iconv_open("UTF-8", codePage);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Unknown page: keep ASCII, mark the rest.
        for (char c : bytes)
            out += (static_cast<unsigned char>(c) < 0x80) ? std::string(1, c) : "\xEF\xBF\xBD";
        return out;
    }
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::array<char, 1024> buf;
    while (inLeft > 0) {
        char* o = buf.data();
        std::size_t oLeft = buf.size();
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf.data(), buf.size() - oLeft);
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ, or EINVAL for a sequence cut at the end: one replacement, skip a byte.
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

std::string ToSystemText(std::string_view bytes)
{
    if (IsUtf8(bytes))
        return std::string(bytes);
    return FromLegacy(bytes, LegacyCodePage());
}

std::size_t Utf8PrefixLength(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t cut = limit;
    // Step back over continuation bytes to the start of the sequence the cut falls in.
    std::size_t back = 0;
    while (cut > 0 && back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
        ++back;
    }
    if (back == 0)
        return limit;
    // text[cut] is the lead byte (or not UTF-8 at all): is the whole sequence inside the limit?
    const auto lead = static_cast<unsigned char>(text[cut]);
    std::size_t len = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0)
        return limit; // not a UTF-8 sequence: a plain byte cut
    return cut + len <= limit ? cut + len : cut;
}

} // namespace vspl::codec
