#include "id3v2write.h"

#include "id3v2read.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <zlib.h>

namespace vbmp3 {
namespace {

using u32 = std::uint32_t;

bool SynchSafeBytes(std::string_view b)
{
    for (char c : b)
        if (static_cast<unsigned char>(c) & 0x80)
            return false;
    return true;
}

std::string Be(u32 v, int n)
{
    std::string b;
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<char>(v >> (8 * i)));
    return b;
}

std::string Synch(std::uint64_t v, int n)
{
    std::string b;
    for (int i = n - 1; i >= 0; --i)
        b.push_back(static_cast<char>(v >> (7 * i) & 0x7F));
    return b;
}

bool IdChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Unsynchronisation applied: a 0x00 after every 0xFF that precedes 0x00, a byte 0xE0 or above, or
// the end.
std::string Unsynchronised(std::string_view in)
{
    std::string out;
    out.reserve(in.size() + in.size() / 64);
    for (std::size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        if (in[i] == '\xFF' && (i + 1 == in.size() || in[i + 1] == '\0' || (static_cast<unsigned char>(in[i + 1]) & 0xE0) == 0xE0))
            out.push_back('\0');
    }
    return out;
}

constexpr const char* kIds22[] = {"TT2", "TP1", "TAL", "TYE", "TCO", "COM"};
constexpr const char* kIds23[] = {"TIT2", "TPE1", "TALB", "TYER", "TCON", "COMM"};
constexpr const char* kIds24[] = {"TIT2", "TPE1", "TALB", "TDRC", "TCON", "COMM"};

// The field a frame gives as the reader names them (2.2 names, iTunes' 2.2 names in 2.3 tags,
// the year's several names); -1 for the others.
int FieldOfFrame(unsigned major, std::string_view id)
{
    if (major == 3 && id.size() == 4 && id[3] == '\0')
        return FieldOfFrame(2, id.substr(0, 3));
    if (major == 2) {
        if (id == "TRD")
            return TagEdit::kYear;
        for (int f = 0; f < TagEdit::kFields; ++f)
            if (id == kIds22[f])
                return f;
        return -1;
    }
    if (id == "TYER" || id == "TDRC" || (major == 4 && id == "TRDC"))
        return TagEdit::kYear;
    for (int f = 0; f < TagEdit::kFields; ++f)
        if (f != TagEdit::kYear && id == kIds23[f])
            return f;
    return -1;
}

bool Ascii(std::string_view s)
{
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// UTF-8 to UTF-16LE with a byte order mark.
std::string Utf16WithBom(std::string_view s)
{
    std::string out = "\xFF\xFE";
    const auto unit = [&](u32 u) {
        out.push_back(static_cast<char>(u & 0xFF));
        out.push_back(static_cast<char>(u >> 8));
    };
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        u32 cp = c & (n == 1 ? 0x7F : n == 2 ? 0x1F : n == 3 ? 0x0F : 0x07);
        for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            unit(0xD800 | cp >> 10);
            unit(0xDC00 | (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

// The content of a new text or comment frame. Plain ASCII is written as ISO-8859-1 (every
// program reads it alike); other text as UTF-16 with a byte order mark in 2.2 and 2.3 (the
// only Unicode those versions know) and as UTF-8 in 2.4.
std::string TextContent(unsigned major, std::string_view text, const std::string* commentLanguage)
{
    const int encoding = Ascii(text) ? 0 : major < 4 ? 1 : 3;
    std::string out(1, static_cast<char>(encoding));
    if (commentLanguage)
        out += *commentLanguage;  // then an empty description
    if (encoding == 1) {
        if (commentLanguage)
            out += std::string("\xFF\xFE\0\0", 4);
        out += Utf16WithBom(text);
    } else {
        if (commentLanguage)
            out.push_back('\0');
        out += text;
    }
    return out;
}

struct Frame {
    std::string bytes;  // header and content, as in the tag
    long at = -1;       // where it started in the body (-1: a new frame)
    std::string id;
};

} // namespace

const char* const* Id3v2FieldIds(unsigned major) { return major == 2 ? kIds22 : major == 3 ? kIds23 : kIds24; }

std::size_t Id3v2Rebuilt::minimumSize() const
{
    return 10 + extended_.size() + frames_.size() + (footer_ ? 10 : 0);
}

bool Id3v2Rebuilt::render(std::size_t size, std::string& out) const
{
    const std::size_t minimum = minimumSize();
    if (size < minimum || (footer_ && size != minimum) || size - 10 - (footer_ ? 10 : 0) >= (1u << 28))
        return false;
    const std::size_t padding = size - minimum;
    const std::size_t bodySize = size - 10 - (footer_ ? 10 : 0);
    std::string ext = extended_;
    if (major_ == 3 && !ext.empty()) {
        // The padding size, and the CRC of the frames when the header carries one.
        ext.replace(6, 4, Be(static_cast<u32>(padding), 4));
        if (ext.size() == 14 && (static_cast<unsigned char>(ext[4]) & 0x80)) {
            const uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(frames_.data()),
                                    static_cast<uInt>(frames_.size()));
            ext.replace(10, 4, Be(static_cast<u32>(crc), 4));
        }
    } else if (major_ == 4 && !ext.empty()) {
        const auto flags = static_cast<unsigned char>(ext[5]);
        if (flags & 0x20) {
            // The CRC of frames and padding, 35 bits in five synchsafe bytes.
            const std::size_t at = 6 + ((flags & 0x40) ? 1 : 0) + 1;
            uLong crc = crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(frames_.data()),
                              static_cast<uInt>(frames_.size()));
            const std::string zeros(padding, '\0');
            crc = crc32(crc, reinterpret_cast<const Bytef*>(zeros.data()), static_cast<uInt>(zeros.size()));
            ext.replace(at, 5, Synch(crc, 5));
        }
    }
    const std::string sizeBytes = Synch(bodySize, 4);
    std::string head = "ID3";
    head.push_back(static_cast<char>(major_));
    head.push_back('\0');
    head.push_back(static_cast<char>(flags_));
    head += sizeBytes;
    out.clear();
    out.reserve(size);
    out += head;
    out += ext;
    out += frames_;
    out.append(padding, '\0');
    if (footer_)
        out += "3DI" + head.substr(3);
    return out.size() == size;
}

bool RebuildId3v2(std::string_view tag, const TagEdit& edit, Id3v2Rebuilt& out)
{
    Id3v2Header h;
    if (tag.size() < 10 || tag.substr(0, 3) != "ID3" || !ParseId3v2Header(tag.substr(0, 10), h))
        return false;
    const unsigned v = h.major;
    if (v < 2 || v > 4)
        return false;
    auto flags = static_cast<unsigned char>(tag[5]);
    if (v == 2 && (flags & 0x40))
        return false;  // a compressed 2.2 tag: no scheme was ever defined
    const bool footer = v == 4 && h.footer;
    if (std::size_t{10} + h.size + (footer ? 10 : 0) > tag.size())
        return false;
    std::string body(tag.substr(10, h.size));
    Id3v2Header readAs = h;
    if (h.unsync && v <= 3) {
        // Written back without the tag-wide unsynchronisation: the frames keep their real bytes.
        body = Id3v2Resynch(body);
        flags &= 0x7F;
        readAs.unsync = false;
    }
    const bool unsyncFrames = v == 4 && h.unsync;

    // The extended header, kept; its size as each version defines it.
    std::size_t start = 0;
    if (h.extended && v == 3) {
        if (body.size() < 4)
            return false;
        const u32 size = ReadBigEndian(std::string_view(body).substr(0, 4));
        if ((size != 6 && size != 10) || 4 + size > body.size())
            return false;
        start = 4 + size;
    } else if (h.extended && v == 4) {
        if (body.size() < 6 || !SynchSafeBytes(std::string_view(body).substr(0, 4)))
            return false;
        const u32 size = ReadSynchSafe(std::string_view(body).substr(0, 4));
        if (size < 6 || size > body.size() || body[4] != '\x01')
            return false;
        const auto extFlags = static_cast<unsigned char>(body[5]);
        std::size_t at = 6;
        if (extFlags & 0x40) {
            if (at >= size || body[at] != '\0')
                return false;
            at += 1;
        }
        if (extFlags & 0x20) {
            if (at + 6 > size || body[at] != '\x05')
                return false;
            at += 6;
        }
        if (extFlags & 0x10) {
            if (at + 2 > size || body[at] != '\x01')
                return false;
            at += 2;
        }
        if (at != size)
            return false;
        start = size;
    }

    // What the reader takes each field from.
    Id3v2Memory memory(body);
    TagFields fields;
    Id3v2Places places;
    ReadId3v2(readAs, memory, fields, &places);

    // The frames, split as the reader walks them.
    const std::size_t headerSize = v == 2 ? 6 : 10;
    std::vector<Frame> frames;
    std::size_t pos = start;
    while (pos + headerSize < body.size() && body[pos] != '\0') {
        const std::string_view head = std::string_view(body).substr(pos, headerSize);
        const std::size_t idLength = v == 2 ? 3 : (v == 3 && head[3] == '\0') ? 3 : 4;
        bool valid = true;
        for (std::size_t i = 0; i < idLength; ++i)
            valid = valid && IdChar(head[i]);
        if (!valid)
            break;
        const std::size_t rest = body.size() - pos - headerSize;
        u32 size = 0;
        if (v == 2) {
            size = ReadBigEndian(head.substr(3, 3));
        } else if (v == 3) {
            size = ReadBigEndian(head.substr(4, 4));
        } else {
            // As the reader does: a plain size where the synchsafe one leads nowhere and the
            // plain one leads to a frame.
            size = ReadSynchSafe(head.substr(4, 4));
            if (size > 127) {
                const auto validAt = [&](std::size_t n) {
                    const std::size_t at = pos + 10 + n;
                    if (at + 4 > body.size())
                        return false;
                    for (std::size_t i = 0; i < 4; ++i)
                        if (!IdChar(body[at + i]))
                            return false;
                    return true;
                };
                if (!validAt(size)) {
                    const u32 plain = ReadBigEndian(head.substr(4, 4));
                    if (validAt(plain))
                        size = plain;
                }
            }
        }
        if (size == 0 || size > rest)
            break;
        Frame f;
        f.bytes = body.substr(pos, headerSize + size);
        f.at = static_cast<long>(pos);
        f.id = std::string(head.substr(0, v == 2 ? 3 : 4));
        frames.push_back(std::move(f));
        pos += headerSize + size;
    }
    // Bytes after the last frame that are not padding stay, after the frames.
    std::string after = body.substr(std::min(pos, body.size()));
    while (!after.empty() && after.back() == '\0')
        after.pop_back();

    const char* const* ids = Id3v2FieldIds(v);
    std::vector<Frame> added;
    for (int f = 0; f < TagEdit::kFields; ++f) {
        if (!edit.changed[f])
            continue;
        const long place = places.at[f];
        auto target = frames.end();
        if (place >= 0) {
            target = std::find_if(frames.begin(), frames.end(), [&](const Frame& fr) { return fr.at == place; });
            if (target == frames.end())
                return false;  // the reader saw a frame the split did not: no safe change
        }
        const std::string& text = edit.text[f];
        const bool comment = f == TagEdit::kComment;
        if (text.empty() && !comment) {
            // Removed, with any later frame of the same field that would then show instead.
            if (place >= 0) {
                frames.erase(std::remove_if(frames.begin(), frames.end(),
                                            [&](const Frame& fr) {
                                                return fr.at == place || (fr.at > place && FieldOfFrame(v, fr.id) == f);
                                            }),
                             frames.end());
            }
            continue;
        }
        std::string language = "eng";
        if (comment && target != frames.end()) {
            // The language of the comment replaced, when its content is plain.
            const std::string_view content = std::string_view(target->bytes).substr(headerSize);
            const bool plain = v < 3 || (target->bytes[9] & (v == 3 ? 0xE0 : 0x0F)) == 0;
            if (plain && !unsyncFrames && content.size() >= 4)
                language = std::string(content.substr(1, 3));
        }
        std::string content = TextContent(v, text, comment ? &language : nullptr);
        unsigned frameFlags = 0;
        if (unsyncFrames) {
            const std::string u = Unsynchronised(content);
            if (u != content) {
                content = u;
                frameFlags = 0x0002;
            }
        }
        if (v == 4 && content.size() >= (1u << 28))
            return false;
        Frame fr;
        fr.id = ids[f];
        fr.bytes = fr.id;
        if (v == 2) {
            if (content.size() >= (1u << 24))
                return false;
            fr.bytes += Be(static_cast<u32>(content.size()), 3);
        } else {
            fr.bytes += v == 4 ? Synch(content.size(), 4) : Be(static_cast<u32>(content.size()), 4);
            fr.bytes += Be(frameFlags, 2);
        }
        fr.bytes += content;
        if (target != frames.end()) {
            fr.at = target->at;
            *target = std::move(fr);
        } else {
            added.push_back(std::move(fr));
        }
    }

    out = Id3v2Rebuilt();
    out.major_ = v;
    out.flags_ = flags;
    out.footer_ = footer;
    out.extended_ = body.substr(0, start);
    for (const Frame& fr : frames)
        out.frames_ += fr.bytes;
    for (const Frame& fr : added)
        out.frames_ += fr.bytes;
    out.frames_ += after;
    return true;
}

} // namespace vbmp3
