// Reading the text of an ID3v2 tag (2.2, 2.3, 2.4) straight from its bytes: title, artist, album,
// comment, genre and year, with the results TagLib 1.13's ID3v2::Tag gives for them, quirks
// included, at a fraction of its cost, except where TagLib 1.13 loses data: both forms of the
// extended header are read as ID3v2.3 and 2.4 define them, and a compressed frame is inflated
// only as far as a field needs (16 KB). Only the frames these fields come from are decoded; every
// other frame is passed over by its size. Reentrant: no state outside the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vbmp3 {

struct Id3v2Header {
    unsigned major = 0;
    bool unsync = false;
    bool extended = false;
    bool footer = false;
    std::uint32_t size = 0;  // the bytes after the 10-byte header (footer not counted)
};

// A big-endian number of up to 4 bytes.
std::uint32_t ReadBigEndian(std::string_view bytes);
// A "synchsafe" number of up to 4 bytes, 7 bits a byte; read as a plain number when a byte has
// its top bit set (a writer that ignored the rule).
std::uint32_t ReadSynchSafe(std::string_view bytes);

// The 10 bytes at the start of a tag. False when TagLib would keep no tag: fewer than 10 bytes,
// a size byte of 0x80 or more, or a size of 0. ("ID3" is the caller's check.)
bool ParseId3v2Header(std::string_view bytes, Id3v2Header& header);

// The text fields of one tag (ID3v2 or ID3v1) as TagLib's title(), artist(), album(), comment(),
// genre() give them, in UTF-8 (a text TagLib cannot convert to UTF-8 is empty), and year().
struct TagFields {
    std::string title, artist, album, comment, genre;
    unsigned year = 0;
};

// Where the tag's bytes (after the header) come from.
class Id3v2Source {
public:
    virtual ~Id3v2Source() = default;
    virtual std::size_t size() const = 0;
    // The bytes [offset, offset + length), cut at size(). Valid until the next call.
    virtual std::string_view get(std::size_t offset, std::size_t length) = 0;
};

class Id3v2Memory final : public Id3v2Source {
public:
    explicit Id3v2Memory(std::string_view bytes) : bytes_(bytes) {}
    std::size_t size() const override { return bytes_.size(); }
    std::string_view get(std::size_t offset, std::size_t length) override
    {
        return offset >= bytes_.size() ? std::string_view() : bytes_.substr(offset, length);
    }

private:
    std::string_view bytes_;
};

// Where the frames the six fields were read from start, counted from the start of the tag's body
// (after undoing a 2.2/2.3 tag's unsynchronisation); -1 where no frame gave the field. The
// comment's place is the frame without a description that comment() reads, -1 when the comment
// came from a described frame or from none.
struct Id3v2Places {
    enum { kTitle, kArtist, kAlbum, kYear, kGenre, kComment };
    long at[6] = {-1, -1, -1, -1, -1, -1};
};

void ReadId3v2(const Id3v2Header& header, Id3v2Source& body, TagFields& out, Id3v2Places* places = nullptr);

// Unsynchronisation undone: every 0xFF 0x00 becomes 0xFF.
std::string Id3v2Resynch(std::string_view bytes);

// Legacy bytes (an ID3v1 field, an ID3v2 text marked Latin-1) as system text: cut at the first
// NUL; UTF-8 when valid, else the locale's multibyte code page (Japanese, Chinese, Korean) when
// valid in it, else Latin-1. `mayEndCut`: an ID3v1 field that fills its width, whose last
// character its writer may have cut short (left out then).
std::string LegacyText(std::string_view bytes, bool mayEndCut = false);

// TagLib's String::toInt: wcstol over the text (leading white space, a sign, decimal digits).
// `ok` as TagLib sets it: digits up to the end, no overflow, within int.
int TextToInt(std::string_view utf8, bool* ok = nullptr);

// The ID3v1 genres by number, 0 to kGenreCount - 1.
constexpr int kGenreCount = 192;
// The ID3v1 genre name of a number in UTF-8; empty past the list.
const std::string& GenreNameOf(int index);
// The number of a genre name (exact, or one of a few older spellings); 255 when it has none.
int GenreIndexOf(std::string_view name);

} // namespace vbmp3

namespace vbmp3 {

// The lyrics a tag keeps: its first synchronised lyrics frame (SYLT) of lyrics or of no stated
// content, and its first unsynchronised lyrics frame (USLT), texts in UTF-8.
struct Id3v2Lyrics {
    struct Entry {
        std::uint32_t time = 0;  // in the frame's unit
        std::string text;
    };
    bool synced = false;
    bool frames = false;  // synced times count MPEG frames, else milliseconds
    std::vector<Entry> entries;
    bool unsynced = false;
    std::string text;
};

void ReadId3v2Lyrics(const Id3v2Header& header, Id3v2Source& body, Id3v2Lyrics& out);

// What a tag holds for a player's media controls beyond the text fields: the number its track
// frame (TRCK) begins with, and a picture (APIC): the front cover, else the first picture, its
// bytes as stored. A compressed or encrypted frame is passed over.
struct Id3v2Extras {
    int trackNumber = 0;  // 0: none
    std::string picture;  // empty: none
};

void ReadId3v2Extras(const Id3v2Header& header, Id3v2Source& body, Id3v2Extras& out);

} // namespace vbmp3
