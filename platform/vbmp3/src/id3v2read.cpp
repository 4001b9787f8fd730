#include "id3v2read.h"

#include "vspl/codec.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cwctype>
#include <utility>
#include <vector>
#include <zlib.h>

// Texts are kept as UTF-8, except that a UTF-16 surrogate without its partner is kept as the
// three bytes that encode it. That keeps them one-to-one with TagLib's UTF-16 strings (so
// joining, comparing and numbers come out the same) while no such text survives the final
// conversion, where TagLib gives an empty string for the whole of a text holding one.

namespace vbmp3 {

using u32 = std::uint32_t;

u32 ReadBigEndian(std::string_view b)
{
    u32 v = 0;
    for (char c : b)
        v = v << 8 | static_cast<unsigned char>(c);
    return v;
}

u32 ReadSynchSafe(std::string_view b)
{
    if (b.size() > 4)
        b = b.substr(0, 4);
    u32 sum = 0;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const auto c = static_cast<unsigned char>(b[i]);
        if (c & 0x80)
            return ReadBigEndian(b);
        sum |= static_cast<u32>(c & 0x7F) << ((b.size() - 1 - i) * 7);
    }
    return sum;
}

namespace {

bool IdChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool ValidFrameId(std::string_view id)
{
    return id.size() == 4 && IdChar(id[0]) && IdChar(id[1]) && IdChar(id[2]) && IdChar(id[3]);
}

// Unsynchronisation undone: every 0xFF 0x00 becomes 0xFF.
std::string Resynch(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    for (std::size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        if (in[i] == '\xFF' && i + 1 < in.size() && in[i + 1] == '\0')
            ++i;
    }
    return out;
}

// zlib data inflated up to its end, or as far as it goes, but never past `limit` bytes: a field
// needs a few KB at most, while a small frame may claim gigabytes. Nothing on an error.
std::string Inflate(std::string_view in, std::size_t limit)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), UINT_MAX));
    std::string out;
    constexpr uInt kChunk = 1024;
    do {
        const std::size_t at = out.size();
        out.resize(at + kChunk);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
        z.avail_out = kChunk;
        const int r = inflate(&z, Z_NO_FLUSH);
        if (r == Z_STREAM_ERROR || r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_MEM_ERROR) {
            if (r != Z_STREAM_ERROR)
                inflateEnd(&z);
            return {};
        }
        out.resize(out.size() - z.avail_out);
    } while (z.avail_out == 0 && out.size() < limit);
    inflateEnd(&z);
    if (out.size() > limit)
        out.resize(limit);
    return out;
}

