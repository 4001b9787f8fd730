#include "tags.h"

#include "vspl/read_at.h"

#include "id3v2read.h"
#include "id3v2write.h"
#include "text.h"
#include "vbmp3.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace vbmp3 {
namespace {

std::string Trimmed(std::string s)
{
    const auto notBlank = [](char c) { return c != ' ' && c != '\0'; };
    while (!s.empty() && !notBlank(s.back()))
        s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    return s.substr(i);
}

// Readers share the lock (each reads its own file: the music list reads many at once); a write
// has it alone, so no reader sees a file half replaced by the rename.
std::shared_mutex& TagMutex()
{
    static std::shared_mutex m;
    return m;
}

} // namespace

namespace {

bool RegularFile(const std::string& path, struct stat* st)
{
    return stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

// A descriptor for reading a tag, or -1: opened read-only (no write permission needed) and
// without blocking, then checked to be a regular file, so a FIFO or device named like a song
// fails at once. `size` is the file's size.
int OpenTagFile(const std::string& path, std::size_t& size)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st{};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    size = static_cast<std::size_t>(st.st_size);
    return fd;
}

} // namespace

std::string GenreName(int index)
{
    return index >= 0 && index < kGenreCount ? GenreNameOf(index) : std::string();
}

namespace {

// A file's bytes as the tag reader asks for them: what the first read brought, else a new read
// at the place asked (past a picture frame, say). Offsets are counted from `base`.
class FileBytes final : public Id3v2Source {
public:
    FileBytes(int fd, std::size_t base, std::size_t size, const char* first, std::size_t firstLength)
        : fd_(fd), base_(base), size_(size), first_(first), firstLength_(firstLength)
    {
    }
    std::size_t size() const override { return size_; }
    std::string_view get(std::size_t offset, std::size_t length) override
    {
        if (offset >= size_)
            return {};
        length = std::min(length, size_ - offset);
        const std::size_t at = base_ + offset;
        if (at + length <= firstLength_)
            return std::string_view(first_ + at, length);
        if (at >= start_ && at + length <= start_ + held_)
            return std::string_view(buffer_.get() + (at - start_), length);
        const std::size_t want = std::min(std::max(length, kPiece), size_ - offset);
        if (want > capacity_) {
            buffer_ = std::make_unique_for_overwrite<char[]>(want);
            capacity_ = want;
        }
        start_ = at;
        held_ = ReadAt(fd_, buffer_.get(), want, at);
        return std::string_view(buffer_.get(), std::min(length, held_));
    }

