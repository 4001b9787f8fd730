#include "vspl/codec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <initializer_list>

namespace vspl::codec {

namespace {

// The well-formed UTF-8 sequence at s[i]: its length and code point; 0 when none starts there.
int Utf8SequenceAt(std::string_view s, std::size_t i, char32_t& cp)
{
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    int len;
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
        return 0;
    }
    if (i + len > s.size())
        return 0;
    for (int k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    static constexpr std::array<char32_t, 5> minimum{0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

constexpr char16_t kRawByteBase = 0xDC00; // a kept byte b (0x80..0xFF) is 0xDC00 + b

void AppendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace

bool IsUtf8(std::string_view s)
{
    char32_t cp;
    for (std::size_t i = 0; i < s.size();) {
        const int len = Utf8SequenceAt(s, i, cp);
        if (len == 0)
            return false;
        i += static_cast<std::size_t>(len);
    }
    return true;
}

std::u16string NameFromBytes(std::string_view bytes)
{
    std::u16string out;
    out.reserve(bytes.size());
    char32_t cp;
    for (std::size_t i = 0; i < bytes.size();) {
        const int len = Utf8SequenceAt(bytes, i, cp);
        if (len == 0) {
            out += static_cast<char16_t>(kRawByteBase + static_cast<unsigned char>(bytes[i]));
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += static_cast<std::size_t>(len);
    }
    return out;
}

std::string NameToBytes(std::u16string_view name)
{
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t u = name[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (name[i + 1] - 0xDC00));
            ++i;
        } else if (u >= kRawByteBase + 0x80 && u <= kRawByteBase + 0xFF) {
            out += static_cast<char>(u - kRawByteBase);
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD); // a lone surrogate no name of bytes gives
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

std::string NameForDisplay(std::u16string_view name)
{
    const std::string bytes = NameToBytes(name);
    return NameHoldsRawBytes(name) ? ToSystemText(bytes) : bytes;
}

bool NameHoldsRawBytes(std::u16string_view name)
{
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char16_t u = name[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF)
            ++i;
        else if (u >= kRawByteBase + 0x80 && u <= kRawByteBase + 0xFF)
            return true;
    }
    return false;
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

namespace {

// This process's locale name for text (LC_ALL, then LC_CTYPE, then LANG); empty when none is set.
std::string_view TextLocale()
{
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v)
            return v;
    }
    return {};
}

// `page` when it is one of `pages`, else null.
const char* OneOf(const char* page, std::initializer_list<const char*> pages)
{
    for (const char* p : pages) {
        if (std::strcmp(page, p) == 0)
            return p;
    }
    return nullptr;
}

} // namespace

const char* LegacyCodePage()
{
    return LegacyCodePageFor(TextLocale());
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

const char* MultibyteCodePageFor(std::string_view locale)
{
    return OneOf(LegacyCodePageFor(locale), {"CP932", "GBK", "BIG5", "CP949"});
}

const char* MultibyteCodePage()
{
    return MultibyteCodePageFor(TextLocale());
}

const char* RegionalCodePageFor(std::string_view locale)
{
    return OneOf(LegacyCodePageFor(locale), {"CP1251", "CP1250"});
}

const char* RegionalCodePage()
{
    return RegionalCodePageFor(TextLocale());
}

namespace {

bool HasNonAscii(std::string_view bytes)
{
    return std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// One conversion descriptor per thread and direction, kept while the page stays the same (the
// music list decodes many tags in a row, each on its reading thread).
class Converter {
public:
    Converter() = default;
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    ~Converter() { reset(); }
    iconv_t get(const char* to, const char* from)
    {
        if (cd_ == Invalid() || to_ != to || from_ != from) {
            reset();
            cd_ = iconv_open(to, from);
            to_ = to;
            from_ = from;
        } else {
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return cd_;
    }

private:
    static iconv_t Invalid() { return reinterpret_cast<iconv_t>(-1); }
    void reset()
    {
        if (cd_ != Invalid())
            iconv_close(cd_);
        cd_ = Invalid();
        to_.clear();
        from_.clear();
    }
    iconv_t cd_ = Invalid();
    std::string to_, from_;
};

// The whole of `bytes` converted, or false at the first sequence that does not convert exactly.
// With `allowCutEnd`, input that ends inside a character converts without it, when the text
// before it is not plain ASCII.
bool ConvertStrict(Converter& converter, const char* to, const char* from, std::string_view bytes,
                   std::string& out, bool allowCutEnd = false)
{
    out.clear();
    iconv_t cd = converter.get(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    std::array<char, 512> buf;
    while (inLeft > 0) {
        char* o = buf.data();
        std::size_t oLeft = buf.size();
        const std::size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
        out.append(buf.data(), buf.size() - oLeft);
        if (r == static_cast<std::size_t>(-1)) {
            if (errno == EINVAL && allowCutEnd && inLeft < 4)
                return HasNonAscii(bytes.substr(0, bytes.size() - inLeft));
            if (errno != E2BIG)
                return false;
        } else if (r != 0) {
            return false;  // converted, but not reversibly
        }
    }
    // A page with shift states ends in its initial state.
    char* o = buf.data();
    std::size_t oLeft = buf.size();
    if (iconv(cd, nullptr, nullptr, &o, &oLeft) == static_cast<std::size_t>(-1))
        return false;
    out.append(buf.data(), buf.size() - oLeft);
    return true;
}

void AppendCodePoint(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

} // namespace

bool FromCodePageStrict(std::string_view bytes, const char* codePage, std::string& out, bool allowCutEnd)
{
    thread_local Converter converter;
    return ConvertStrict(converter, "UTF-8", codePage, bytes, out, allowCutEnd);
}

bool ToCodePageStrict(std::string_view utf8, const char* codePage, std::string& out)
{
    thread_local Converter converter;
    return IsUtf8(utf8) && ConvertStrict(converter, codePage, "UTF-8", utf8, out);
}

std::string FromLatin1(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes)
        AppendCodePoint(out, static_cast<unsigned char>(c));
    return out;
}

std::string FromWindows1252(std::string_view bytes)
{
    // 0x80-0x9F; the rest of the page is ISO-8859-1.
    static constexpr std::array<char16_t, 32> high{
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        AppendCodePoint(out, b >= 0x80 && b < 0xA0 ? high[b - 0x80] : b);
    }
    return out;
}

namespace {

// The length of `bytes` without a UTF-8 sequence cut short at the end; the whole length when the
// last sequence is complete or the end is no UTF-8 lead byte and its continuations.
std::size_t WithoutCutUtf8End(std::string_view bytes)
{
    std::size_t at = bytes.size();
    for (int back = 0; back < 3 && at > 0; ++back) {
        const auto c = static_cast<unsigned char>(bytes[at - 1]);
        --at;
        if ((c & 0xC0) != 0x80) {
            const std::size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
            return length > bytes.size() - at ? at : bytes.size();
        }
    }
    return bytes.size();
}

// True when UTF-8 text holds a character of the Private Use Area (U+E000-U+F8FF): what a page's
// user-defined codes decode to (CP932's 0xF0-0xF9 leads, Big5's extensions). No text a tagger
// wrote in the page uses them, while Latin-1 names do hit them ("Bj\xF6rk": 0xF6 0x72).
bool HasPrivateUse(std::string_view utf8)
{
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if (lead == 0xEE || (lead == 0xEF && next >= 0x80 && next < 0xA4))
            return true;
    }
    return false;
}

} // namespace

std::string DecodeUnmarked(std::string_view bytes, Unmarked kind, bool mayEndCut)
{
    if (IsUtf8(bytes))
        return std::string(bytes);
    if (mayEndCut) {
        const std::string_view whole = bytes.substr(0, WithoutCutUtf8End(bytes));
        if (whole.size() < bytes.size() && HasNonAscii(whole) && IsUtf8(whole))
            return std::string(whole);
    }
    if (const char* page = MultibyteCodePage()) {
        std::string out;
        if (FromCodePageStrict(bytes, page, out, mayEndCut) && !HasPrivateUse(out))
            return out;
    } else if (const char* regional = RegionalCodePage()) {
        std::string out;
        if (FromCodePageStrict(bytes, regional, out))
            return out;
    }
    return kind == Unmarked::kTag ? FromLatin1(bytes) : FromWindows1252(bytes);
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