void AppendCodePoint(std::string& s, u32 cp)
{
    if (cp < 0x80) {
        s.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        s.push_back(static_cast<char>(0xC0 | cp >> 6));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        s.push_back(static_cast<char>(0xE0 | cp >> 12));
        s.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        s.push_back(static_cast<char>(0xF0 | cp >> 18));
        s.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// UTF-16 code units (big- or little-endian) up to the first NUL unit; an odd last byte is lost.
std::string FromUtf16(std::string_view b, bool bigEndian)
{
    std::string s;
    const std::size_t units = b.size() / 2;
    s.reserve(units);
    const auto unit = [&](std::size_t i) -> u32 {
        const auto hi = static_cast<unsigned char>(b[2 * i + (bigEndian ? 0 : 1)]);
        const auto lo = static_cast<unsigned char>(b[2 * i + (bigEndian ? 1 : 0)]);
        return static_cast<u32>(hi << 8 | lo);
    };
    for (std::size_t i = 0; i < units; ++i) {
        const u32 u = unit(i);
        if (u == 0)
            break;
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
            const u32 next = unit(i + 1);
            if (next >= 0xDC00 && next < 0xE000) {
                AppendCodePoint(s, 0x10000 + ((u - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendCodePoint(s, u);
    }
    return s;
}

// UTF-8 bytes as TagLib takes them: nothing at all when they are not valid, else up to a NUL.
std::string FromUtf8(std::string_view b)
{
    if (!vspl::codec::IsUtf8(b))
        return {};
    return std::string(b.substr(0, b.find('\0')));
}

// The text encodings of ID3v2 as TagLib reads the byte: 0 Latin-1 (here LegacyText: UTF-8 or
// the locale's multibyte page when the bytes are valid in it), 1 UTF-16 with a byte order mark,
// 2 UTF-16BE, 3 UTF-8, 4 UTF-16LE; any other value is read as UTF-16BE.
std::string Decode(std::string_view b, int encoding)
{
    switch (encoding) {
    case 0:
        return FromUtf8(LegacyText(b));
    case 3:
        return FromUtf8(b);
    case 1:
        if (b.size() < 2)
            return {};
        if (b[0] == '\xFF' && b[1] == '\xFE')
            return FromUtf16(b.substr(2), false);
        if (b[0] == '\xFE' && b[1] == '\xFF')
            return FromUtf16(b.substr(2), true);
        return {};
    case 4:
        return FromUtf16(b, false);
    default:
        return FromUtf16(b, true);
    }
}

bool SingleByteEncoding(int encoding) { return encoding == 0 || encoding == 3; }

// TagLib's delimiter search: from `from` in steps of `align`, for one NUL, or two for the UTF-16
// encodings 1, 2 and 4 (any other encoding searches one NUL in steps of two).
std::size_t FindDelimiter(std::string_view v, std::size_t from, std::size_t align, std::size_t width)
{
    for (std::size_t i = from; i + width <= v.size(); i += align)
        if (v[i] == '\0' && (width == 1 || v[i + 1] == '\0'))
            return i;
    return std::string_view::npos;
}

std::size_t DelimiterWidth(int encoding) { return encoding == 1 || encoding == 2 || encoding == 4 ? 2 : 1; }

// A text frame's values (the strings between NUL delimiters, trailing NULs dropped, empty ones
// skipped). A UTF-16 value without a byte order mark takes the first value's mark.
template <class F>
void TextValues(std::string_view data, F&& value)
{
    if (data.size() < 2)
        return;
    const int encoding = static_cast<signed char>(data[0]);
    const std::size_t align = SingleByteEncoding(encoding) ? 1 : 2;
    const std::size_t width = DelimiterWidth(encoding);
    std::size_t length = data.size() - 1;
    while (length > 0 && data[length] == '\0')
        --length;
    while (length % align != 0)
        ++length;
    const std::string_view v = data.substr(1, length);

    std::size_t start = 0;
    bool first = true;
    char firstBom[2] = {0, 0};
    const auto take = [&](std::string_view piece) {
        const bool isFirst = first;
        first = false;
        if (piece.empty())
            return;
        if (encoding != 1) {
            value(Decode(piece, encoding));
            return;
        }
        const bool hasBom = piece.size() >= 2 && ((piece[0] == '\xFF' && piece[1] == '\xFE') ||
                                                  (piece[0] == '\xFE' && piece[1] == '\xFF'));
        if (isFirst) {
            if (hasBom) {
                firstBom[0] = piece[0];
                firstBom[1] = piece[1];
            }
            value(Decode(piece, 1));
        } else if (!hasBom && firstBom[0] != 0) {
            value(FromUtf16(piece, firstBom[0] == '\xFE'));
        } else {
            value(Decode(piece, 1));
        }
    };
    for (;;) {
        const std::size_t at = FindDelimiter(v, start, align, width);
        if (at == std::string_view::npos)
            break;
        take(v.substr(start, at - start));
        start = at + width;
    }
    if (start < v.size())
        take(v.substr(start));
}

// The 2.2 frame names of the fields read here, as TagLib renames them.
std::string_view Rename22(std::string_view id)
{
    static constexpr std::array<std::array<std::string_view, 2>, 7> kNames{{
        {"TT2", "TIT2"}, {"TP1", "TPE1"}, {"TAL", "TALB"}, {"TYE", "TDRC"},
        {"TRD", "TDRC"}, {"TCO", "TCON"}, {"COM", "COMM"},
    }};
    for (const auto& n : kNames)
        if (id == n[0])
            return n[1];
    return id;
}

enum Field { kTitle, kArtist, kAlbum, kYear, kGenre, kComment, kOther };

Field FieldOf(std::string_view id)
{
    if (id.size() != 4)
        return kOther;
    if (id == "TIT2")
        return kTitle;
    if (id == "TPE1")
        return kArtist;
    if (id == "TALB")
        return kAlbum;
    if (id == "TDRC")
        return kYear;
    if (id == "TCON")
        return kGenre;
    if (id == "COMM")
        return kComment;
    return kOther;
}

std::string Joined(std::string_view data)
{
    std::string s;
    bool any = false;
    TextValues(data, [&](std::string&& v) {
        if (any)
            s += ' ';
        s += v;
        any = true;
    });
    return s;
}

// TCON: "(nn)" and "(nn)text" values split into a number and a text (the number dropped when
// the text is its name); then numbers become ID3v1 names and repeated names are dropped.
std::string Genre(std::string_view data)
{
    std::vector<std::string> genres;
    const auto add = [&](std::string&& g) {
        if (std::find(genres.begin(), genres.end(), g) == genres.end())
            genres.push_back(std::move(g));
    };
    const auto resolve = [&](std::string&& s) {
        if (s.empty())
            return;
        bool ok = false;
        const int number = TextToInt(s, &ok);
        if (ok && number >= 0 && number <= 255)
            add(std::string(GenreNameOf(number)));
        else
            add(std::move(s));
    };
    TextValues(data, [&](std::string&& s) {
        // "(12)", "(12)Name", "(4)(5)", "(RX)", "(CR)": each code in parentheses, then the rest.
        while (!s.empty() && s[0] == '(') {
            const auto end = s.find(')', 1);
            if (end == std::string::npos)
                break;
            std::string code = s.substr(1, end - 1);
            s.erase(0, end + 1);
            bool ok = false;
            const int number = TextToInt(code, &ok);
            if ((ok && number >= 0 && number <= 255 && GenreNameOf(number) != s) || code == "RX" || code == "CR")
                resolve(std::move(code));
        }
        resolve(std::move(s));
    });
    std::string out;
    for (std::size_t i = 0; i < genres.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += genres[i];
    }
    return out;
}

// What TagLib's to8Bit(true) gives for a kept text: nothing when it holds a lone surrogate.
std::string Final(std::string s)
{
    for (std::size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '\xED' && static_cast<unsigned char>(s[i + 1]) >= 0xA0)
            return {};
    return s;
}

// The first four UTF-16 units of a text as a number.
unsigned YearOf(const std::string& text)
{
    std::size_t units = 0, i = 0;
    while (i < text.size() && units < 4) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units += len == 4 ? 2 : 1;
        if (units > 4)
            break;  // TagLib keeps the lead half of the pair, which is no digit
        i += len;
    }
    return static_cast<unsigned>(TextToInt(std::string_view(text).substr(0, i)));
}

// A compressed frame is inflated this far and no further.
constexpr std::size_t kInflateLimit = 16 * 1024;

class Walker {
public:
    Walker(const Id3v2Header& h, Id3v2Source& src, Id3v2Places* places) : h_(h), src_(src), places_(places) {}

    void run(TagFields& out)
    {
        const std::size_t n = src_.size();
        u32 pos = 0;
        u32 length = static_cast<u32>(n);
        if (h_.extended && h_.major == 4) {
            // 2.4: a synchsafe size that counts itself. The frames run to the end of the tag
            // (TagLib 1.13 stopped this many bytes early and lost a small last frame).
            const u32 ext = ReadSynchSafe(src_.get(0, 4));
            if (ext <= n)
                pos += ext;
        } else if (h_.extended && h_.major == 3) {
            // 2.3: a plain size that does not count its own four bytes (TagLib 1.13 read it as
            // 2.4 does and found no frame at all).
            const u32 ext = ReadBigEndian(src_.get(0, 4));
            if (ext <= n && ext + 4 <= n)
                pos += ext + 4;
        } else if (h_.extended) {
            const u32 ext = ReadSynchSafe(src_.get(0, 4));
            if (ext <= n) {
                pos += ext;
                length -= ext;
            }
        }
        // The tag's size leaves out a 2.4 footer: the frames run to its end (TagLib 1.13 stopped
        // ten bytes early there too).
        if (h_.footer && h_.major != 4 && length >= 10)
            length -= 10;
        const u32 headerSize = h_.major < 3 ? 6 : 10;
        while (pos < static_cast<u32>(length - headerSize)) {
            const std::string_view first = src_.get(pos, 1);
            if (first.empty() || first[0] == '\0')
                break;  // padding
            u32 size = 0;
            if (!frame(pos, size))
                break;  // TagLib stops at the first frame it cannot read
            pos += size + headerSize;
            if (done())
                break;
        }
        out.title = Final(std::move(text_[kTitle]));
        out.artist = Final(std::move(text_[kArtist]));
        out.album = Final(std::move(text_[kAlbum]));
        out.genre = Final(std::move(text_[kGenre]));
        out.year = year_;
        out.comment = Final(commentFound_ ? std::move(comment_) : std::move(text_[kComment]));
    }

private:
    bool done() const
    {
        return seen_[kTitle] && seen_[kArtist] && seen_[kAlbum] && seen_[kYear] && seen_[kGenre] && commentFound_;
    }

    // One frame at `pos`: false when TagLib would stop reading the tag there; else its size.
    bool frame(u32 pos, u32& frameSize)
    {
        const std::size_t rest = src_.size() - pos;
        const unsigned v = h_.major;
        const u32 headerSize = v < 3 ? 6 : 10;
        char head[10] = {};
        {
            const std::string_view hv = src_.get(pos, headerSize);
            std::copy(hv.begin(), hv.end(), head);
        }
        std::size_t idLength = v < 3 ? 3 : 4;
        if (rest < headerSize)
            return false;  // no size: TagLib takes it as 0
        u32 size = 0;
        bool compressed = false, encrypted = false, unsynchronised = false, lengthIndicator = false;
        if (v < 3) {
            size = ReadBigEndian(std::string_view(head + 3, 3));
        } else if (v == 3) {
            size = ReadBigEndian(std::string_view(head + 4, 4));
            compressed = head[9] & 0x80;
            encrypted = head[9] & 0x40;
        } else {
            size = ReadSynchSafe(std::string_view(head + 4, 4));
            if (size > 127) {
                // Some writers put plain sizes in 2.4 frames: believe the plain size when the
                // synchsafe one does not lead to a frame name and the plain one does.
                const auto peek = [&](u32 at) {
                    return at <= rest ? src_.get(pos + std::size_t{at}, 4) : std::string_view();
                };
                if (!ValidFrameId(peek(size + 10))) {
                    const u32 plain = ReadBigEndian(std::string_view(head + 4, 4));
                    if (ValidFrameId(peek(plain + 10)))
                        size = plain;
                }
            }
            compressed = head[9] & 0x08;
            encrypted = head[9] & 0x04;
            unsynchronised = head[9] & 0x02;
            lengthIndicator = head[9] & 0x01;
        }
        if (size <= (lengthIndicator ? 4u : 0u) || size > rest)
            return false;

        char id[5] = {head[0], head[1], head[2], v < 3 ? '\0' : head[3], '\0'};
        std::string_view name(id, idLength);
        if (v == 3 && id[3] == '\0') {
            // iTunes writes 2.2 frame names into 2.3 tags.
            idLength = 3;
            name = std::string_view(id, 3);
            for (std::size_t i = 0; i < 3; ++i)
                if (!IdChar(id[i]))
                    return false;
            name = Rename22(name);
        } else {
            for (std::size_t i = 0; i < idLength; ++i)
                if (!IdChar(id[i]))
                    return false;
        }
        frameSize = size;

        bool unknown = encrypted;
        if (!unknown) {
            if (v == 2)
                name = Rename22(name);
            else if (v == 3 && name == "TYER")
                name = "TDRC";
            else if (v >= 4 && name == "TRDC")
                name = "TDRC";
        }
        const Field field = FieldOf(name);
        if (field == kOther)
            return true;
        if (field == kComment ? commentFound_ : seen_[field])
            return true;

        if (unknown) {
            // An encrypted frame holds its place as an empty text.
            if (!seen_[field]) {
                seen_[field] = true;
                place(field, pos);
                text_[field].clear();
            }
            return true;
        }

        std::string body = fieldData(pos, size, compressed, unsynchronised, lengthIndicator);
        const std::string_view data(body);
        if (field == kComment) {
            std::string description, text;
            if (data.size() >= 5) {
                const int encoding = static_cast<signed char>(data[0]);
                const std::size_t align = SingleByteEncoding(encoding) ? 1 : 2;
                const std::string_view v4 = data.substr(4);
                const std::size_t width = DelimiterWidth(encoding);
                const std::size_t at = FindDelimiter(v4, 0, align, width);
                if (at != std::string_view::npos && at + width < v4.size()) {
                    description = Decode(v4.substr(0, at), encoding);
                    text = Decode(v4.substr(at + width), encoding);
                }
            }
            if (!seen_[kComment]) {
                seen_[kComment] = true;
                text_[kComment] = text;
            }
            if (description.empty()) {
                commentFound_ = true;
                place(kComment, pos);
                comment_ = std::move(text);
            }
            return true;
        }
        seen_[field] = true;
        place(field, pos);
        if (field == kGenre) {
            text_[kGenre] = Genre(data);
        } else if (field == kYear) {
            year_ = YearOf(Joined(data));
        } else {
            text_[field] = Joined(data);
        }
        return true;
    }

    // The frame's content after its header: the data length indicator skipped, unsynchronisation
    // undone, compression inflated. Like TagLib, the length comes from the indicator when there
    // is one, and an inflate is fed the rest of the tag.
    std::string fieldData(u32 pos, u32 size, bool compressed, bool unsynchronised, bool lengthIndicator)
    {
        const u32 headerSize = h_.major < 3 ? 6 : 10;
        std::string own;
        bool local = false;
        if (h_.major > 3 && (h_.unsync || unsynchronised)) {
            own = Resynch(src_.get(pos + std::size_t{headerSize}, size));
            local = true;
        }
        // Bytes of the frame from `at` (counted from the frame's start), `length` at most.
        const auto bytes = [&](std::size_t at, std::size_t length) -> std::string_view {
            if (local) {
                const std::string_view o(own);
                return at < headerSize || at - headerSize > o.size() ? std::string_view()
                                                                       : o.substr(at - headerSize, length);
            }
            return src_.get(pos + at, length);
        };
        const std::size_t total = local ? headerSize + own.size() : src_.size() - pos;
        std::size_t offset = headerSize;
        std::size_t length = size;
        if (compressed || lengthIndicator) {
            length = ReadSynchSafe(bytes(headerSize, 4));
            offset += 4;
        }
        if (compressed) {
            if (total <= offset)
                return {};
            return Inflate(bytes(offset, total - offset), kInflateLimit);
        }
        if (offset > total)
            return {};
        return std::string(bytes(offset, length));
    }

    void place(Field field, u32 pos)
    {
        if (places_)
            places_->at[field] = pos;
    }

    const Id3v2Header& h_;
    Id3v2Source& src_;
    Id3v2Places* places_;
    bool seen_[6] = {};
    std::string text_[6];
    unsigned year_ = 0;
    bool commentFound_ = false;
    std::string comment_;
};

} // namespace

bool ParseId3v2Header(std::string_view b, Id3v2Header& h)
{
    if (b.size() < 10)
        return false;
    for (std::size_t i = 6; i < 10; ++i)
        if (static_cast<unsigned char>(b[i]) >= 0x80)
            return false;
    h.major = static_cast<unsigned char>(b[3]);
    const auto flags = static_cast<unsigned char>(b[5]);
    h.unsync = flags & 0x80;
    h.extended = flags & 0x40;
    h.footer = flags & 0x10;
    h.size = ReadSynchSafe(b.substr(6, 4));
    return h.size != 0;
}

void ReadId3v2(const Id3v2Header& header, Id3v2Source& body, TagFields& out, Id3v2Places* places)
{
    out = TagFields{};
    if (places)
        *places = Id3v2Places{};
    if (header.unsync && header.major <= 3) {
        // The whole tag is unsynchronised: undone before anything is read.
        const std::string all = Resynch(body.get(0, body.size()));
        Id3v2Memory memory(all);
        Walker(header, memory, places).run(out);
        return;
    }
    Walker(header, body, places).run(out);
}

std::string Id3v2Resynch(std::string_view bytes) { return Resynch(bytes); }

std::string LegacyText(std::string_view bytes, bool mayEndCut)
{
    return vspl::codec::DecodeUnmarked(bytes.substr(0, bytes.find('\0')), vspl::codec::Unmarked::kTag, mayEndCut);
}

int TextToInt(std::string_view s, bool* ok)
{
    // Decode one code point (the text is UTF-8, or keeps lone surrogates as three bytes).
    std::size_t i = 0;
    const auto next = [&](std::size_t at, std::size_t* len) -> u32 {
        const auto c = static_cast<unsigned char>(s[at]);
        if (c < 0x80) {
            *len = 1;
            return c;
        }
        const std::size_t n = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        u32 cp = c & (n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < n && at + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[at + k]) & 0x3F);
        *len = n;
        return cp;
    };
    std::size_t len = 0;
    while (i < s.size() && std::iswspace(static_cast<wint_t>(next(i, &len))))
        i += len;
    bool negative = false;
    std::size_t j = i;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) {
        negative = s[j] == '-';
        ++j;
    }
    const std::size_t digitsStart = j;
    unsigned long long magnitude = 0;
    bool overflow = false;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') {
        if (magnitude > (static_cast<unsigned long long>(LONG_MAX) + 1) / 10)
            overflow = true;
        else
            magnitude = magnitude * 10 + static_cast<unsigned>(s[j] - '0');
        ++j;
    }
    long value = 0;
    if (j == digitsStart) {
        j = 0;  // nothing converted: the end is the start
    } else {
        const unsigned long long limit = negative ? static_cast<unsigned long long>(LONG_MAX) + 1 : LONG_MAX;
        if (overflow || magnitude > limit) {
            overflow = true;
            value = negative ? LONG_MIN : LONG_MAX;
        } else {
            value = negative ? static_cast<long>(0 - magnitude) : static_cast<long>(magnitude);
        }
    }
    if (ok)
        *ok = !overflow && j > 0 && j == s.size() && value > INT_MIN && value < INT_MAX;
    return static_cast<int>(value);
}

namespace {

// The ID3v1 genres: the 80 of the standard, Winamp's additions up to 191, in the spelling tag
// readers use today (TagLib 1.13's list, name for name).
constexpr std::array<std::string_view, kGenreCount> kGenres{
    "Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    "New Age", "Oldies", "Other", "Pop", "R&B", "Rap", "Reggae", "Rock", "Techno", "Industrial",
    "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack", "Euro-Techno", "Ambient", "Trip-Hop",
    "Vocal", "Jazz-Funk", "Fusion", "Trance", "Classical", "Instrumental", "Acid", "House", "Game",
    "Sound Clip", "Gospel", "Noise", "Alternative Rock", "Bass", "Soul", "Punk", "Space", "Meditative",
    "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic", "Darkwave", "Techno-Industrial",
    "Electronic", "Pop-Folk", "Eurodance", "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American", "Cabaret", "New Wave",
    "Psychedelic", "Rave", "Showtunes", "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz",
    "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock", "Folk", "Folk Rock", "National Folk",
    "Swing", "Fast Fusion", "Bebop", "Latin", "Revival", "Celtic", "Bluegrass", "Avant-garde",
    "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock", "Slow Rock", "Big Band",
    "Chorus", "Easy Listening", "Acoustic", "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove", "Satire", "Slow Jam", "Club", "Tango",
    "Samba", "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle", "Duet", "Punk Rock",
    "Drum Solo", "A Cappella", "Euro-House", "Dancehall", "Goa", "Drum & Bass", "Club-House",
    "Hardcore Techno", "Terror", "Indie", "Britpop", "Worldbeat", "Polsk Punk", "Beat",
    "Christian Gangsta Rap", "Heavy Metal", "Black Metal", "Crossover", "Contemporary Christian",
    "Christian Rock", "Merengue", "Salsa", "Thrash Metal", "Anime", "Jpop", "Synthpop", "Abstract",
    "Art Rock", "Baroque", "Bhangra", "Big Beat", "Breakbeat", "Chillout", "Downtempo", "Dub", "EBM",
    "Eclectic", "Electro", "Electroclash", "Emo", "Experimental", "Garage", "Global", "IDM",
    "Illbient", "Industro-Goth", "Jam Band", "Krautrock", "Leftfield", "Lounge", "Math Rock",
    "New Romantic", "Nu-Breakz", "Post-Punk", "Post-Rock", "Psytrance", "Shoegaze", "Space Rock",
    "Trop Rock", "World Music", "Neoclassical", "Audiobook", "Audio Theatre", "Neue Deutsche Welle",
    "Podcast", "Indie Rock", "G-Funk", "Dubstep", "Garage Rock", "Psybient"};

// Earlier spellings of some of them, still written by older taggers.
constexpr std::pair<std::string_view, int> kOldGenreNames[] = {
    {"Jazz+Funk", 29}, {"Folk/Rock", 81}, {"Bebob", 85}, {"Avantgarde", 90},
    {"Dance Hall", 125}, {"Hardcore", 129}, {"BritPop", 132}, {"Negerpunk", 133}};

} // namespace

const std::string& GenreNameOf(int index)
{
    static const std::array<std::string, 256> names = [] {
        std::array<std::string, 256> a;
        for (std::size_t i = 0; i < kGenres.size(); ++i)
            a[i] = kGenres[i];
        return a;
    }();
    return names[static_cast<std::size_t>(index >= 0 && index < 256 ? index : 255)];
}

int GenreIndexOf(std::string_view name)
{
    for (std::size_t i = 0; i < kGenres.size(); ++i) {
        if (kGenres[i] == name)
            return static_cast<int>(i);
    }
    for (const auto& [old, index] : kOldGenreNames) {
        if (old == name)
            return index;
    }
    return 255;
}

} // namespace vbmp3

