// Changing the editor's fields in an ID3v2 tag (2.2, 2.3, 2.4, each kept in its own version)
// frame by frame: the frames of the changed fields are replaced, added or removed, and every
// other frame keeps its bytes and its place. Pure functions over bytes; the file is tags.cpp's.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vbmp3 {

// The fields to change, UTF-8. A field not marked is left as the tag has it.
struct TagEdit {
    enum { kTitle, kArtist, kAlbum, kYear, kGenre, kComment, kFields };
    bool changed[kFields] = {};
    std::string text[kFields];  // year: decimal digits, or empty to remove the year
};

// A tag rebuilt: its frames (with the extended header, if any) and how to render it.
class Id3v2Rebuilt {
public:
    // The smallest size the tag can be rendered in (header, frames, footer; no padding).
    std::size_t minimumSize() const;
    // The tag rendered into exactly `size` bytes (at least minimumSize()), the rest padding.
    // A tag with a footer takes no padding: false unless size is minimumSize().
    bool render(std::size_t size, std::string& out) const;
    bool footer() const { return footer_; }

private:
    friend bool RebuildId3v2(std::string_view tag, const TagEdit& edit, Id3v2Rebuilt& out);
    unsigned major_ = 0;
    unsigned char flags_ = 0;     // of the header, unsynchronisation cleared in 2.2/2.3
    std::string extended_;        // the extended header as it was
    std::string frames_;          // every frame, then bytes after the frames that are not padding
    bool footer_ = false;
};

// Applies `edit` to `tag` (the whole first tag: header, body and footer). False when the tag
// cannot be changed safely (a version other than 2.2-2.4, a compressed 2.2 tag, a size past the
// bytes given, an extended header that does not add up).
bool RebuildId3v2(std::string_view tag, const TagEdit& edit, Id3v2Rebuilt& out);

// The frame names of a version, for the tests: title, artist, album, year, genre, comment.
const char* const* Id3v2FieldIds(unsigned major);

} // namespace vbmp3
