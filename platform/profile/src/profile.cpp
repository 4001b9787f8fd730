#include "vspl/profile.h"

#include "vspl/codec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vspl::profile {
namespace {

std::string_view Trim(std::string_view s)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The section name of a "[name]" line, or false when the line is no section header.
bool SectionOf(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[')
        return false;
    const auto close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}

// The key of a "key=value" line and its value, or false.
bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value)
{
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(line.substr(0, eq));
    value = Trim(line.substr(eq + 1));
    return true;
}

bool Writable(std::string_view s)
{
    return s.find_first_of("\r\n", 0) == std::string_view::npos &&
           s.find('\0') == std::string_view::npos;
}

} // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path))
{
    std::ifstream in(path_, std::ios::binary);
    if (!in)
        return;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            if (first)
                crlf_ = true;
        }
        first = false;
        lines_.push_back(std::move(line));
    }
}

bool ProfileFile::contains(std::string_view section, std::string_view key) const
{
    bool inSection = false;
    for (const auto& line : lines_) {
        std::string_view name, k, v;
        if (SectionOf(line, name)) {
            if (inSection)
                return false; // the first section of that name is the one that counts
            inSection = SameName(name, Trim(section));
        } else if (inSection && KeyOf(line, k, v) && SameName(k, Trim(key))) {
            return true;
        }
    }
    return false;
}

std::string ProfileFile::get(std::string_view section, std::string_view key,
                             std::string_view def) const
{
    bool inSection = false;
    for (const auto& line : lines_) {
        std::string_view name, k, v;
        if (SectionOf(line, name)) {
            if (inSection)
                break;
            inSection = SameName(name, Trim(section));
        } else if (inSection && KeyOf(line, k, v) && SameName(k, Trim(key))) {
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            return std::string(v);
        }
    }
    return std::string(Trim(def));
}

bool ProfileFile::set(std::string_view section, std::string_view key, std::string_view value)
{
    section = Trim(section);
    key = Trim(key);
    if (!Writable(section) || !Writable(key) || !Writable(value) || key.empty() ||
        key.find('=') != std::string_view::npos || section.find(']') != std::string_view::npos)
        return false;
    const std::string newLine = std::string(key) + "=" + std::string(value);

    std::size_t sectionLine = lines_.size();
    std::size_t lastInSection = 0;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        std::string_view name, k, v;
        if (SectionOf(lines_[i], name)) {
            if (sectionLine != lines_.size())
                break;
            if (SameName(name, section)) {
                sectionLine = i;
                lastInSection = i;
            }
        } else if (sectionLine != lines_.size()) {
            if (KeyOf(lines_[i], k, v) && SameName(k, key)) {
                lines_[i] = newLine;
                return true;
            }
            if (!Trim(lines_[i]).empty())
                lastInSection = i;
        }
    }
    if (sectionLine == lines_.size()) {
        if (!lines_.empty() && !Trim(lines_.back()).empty())
            lines_.emplace_back();
        std::string header(1, '[');
        header.append(section).push_back(']');
        lines_.push_back(std::move(header));
        lines_.push_back(newLine);
    } else {
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(lastInSection) + 1, newLine);
    }
    return true;
}

bool ProfileFile::save() const
{
    std::string text;
    const char* eol = crlf_ ? "\r\n" : "\n";
    for (const auto& line : lines_) {
        text += line;
        text += eol;
    }
    std::string tmp = path_ + ".XXXXXX";
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else
        fchmod(fd, 0644);
    const char* p = text.data();
    std::size_t left = text.size();
    bool ok = true;
    while (left > 0) {
        const ssize_t n = write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    ok = (close(fd) == 0) && ok;
    ok = ok && std::rename(tmp.c_str(), path_.c_str()) == 0;
    if (!ok)
        std::remove(tmp.c_str());
    return ok;
}

std::size_t GetPrivateProfileString(std::string_view section, std::string_view key,
                                    std::string_view def, char* buffer, std::size_t size,
                                    const std::string& file)
{
    if (!buffer || size == 0)
        return 0;
    const std::string value = ProfileFile(file).get(section, key, def);
    const std::size_t n = codec::Utf8PrefixLength(value, size - 1);
    std::memcpy(buffer, value.data(), n);
    buffer[n] = '\0';
    return n;
}

bool WritePrivateProfileString(std::string_view section, std::string_view key,
                               std::string_view value, const std::string& file)
{
    ProfileFile profile(file);
    return profile.set(section, key, value) && profile.save();
}

} // namespace vspl::profile