// Lyrics frames. Unlike the text fields above, these are read as ID3v2 defines them; no tag
// library reads them for us to agree with.
namespace vbmp3 {
namespace {

constexpr std::size_t kLyricsFrameLimit = 4 << 20;  // more than any song's lyrics
constexpr std::size_t kPictureFrameLimit = 32 << 20; // a cover picture, however large

// A lyrics text in one of the four encodings; a UTF-16 text without a byte order mark takes the
// order of the frame's last mark.
std::string LyricText(std::string_view b, int encoding, bool& bigEndian)
{
    if (encoding == 1) {
        if (b.size() >= 2 && b[0] == '\xFF' && b[1] == '\xFE') {
            bigEndian = false;
            b.remove_prefix(2);
        } else if (b.size() >= 2 && b[0] == '\xFE' && b[1] == '\xFF') {
            bigEndian = true;
            b.remove_prefix(2);
        }
        return Final(FromUtf16(b, bigEndian));
    }
    if (encoding == 0)
        return FromUtf8(LegacyText(b));
    if (encoding == 3)
        return FromUtf8(b);
    return Final(FromUtf16(b, encoding != 4));
}

void ReadSynced(std::string_view d, Id3v2Lyrics& out)
{
    if (d.size() < 6)
        return;
    const int encoding = static_cast<unsigned char>(d[0]);
    const int format = static_cast<unsigned char>(d[4]);
    const int content = static_cast<unsigned char>(d[5]);
    if (encoding > 3 || (format != 1 && format != 2) || (content != 0 && content != 1))
        return;
    const std::size_t align = SingleByteEncoding(encoding) ? 1 : 2;
    const std::size_t width = DelimiterWidth(encoding);
    std::size_t at = FindDelimiter(d, 6, align, width);
    if (at == std::string_view::npos)
        return;
    at += width;  // past the content descriptor
    bool bigEndian = false;
    std::vector<Id3v2Lyrics::Entry> entries;
    while (at < d.size()) {
        const std::size_t end = FindDelimiter(d, at, align, width);
        if (end == std::string_view::npos || end + width + 4 > d.size())
            break;
        Id3v2Lyrics::Entry e;
        e.text = LyricText(d.substr(at, end - at), encoding, bigEndian);
        e.time = ReadBigEndian(d.substr(end + width, 4));
        entries.push_back(std::move(e));
        at = end + width + 4;
    }
    if (entries.empty())
        return;
    out.synced = true;
    out.frames = format == 1;
    out.entries = std::move(entries);
}

void ReadUnsynced(std::string_view d, Id3v2Lyrics& out)
{
    if (d.size() < 5)
        return;
    const int encoding = static_cast<unsigned char>(d[0]);
    if (encoding > 3)
        return;
    const std::size_t width = DelimiterWidth(encoding);
    const std::size_t at = FindDelimiter(d, 4, SingleByteEncoding(encoding) ? 1 : 2, width);
    if (at == std::string_view::npos)
        return;
    bool bigEndian = false;
    std::string text = LyricText(d.substr(at + width), encoding, bigEndian);
    if (text.empty())
        return;
    out.unsynced = true;
    out.text = std::move(text);
}

// A frame's content after its header: grouping, encryption and length bytes skipped,
// unsynchronisation undone, compression inflated; empty for an encrypted frame.
std::string FrameContent(const Id3v2Header& h, std::string data, unsigned char flags)
{
    std::size_t skip = 0;
    bool compressed = false;
    if (h.major == 3) {
        compressed = flags & 0x80;
        if (flags & 0x40)
            return {};
        skip = (compressed ? 4 : 0) + ((flags & 0x20) ? 1 : 0);
    } else if (h.major >= 4) {
        if (flags & 0x04)
            return {};
        compressed = flags & 0x08;
        if (h.unsync || (flags & 0x02))
            data = Resynch(data);
        skip = ((flags & 0x40) ? 1 : 0) + ((flags & 0x01) ? 4 : 0);
    }
    if (skip > data.size())
        return {};
    data.erase(0, skip);
    return compressed ? Inflate(data, kLyricsFrameLimit) : data;
}

// Walks a tag body's frames (after an extended header), up to the padding or a frame that runs
// past the body: `frame(id, flags, offset, size)` for each, with the offset of its content;
// it returns false to stop the walk.
template <class F>
void WalkFrames(const Id3v2Header& h, Id3v2Source& src, F&& frame)
{
    const std::size_t n = src.size();
    std::size_t pos = 0;
    if (h.extended) {
        const std::string_view e = src.get(0, 4);
        const std::size_t ext = h.major == 3 ? std::size_t{ReadBigEndian(e)} + 4 : ReadSynchSafe(e);
        if (ext > n)
            return;
        pos = ext;
    }
    const std::size_t headerSize = h.major < 3 ? 6 : 10;
    while (pos + headerSize <= n) {
        const std::string head(src.get(pos, headerSize));
        if (head.size() < headerSize || head[0] == '\0')
            break;  // padding
        const std::string_view hv(head);
        std::string_view id = hv.substr(0, h.major < 3 ? 3 : 4);
        std::size_t size = 0;
        unsigned char flags = 0;
        if (h.major < 3) {
            size = ReadBigEndian(hv.substr(3, 3));
        } else {
            size = h.major == 3 ? ReadBigEndian(hv.substr(4, 4)) : ReadSynchSafe(hv.substr(4, 4));
            flags = static_cast<unsigned char>(head[9]);
        }
        if (size > n - pos - headerSize)
            break;
        if (!frame(id, flags, pos + headerSize, size))
            break;
        pos += headerSize + size;
    }
}

// Reads a tag's body with `read(body)`, a 2.2 or 2.3 tag's unsynchronisation undone first.
template <class F>
void ReadBody(const Id3v2Header& header, Id3v2Source& body, F&& read)
{
    if (header.unsync && header.major <= 3) {
        const std::string all = Resynch(body.get(0, body.size()));
        Id3v2Memory memory(all);
        read(memory);
        return;
    }
    read(body);
}

void LyricsFrames(const Id3v2Header& h, Id3v2Source& src, Id3v2Lyrics& out)
{
    WalkFrames(h, src, [&](std::string_view id, unsigned char flags, std::size_t at, std::size_t size) {
        const bool synced = id == "SYLT" || id == "SLT";
        const bool unsynced = id == "USLT" || id == "ULT";
        if (((synced && !out.synced) || (unsynced && !out.unsynced)) && size <= kLyricsFrameLimit) {
            const std::string data = FrameContent(h, std::string(src.get(at, size)), flags);
            if (synced)
                ReadSynced(data, out);
            else
                ReadUnsynced(data, out);
        }
        return !(out.synced && out.unsynced);
    });
}

// The number a track frame's text begins with ("7/12" is 7); 0 when it begins with none.
int LeadingNumber(std::string_view d)
{
    if (d.size() < 2)
        return 0;
    const int encoding = static_cast<unsigned char>(d[0]);
    std::string_view text = d.substr(1);
    std::string digits;
    if (encoding == 1 || encoding == 2) {
        // UTF-16: a byte order mark (else big-endian), then the code units; only plain digits
        // and blanks matter here.
        bool little = false;
        if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFF && static_cast<unsigned char>(text[1]) == 0xFE) {
            little = true;
            text.remove_prefix(2);
        } else if (text.size() >= 2 && static_cast<unsigned char>(text[0]) == 0xFE &&
                   static_cast<unsigned char>(text[1]) == 0xFF) {
            text.remove_prefix(2);
        }
        for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
            const unsigned char lo = static_cast<unsigned char>(text[little ? i : i + 1]);
            const unsigned char hi = static_cast<unsigned char>(text[little ? i + 1 : i]);
            if (lo == 0 && hi == 0)
                break;
            digits += hi == 0 ? static_cast<char>(lo) : '?';
        }
    } else {
        digits = std::string(text.substr(0, text.find('\0')));
    }
    std::size_t at = digits.find_first_not_of(" \t");
    int n = 0;
    for (; at < digits.size() && digits[at] >= '0' && digits[at] <= '9' && n < 100000; ++at)
        n = n * 10 + (digits[at] - '0');
    return n;
}