    // The bytes read; an error reads as nothing.
    static std::size_t ReadAt(int fd, char* to, std::size_t length, std::size_t at)
    {
        const std::int64_t n = vspl::ReadAt(fd, static_cast<std::int64_t>(at), to, length);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    static constexpr std::size_t kPiece = 8192;

private:
    int fd_;
    std::size_t base_, size_;
    const char* first_;
    std::size_t firstLength_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0, start_ = 0, held_ = 0;
};

// An ID3v1 tag as TagLib's ID3v1::Tag reads it with our string handler, with two exceptions:
// TagLib takes a 30-byte comment (no track number after it) as Latin-1, past the handler, so a
// comment we wrote in the locale's code page would come back garbled; here every field goes
// through the handler. And a field that fills its width may end in a character its writer cut
// short (a long Japanese title, say): that character is left out, not the field taken for Latin-1.
std::string Handled(std::string_view bytes)
{
    return Trimmed(LegacyText(bytes, bytes.find('\0') == std::string_view::npos));
}

TagFields ParseId3v1(std::string_view d)
{
    TagFields v1;
    v1.title = Handled(d.substr(3, 30));
    v1.artist = Handled(d.substr(33, 30));
    v1.album = Handled(d.substr(63, 30));
    v1.year = static_cast<unsigned>(TextToInt(Handled(d.substr(93, 4))));
    // A NUL at 125 and a track number at 126 make the comment 28 bytes.
    v1.comment = Handled(d.substr(97, d[125] == '\0' && d[126] != '\0' ? 28 : 30));
    v1.genre = GenreNameOf(static_cast<unsigned char>(d[127]));
    return v1;
}

} // namespace

void FillTagText(TagText& out, const TagFields* v2, const TagFields* v1)
{
    if (!v2 && !v1)
        return;
    out.found = true;
    const auto pick = [&](std::string TagFields::*f2, std::string TagFields::*f1) {
        std::string s = v2 ? Trimmed(v2->*f2) : std::string();
        if (s.empty() && v1)
            s = Trimmed(v1->*f1);
        return s;
    };
    out.title = pick(&TagFields::title, &TagFields::title);
    out.artist = pick(&TagFields::artist, &TagFields::artist);
    out.album = pick(&TagFields::album, &TagFields::album);
    out.comment = pick(&TagFields::comment, &TagFields::comment);
    unsigned year = v2 ? v2->year : 0;
    if (year == 0 && v1)
        year = v1->year;
    if (year > 0 && year < 100000)
        out.year = std::to_string(year);
    out.genre = pick(&TagFields::genre, &TagFields::genre);
    const int index = out.genre.empty() ? 255 : GenreIndexOf(out.genre);
    out.genreIndex = index >= 0 && index < kGenreCount ? index : 255;
}

TagText ReadTags(const std::string& path)
{
    TagText out;
    std::shared_lock lock(TagMutex());
    std::size_t size = 0;
    const int fd = OpenTagFile(path, size);
    if (fd < 0)
        return out;
    // The first read brings the ID3v2 header and, most often, the whole tag.
    char first[2048];
    const std::size_t got = FileBytes::ReadAt(fd, first, std::min(size, sizeof first), 0);
    const std::string_view head(first, got);

    // Like TagLib, a file that starts with "ID3" has an ID3v2 tag, even one whose header is
    // broken (it gives no text).
    TagFields v2;
    const bool hasV2 = head.substr(0, 3) == "ID3";
    bool hasV1 = false;
    Id3v2Header header;
    if (hasV2 && ParseId3v2Header(head.substr(0, 10), header)) {
        FileBytes tag(fd, 10, std::min<std::size_t>(header.size, size - 10), first, got);
        ReadId3v2(header, tag, v2);
    }
    TagFields v1;
    if (size >= 128) {
        char last[128];
        std::string_view tail;
        if (size <= got) {
            tail = head.substr(size - 128);
        } else if (FileBytes::ReadAt(fd, last, 128, size - 128) == 128) {
            tail = std::string_view(last, 128);
        }
        if (tail.substr(0, 3) == "TAG") {
            v1 = ParseId3v1(tail);
            hasV1 = true;
        }
    }
    close(fd);
    FillTagText(out, hasV2 ? &v2 : nullptr, hasV1 ? &v1 : nullptr);
    return out;
}

namespace {

// Opens a file's tag for reading: `read(header, body)` for its ID3v2 tag when it has one, then
// `rest(fd, size)`; the file is closed after them.
template <class F, class G>
void WithId3v2Tag(const std::string& path, F&& read, G&& rest)
{
    std::shared_lock lock(TagMutex());
    std::size_t size = 0;
    const int fd = OpenTagFile(path, size);
    if (fd < 0)
        return;
    if (size > 10) {
        char first[2048];
        const std::size_t got = FileBytes::ReadAt(fd, first, std::min(size, sizeof first), 0);
        const std::string_view head(first, got);
        Id3v2Header header;
        if (head.substr(0, 3) == "ID3" && ParseId3v2Header(head.substr(0, 10), header)) {
            FileBytes tag(fd, 10, std::min<std::size_t>(header.size, size - 10), first, got);
            read(header, tag);
        }
    }
    rest(fd, size);
    close(fd);
}

} // namespace

Id3v2Lyrics ReadTagLyrics(const std::string& path)
{
    Id3v2Lyrics out;
    WithId3v2Tag(
        path, [&](const Id3v2Header& header, Id3v2Source& tag) { ReadId3v2Lyrics(header, tag, out); },
        [](int, std::size_t) {});
    return out;
}

Id3v2Extras ReadTagExtras(const std::string& path)
{
    Id3v2Extras out;
    WithId3v2Tag(
        path, [&](const Id3v2Header& header, Id3v2Source& tag) { ReadId3v2Extras(header, tag, out); },
        [&](int fd, std::size_t size) {
            // ID3v1.1: a zero byte before the comment's last byte, which is the track number.
            char last[128];
            if (out.trackNumber == 0 && size >= 128 && FileBytes::ReadAt(fd, last, 128, size - 128) == 128 &&
                std::string_view(last, 3) == "TAG" && last[125] == '\0' && last[126] != '\0')
                out.trackNumber = static_cast<unsigned char>(last[126]);
        });
    return out;
}

void FillTagInfo(const TagText& tag, TagInfo& r)
{
    PutField(r.title, sizeof r.title, tag.title);
    PutField(r.artist, sizeof r.artist, tag.artist);
    PutField(r.album, sizeof r.album, tag.album);
    PutField(r.year, sizeof r.year, tag.year);
    PutField(r.comment, sizeof r.comment, tag.comment);
    r.padding[0] = r.padding[1] = r.padding[2] = 0;
    r.genreIndex = tag.genreIndex;
    PutField(r.genreText, sizeof r.genreText, tag.genre);
}

namespace {

// Temporary copies are named "." + the file's name + ".vbmp3-" + six characters (mkostemp).
constexpr std::string_view kTempMark = ".vbmp3-";
// Room left after a tag that had to grow, so that the next edit fits in place.
constexpr std::size_t kNewPadding = 2048;

bool WriteAt(int fd, std::string_view data, off_t at)
{
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = pwrite(fd, data.data() + done, data.size() - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;  // a full disk, a quota, a size limit (EFBIG): never a short copy
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool ReadExactly(int fd, std::string& out, std::size_t length, off_t at)
{
    out.resize(length);
    return FileBytes::ReadAt(fd, out.data(), length, static_cast<std::size_t>(at)) == length;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// Our own temporary files that a crash or a kill left in the folder, a minute old or more.
// Only names of our pattern, owned by us, regular files; nobody else's file is touched.
void RemoveLeftovers(const std::string& dir)
{
    DIR* d = opendir(dir.c_str());
    if (!d)
        return;
    const time_t now = time(nullptr);
    while (const dirent* e = readdir(d)) {
        const std::string_view name(e->d_name);
        const auto mark = name.rfind(kTempMark);
        if (name.size() < 2 || name[0] != '.' || mark == std::string_view::npos || mark == 0 ||
            name.size() - mark - kTempMark.size() != 6)
            continue;
        struct stat st{};
        if (fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == geteuid() && st.st_mtime + 60 <= now)
            unlinkat(dirfd(d), e->d_name, 0);
    }
    closedir(d);
}

// Every extended attribute of one file onto another (the POSIX ACL is one of them).
bool CopyXattrs(int from, int to)
{
    ssize_t size = flistxattr(from, nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    std::string names(static_cast<std::size_t>(size), '\0');
    size = flistxattr(from, names.data(), names.size());
    if (size < 0)
        return false;
    names.resize(static_cast<std::size_t>(size));
    for (std::size_t i = 0; i < names.size();) {
        const std::string name = names.c_str() + i;
        i += name.size() + 1;
        if (name.empty())
            continue;
        const ssize_t n = fgetxattr(from, name.c_str(), nullptr, 0);
        if (n < 0)
            return false;
        std::string value(static_cast<std::size_t>(n), '\0');
        const ssize_t got = fgetxattr(from, name.c_str(), value.data(), value.size());
        if (got < 0)
            return false;
        value.resize(static_cast<std::size_t>(got));
        if (fsetxattr(to, name.c_str(), value.data(), value.size(), 0) != 0) {
            // Where the copy already carries the same value (a label the system sets), fine.
            std::string there(value.size() + 1, '\0');
            const ssize_t m = fgetxattr(to, name.c_str(), there.data(), there.size());
            if (m < 0 || std::string_view(there.data(), static_cast<std::size_t>(m)) != value)
                return false;
        }
    }
    return true;
}

// A text as an ID3v1 field (UnmarkedTagBytes: the locale's multibyte page or Latin-1, else UTF-8),
// at most `size` bytes, never cut inside a character, NUL-padded.
std::string Id3v1Field(std::string_view utf8, std::size_t size)
{
    std::string out = UnmarkedTagBytes(utf8, size);
    out.resize(size, '\0');
    return out;
}

// A record field as the file showed it: what the program gets back when it stores the shown text.
std::string AsShown(const std::string& text, std::size_t size)
{
    std::vector<char> field(size);
    PutField(field.data(), size, text);
    return GetField(field.data(), size);
}

struct Plan {
    TagEdit edit;
    unsigned yearNumber = 0;
    int genreIndex = 255;
};

// What the editor changed: a field whose text is what was shown stays as it is, byte for byte.
Plan Changes(const TagInfo& r, const TagText& shown)
{
    Plan p;
    const auto field = [&](int f, const char* data, std::size_t size, const std::string& was) {
        const std::string sent = GetField(data, size);
        p.edit.text[f] = Trimmed(sent);
        p.edit.changed[f] = sent != AsShown(was, size);
    };
    field(TagEdit::kTitle, r.title, sizeof r.title, shown.title);
    field(TagEdit::kArtist, r.artist, sizeof r.artist, shown.artist);
    field(TagEdit::kAlbum, r.album, sizeof r.album, shown.album);
    field(TagEdit::kComment, r.comment, sizeof r.comment, shown.comment);
    field(TagEdit::kYear, r.year, sizeof r.year, shown.year);
    for (char c : p.edit.text[TagEdit::kYear]) {
        if (c < '0' || c > '9' || p.yearNumber > 99999) {
            p.yearNumber = 0;
            break;
        }
        p.yearNumber = p.yearNumber * 10 + static_cast<unsigned>(c - '0');
    }
    p.edit.text[TagEdit::kYear] = p.yearNumber ? std::to_string(p.yearNumber) : std::string();
    const bool listed = r.genreIndex >= 0 && r.genreIndex < kGenreCount;
    std::string genre = GetField(r.genreText, sizeof r.genreText);
    if (genre.empty() && listed)
        genre = GenreName(r.genreIndex);
    p.edit.changed[TagEdit::kGenre] = genre != AsShown(shown.genre, sizeof r.genreText);
    p.edit.text[TagEdit::kGenre] = Trimmed(genre);
    p.genreIndex = listed ? r.genreIndex : 255;
    return p;
}

// The ID3v1 tag after the edit: the old one with the changed fields (its track number kept), or
// a new one with every field of the record.
std::string NewId3v1(const std::string& old, const Plan& p)
{
    std::string v1 = old;
    const bool fresh = v1.size() != 128;
    if (fresh) {
        v1 = "TAG" + std::string(125, '\0');
        v1[127] = '\xFF';
    }
    const auto put = [&](int f, std::size_t at, std::size_t size) {
        if (fresh || p.edit.changed[f])
            v1.replace(at, size, Id3v1Field(p.edit.text[f], size));
    };
    put(TagEdit::kTitle, 3, 30);
    put(TagEdit::kArtist, 33, 30);
    put(TagEdit::kAlbum, 63, 30);
    if (fresh || p.edit.changed[TagEdit::kYear]) {
        const std::string year = p.yearNumber && p.yearNumber < 10000 ? std::to_string(p.yearNumber) : std::string();
        v1.replace(93, 4, Id3v1Field(year, 4));
    }
    const bool track = v1[125] == '\0' && v1[126] != '\0';
    put(TagEdit::kComment, 97, track ? 28 : 30);
    if (fresh || p.edit.changed[TagEdit::kGenre])
        v1[127] = static_cast<char>(p.genreIndex);
    return v1;
}

// The rebuilt tag read back gives the new values for the changed fields and the old ones for
// the others; anything else (a frame the reader would take that the edit did not reach) refuses.
bool ReadsAsPlanned(const std::string& tag, const TagFields& before, const Plan& p)
{
    Id3v2Header h;
    if (!ParseId3v2Header(std::string_view(tag).substr(0, 10), h))
        return false;
    Id3v2Memory memory(std::string_view(tag).substr(10, h.size));
    TagFields after;
    ReadId3v2(h, memory, after);
    const auto same = [&](int f, const std::string& was, const std::string& now) {
        return p.edit.changed[f] ? Trimmed(now) == p.edit.text[f] : now == was;
    };
    return same(TagEdit::kTitle, before.title, after.title) && same(TagEdit::kArtist, before.artist, after.artist) &&
           same(TagEdit::kAlbum, before.album, after.album) &&
           same(TagEdit::kComment, before.comment, after.comment) &&
           same(TagEdit::kGenre, before.genre, after.genre) &&
           (p.edit.changed[TagEdit::kYear] ? after.year == p.yearNumber : after.year == before.year);
}

class TempFile {
public:
    explicit TempFile(const std::string& target)
    {
        const auto slash = target.rfind('/');
        dir_ = target.substr(0, slash + 1);
        std::string name = target.substr(slash + 1).substr(0, 200);
        path_ = dir_ + "." + name + std::string(kTempMark) + "XXXXXX";
        fd_ = mkostemp(path_.data(), O_CLOEXEC);
    }
    ~TempFile()
    {
        if (fd_ >= 0)
            close(fd_);
        if (!kept_ && fd_ >= 0)
            unlink(path_.c_str());
    }
    int fd() const { return fd_; }
    // Renamed over `target`, the folder synced so the new name lasts.
    bool replace(const std::string& target)
    {
        if (rename(path_.c_str(), target.c_str()) != 0)
            return false;
        kept_ = true;
        const int d = open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (d >= 0) {
            fsync(d);
            close(d);
        }
        return true;
    }

private:
    std::string dir_, path_;
    int fd_ = -1;
    bool kept_ = false;
};

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

bool WriteTags(const std::string& path, const TagInfo& r)
{
    // Through a symbolic link, the file it names is written; the link stays a link.
    char* real = realpath(path.c_str(), nullptr);
    if (!real)
        return false;
    const std::string target = real;
    free(real);
    struct stat st{};
    // A file marked read-only (no write permission for anyone) is refused even where the caller
    // could override the mark.
    if (!RegularFile(target, &st) || access(target.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
        return false;
    std::unique_lock lock(TagMutex());
    RemoveLeftovers(target.substr(0, target.rfind('/') + 1));

    const Fd file(open(target.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW));
    const int fd = file.get();
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const auto size = static_cast<std::size_t>(st.st_size);

    // The first ID3v2 tag, whole (a second tag after it is left as it is, like the audio).
    std::string head;
    ReadExactly(fd, head, std::min<std::size_t>(size, 10), 0);
    Id3v2Header header;
    const bool v2 = head.size() == 10 && head.compare(0, 3, "ID3") == 0 && ParseId3v2Header(head, header);
    std::size_t tagEnd = 0;
    std::string tag;
    TagFields v2Fields;
    if (v2) {
        tagEnd = 10 + std::size_t{header.size} + (header.major == 4 && header.footer ? 10 : 0);
        if (!ReadExactly(fd, tag, std::min(tagEnd, size), 0))
            return false;
        Id3v2Memory memory(std::string_view(tag).substr(10, std::min<std::size_t>(header.size, size - 10)));
        ReadId3v2(header, memory, v2Fields);
    }
    // The ID3v1 tag at the end, when it lies clear of the ID3v2 tag.
    std::string v1;
    TagFields v1Fields;
    const bool hasV1 = size >= 128 && ReadExactly(fd, v1, 128, static_cast<off_t>(size - 128)) &&
                       v1.compare(0, 3, "TAG") == 0;
    if (hasV1)
        v1Fields = ParseId3v1(v1);
    const bool v1InPlace = hasV1 && size - 128 >= std::min(tagEnd, size);
    if (!v1InPlace)
        v1.clear();

    // What the editor showed for this file, and what it changed.
    TagText shown;
    FillTagText(shown, v2 ? &v2Fields : nullptr, hasV1 ? &v1Fields : nullptr);
    const Plan plan = Changes(r, shown);
    const bool anyChange = std::any_of(std::begin(plan.edit.changed), std::end(plan.edit.changed), [](bool b) { return b; });

    // The new ID3v2 tag: in the old one's room when it fits, else grown with padding.
    std::string newTag;
    bool inPlace = true;
    if (v2 && anyChange) {
        Id3v2Rebuilt rebuilt;
        if (tagEnd > size || !RebuildId3v2(tag, plan.edit, rebuilt))
            return false;
        const std::size_t minimum = rebuilt.minimumSize();
        inPlace = rebuilt.footer() ? minimum == tagEnd : minimum <= tagEnd;
        const std::size_t room = inPlace ? tagEnd : minimum + (rebuilt.footer() ? 0 : kNewPadding);
        if (!rebuilt.render(room, newTag) || !ReadsAsPlanned(newTag, v2Fields, plan))
            return false;
        if (newTag == tag)
            newTag.clear();
    }
    std::string newV1 = NewId3v1(v1, plan);
    if (newV1 == v1)
        newV1.clear();
    if (newTag.empty() && newV1.empty())
        return true;
    const std::size_t audioEnd = v1InPlace ? size - 128 : size;

    if (inPlace) {
        // The ID3v1 tag first: an append that fails (a full disk) is cut back, and the ID3v2
        // rewrite, over bytes the file already has, comes after.
        struct stat now{};
        if (fstat(fd, &now) != 0 || !SameFile(now, st))
            return false;  // changed meanwhile
        const auto restoreV1 = [&] {
            if (v1InPlace) {
                WriteAt(fd, v1, static_cast<off_t>(audioEnd));
            } else {
                [[maybe_unused]] const int cut = ftruncate(fd, static_cast<off_t>(size));
            }
        };
        if (!newV1.empty() && !WriteAt(fd, newV1, static_cast<off_t>(audioEnd))) {
            restoreV1();
            return false;
        }
        if (!newTag.empty() && !WriteAt(fd, newTag, 0)) {
            WriteAt(fd, tag, 0);
            if (!newV1.empty())
                restoreV1();
            return false;
        }
        return fsync(fd) == 0;
    }

    // The tag grows: a new file beside it, renamed over it. A file with other names would be
    // split from them: refused.
    if (st.st_nlink > 1)
        return false;
    TempFile temp(target);
    const int to = temp.fd();
    if (to < 0)
        return false;
    if (!WriteAt(to, newTag, 0))
        return false;
    off_t out = static_cast<off_t>(newTag.size());
    std::string piece;
    for (std::size_t at = tagEnd; at < audioEnd;) {
        const std::size_t n = std::min<std::size_t>(1 << 20, audioEnd - at);
        if (!ReadExactly(fd, piece, n, static_cast<off_t>(at)) || !WriteAt(to, piece, out))
            return false;
        at += n;
        out += static_cast<off_t>(n);
    }
    const std::string& lastTag = newV1.empty() ? v1 : newV1;
    if (!WriteAt(to, lastTag, out))
        return false;
    out += static_cast<off_t>(lastTag.size());
    struct stat copy{};
    if (fstat(to, &copy) != 0 || copy.st_size != out)
        return false;
    // Owner, mode and extended attributes (ACLs among them) as the file had them.
    if ((copy.st_uid != st.st_uid || copy.st_gid != st.st_gid) && fchown(to, st.st_uid, st.st_gid) != 0)
        return false;
    if (fchmod(to, st.st_mode & 07777) != 0 || !CopyXattrs(fd, to) || fsync(to) != 0)
        return false;
    // Nothing else wrote to the file meanwhile, and the name still leads to it.
    struct stat now{}, named{};
    if (fstat(fd, &now) != 0 || !SameFile(now, st) || stat(target.c_str(), &named) != 0 || !SameFile(named, st))
        return false;
    return temp.replace(target);
}
} // namespace vbmp3
