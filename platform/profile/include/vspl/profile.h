// Profile strings: INI files read and written with the semantics the player was designed around.
//
// Sections and keys match case-insensitively; blanks around keys and values are ignored; one
// pair of enclosing quotes is removed on read; the first of duplicated sections or keys wins.
// Writing keeps every other line as it was, creates the file and the section on the first write,
// and replaces the file atomically (a temporary file in the same folder, then a rename), so a
// crash never leaves half a settings file. A file reached through a symbolic link is written
// through it when the link names a regular file of this user's own (the link stays); any other
// link is replaced by a plain file. A value holding CR or LF is never written. Qt-free.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vspl::profile {

// A whole INI file in memory, for reading and writing many keys with one load and one save.
class ProfileFile {
public:
    // Loads the file; a missing or unreadable file is an empty one.
    explicit ProfileFile(std::string path);

    // The value of section/key with blanks and one pair of enclosing quotes removed, or `def`.
    std::string get(std::string_view section, std::string_view key, std::string_view def) const;
    bool contains(std::string_view section, std::string_view key) const;
    // Sets section/key to value in memory. False (and nothing changes) when the value holds CR or
    // LF, or the section or key name cannot stand in an INI line.
    bool set(std::string_view section, std::string_view key, std::string_view value);
    // Writes the file atomically. False when it could not be written; the old file then stays.
    bool save() const;

    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> lines_; // without their line ends
    bool crlf_ = false;
};

// A write that was cut short (the program killed while it wrote) leaves its temporary copy
// beside `file` (beside the file it links to, when written through a link): ".<name>.profile-XXXXXX", the X six letters or digits. Removes those that are
// this user's plain files and older than `minAge` (a write in progress is younger); never
// anything else. Returns how many were removed.
std::size_t RemoveLeftoverTemporaries(const std::string& file,
                                      std::chrono::seconds minAge = std::chrono::seconds(60));

// GetPrivateProfileString: copies the value (or `def` when the key is missing) into buffer,
// cut to size - 1 bytes (never inside a UTF-8 sequence) and NUL-terminated; returns the number of
// bytes copied, not counting the NUL.
std::size_t GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, char* buffer, std::size_t size,
                                    const std::string& file);

// WritePrivateProfileString: sets one key and rewrites the file atomically. False when nothing
// was written (unsafe value, unwritable folder).
bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& file);

} // namespace vspl::profile
