#include "vspl/profile.h"

#include "vspl/codec.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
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

// The temporary copy of "name" is ".name.profile-XXXXXX" in the same folder (mkstemp turns the
// X into letters and digits): hidden, and a name nobody else gives a file.
constexpr std::string_view kTemporaryMark = ".profile-";
constexpr std::size_t kTemporaryRandom = 6;

std::string TemporaryPattern(const std::string& path)
{
    const auto slash = path.rfind('/');
    const std::size_t at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, at) + "." + path.substr(at) + std::string(kTemporaryMark) +
           std::string(kTemporaryRandom, 'X');
}

bool IsOurTemporary(std::string_view name, std::string_view base)
{
    if (name.size() != 1 + base.size() + kTemporaryMark.size() + kTemporaryRandom || name[0] != '.' ||
        name.substr(1, base.size()) != base || name.substr(1 + base.size(), kTemporaryMark.size()) != kTemporaryMark)
        return false;
    const std::string_view random = name.substr(name.size() - kTemporaryRandom);
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// The file a write replaces: through a symbolic link (settings kept in a repository of
// dotfiles and linked into place), the file it finally names, when that is a regular file of
// this user's own; the link stays a link. Anything else behind a link (another user's file, a
// device, nothing at all) is not written through: the link itself is replaced, as before.
std::string WriteTarget(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return path;
    std::string target = real;
    free(real);
    if (stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return path;
    return target;
}

bool Writable(std::string_view s)
{
    return s.find_first_of("\r\n", 0) == std::string_view::npos &&
           s.find('\0') == std::string_view::npos;
}

} // namespace

ProfileFile::ProfileFile(std::string path) : path_(std::move(path))
{
    // Only a regular file is read: opened without blocking (a FIFO under the name would wait for
    // a writer) and checked on the descriptor.
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return;
    struct stat st {};
    std::string text;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0)
                text.append(chunk, static_cast<std::size_t>(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break;
        }
    }
    close(fd);
    std::string_view rest(text);
    bool first = true;
    while (!rest.empty()) {
        const auto eol = rest.find('\n');
        std::string line(rest.substr(0, eol));
        rest = eol == std::string_view::npos ? std::string_view() : rest.substr(eol + 1);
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
    const std::string target = WriteTarget(path_);
    std::string tmp = TemporaryPattern(target);
    const int fd = mkstemp(tmp.data());
    if (fd < 0)
        return false;
    // Keep the permissions of the file being replaced.
    struct stat st {};
    if (stat(target.c_str(), &st) == 0)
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
    ok = ok && std::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok)
        std::remove(tmp.c_str());
    return ok;
}

std::size_t RemoveLeftoverTemporaries(const std::string& linkOrFile, std::chrono::seconds minAge)
{
    const std::string file = WriteTarget(linkOrFile); // the writes go beside the linked file
    const auto slash = file.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
    const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
    if (base.empty())
        return 0;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    const int fd = dirfd(dir);
    const time_t now = time(nullptr);
    std::size_t removed = 0;
    while (const dirent* e = readdir(dir)) {
        if (!IsOurTemporary(e->d_name, base))
            continue;
        // Our own plain file, left alone for a while: a running write (of another copy of the
        // player) renames its file within moments.
        struct stat st {};
        if (fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != geteuid() || now - st.st_mtime < minAge.count())
            continue;
        if (unlinkat(fd, e->d_name, 0) == 0)
            ++removed;
    }
    closedir(dir);
    return removed;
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