// A picture frame's picture: APIC (encoding, MIME type, picture type, description, data) or
// ID3v2.2's PIC (encoding, a three-letter format, picture type, description, data).
bool ReadPicture(std::string_view d, bool v22, int& type, std::string& picture)
{
    if (d.size() < 2)
        return false;
    const int encoding = static_cast<unsigned char>(d[0]);
    if (encoding > 3)
        return false;
    std::size_t at = 1;
    if (v22) {
        at += 3;
    } else {
        const std::size_t mimeEnd = d.find('\0', at);
        if (mimeEnd == std::string_view::npos)
            return false;
        at = mimeEnd + 1;
    }
    if (at >= d.size())
        return false;
    type = static_cast<unsigned char>(d[at]);
    ++at;
    const std::size_t width = DelimiterWidth(encoding);
    const std::size_t end = FindDelimiter(d, at, width, width);
    if (end == std::string_view::npos)
        return false;
    picture = std::string(d.substr(end + width));
    return !picture.empty();
}

void ExtrasFrames(const Id3v2Header& h, Id3v2Source& src, Id3v2Extras& out)
{
    int bestType = -1;
    WalkFrames(h, src, [&](std::string_view id, unsigned char flags, std::size_t at, std::size_t size) {
        const bool track = (id == "TRCK" || id == "TRK") && out.trackNumber == 0;
        const bool picture = (id == "APIC" || id == "PIC") && bestType != 3;
        // A compressed frame is passed over: neither a number nor a picture is worth inflating.
        const bool compressed = (h.major == 3 && (flags & 0x80)) || (h.major >= 4 && (flags & 0x08));
        if ((track || picture) && !compressed && size <= kPictureFrameLimit) {
            const std::string data = FrameContent(h, std::string(src.get(at, size)), flags);
            if (track) {
                out.trackNumber = LeadingNumber(data);
            } else {
                int type = 0;
                std::string bytes;
                // The front cover wins; otherwise the first picture.
                if (ReadPicture(data, h.major < 3, type, bytes) && (bestType < 0 || type == 3)) {
                    bestType = type;
                    out.picture = std::move(bytes);
                }
            }
        }
        return true;
    });
}

} // namespace

void ReadId3v2Extras(const Id3v2Header& header, Id3v2Source& body, Id3v2Extras& out)
{
    out = Id3v2Extras{};
    ReadBody(header, body, [&](Id3v2Source& src) { ExtrasFrames(header, src, out); });
}

void ReadId3v2Lyrics(const Id3v2Header& header, Id3v2Source& body, Id3v2Lyrics& out)
{
    out = Id3v2Lyrics{};
    ReadBody(header, body, [&](Id3v2Source& src) { LyricsFrames(header, src, out); });
}

} // namespace vbmp3
