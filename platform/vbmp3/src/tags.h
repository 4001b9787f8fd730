// ID3 tags: read (ID3v2 first, ID3v1 for what it lacks) and written frame by frame: the fields the
// editor changed, in place when the tag still fits, else through a copy renamed over the file.
#pragma once

#include "id3v2read.h"

#include <string>

struct TagInfo;

namespace vbmp3 {

struct TagText {
    std::string title, artist, album, year, comment, genre;
    int genreIndex = 255;  // the ID3v1 number; 255 when the genre is none of the list
    bool found = false;    // the file has an ID3 tag
};

// Reads the tag of a file; an untagged or unreadable file gives an empty TagText. ID3v2 is read
// by our own reader (id3v2read.h), which gives what TagLib gives, several times faster.
TagText ReadTags(const std::string& path);
// The lyrics kept in a file's ID3v2 tag (none for a file without one).
Id3v2Lyrics ReadTagLyrics(const std::string& path);
// A file's track number and picture: from its ID3v2 tag, the track number from its ID3v1.1 tag
// when ID3v2 gives none.
Id3v2Extras ReadTagExtras(const std::string& path);
// A TagText from the fields of a file's ID3v2 tag and of its ID3v1 tag (null for a tag the file
// lacks): each text from ID3v2, from ID3v1 when ID3v2 has none, trimmed.
void FillTagText(TagText& out, const TagFields* v2, const TagFields* v1);
// Fills a record from a TagText (every text field, genreIndex, genreText).
void FillTagInfo(const TagText& tag, TagInfo& record);
// Writes the record's tag into the file. False, with the file untouched, when it cannot.
bool WriteTags(const std::string& path, const TagInfo& record);

// The ID3v1 genre name of an index; empty past the list.
std::string GenreName(int index);

} // namespace vbmp3
