#include "tags.h"

#include "id3v2read.h"
#include "text.h"
#include "vbmp3.h"
#include "vspl/codec.h"

#include <taglib/commentsframe.h>
#include <taglib/id3v1genres.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/tfilestream.h>
#include <taglib/tstring.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace vbmp3 {
namespace {

constexpr int kGenreCount = 192;

std::string Utf8(const TagLib::String& s) { return s.to8Bit(true); }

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

// Legacy bytes (ID3v1 fields, ID3v2 frames marked Latin-1) decoded as the locale's code page
// when they are not UTF-8 and not plain ASCII, as a Windows machine of that locale read them.
std::string LegacyBytes(const TagLib::ByteVector& data)
{
    return LegacyText(std::string_view(data.data(), data.size()));
}

class Id3v1Text final : public TagLib::ID3v1::StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override
    {
        return TagLib::String(Trimmed(LegacyBytes(data)), TagLib::String::UTF8);
    }
    TagLib::ByteVector render(const TagLib::String& s) const override
    {
        const std::string bytes = ToLegacy(Utf8(s));
        return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
    }
};

class Latin1Text final : public TagLib::ID3v2::Latin1StringHandler {
public:
    TagLib::String parse(const TagLib::ByteVector& data) const override
    {
        return TagLib::String(LegacyBytes(data), TagLib::String::UTF8);
    }
};

// Readers share the lock (each reads its own file: the music list reads many at once); a write
// has it alone, so no reader sees a file half replaced by the rename.
std::shared_mutex& TagMutex()
{
    static std::shared_mutex m;
    return m;
}

} // namespace

void InstallTagLibTextHandlers()
{
    static Id3v1Text v1;
    static Latin1Text latin1;
    static std::once_flag once;
    std::call_once(once, [] {
        TagLib::ID3v1::Tag::setStringHandler(&v1);
        TagLib::ID3v2::Tag::setLatin1StringHandler(&latin1);
    });
}

namespace {

bool RegularFile(const std::string& path, struct stat* st)
{
    return stat(path.c_str(), st) == 0 && S_ISREG(st->st_mode);
}

bool CopyFile(int from, int to)
{
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = read(from, buf.data(), buf.size());
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        ssize_t off = 0;
        while (off < n) {
            const ssize_t w = write(to, buf.data() + off, static_cast<std::size_t>(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            off += w;
        }
    }
}

} // namespace

std::string GenreName(int index)
{
    return index >= 0 && index < kGenreCount ? GenreNameOf(index) : std::string();
}

namespace {

bool StartsWithId3v2(const std::string& path)
{
    char head[3] = {};
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool id3 = pread(fd, head, 3, 0) == 3 && head[0] == 'I' && head[1] == 'D' && head[2] == '3';
    close(fd);
    return id3;
}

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

    static std::size_t ReadAt(int fd, char* to, std::size_t length, std::size_t at)
    {
        std::size_t done = 0;
        while (done < length) {
            const ssize_t n = pread(fd, to + done, length - done, static_cast<off_t>(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        return done;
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

// An ID3v1 tag as TagLib's ID3v1::Tag reads it with our string handler, with one exception:
// TagLib takes a 30-byte comment (no track number after it) as Latin-1, past the handler, so a
// comment we wrote in the locale's code page would come back garbled. Here every field goes
// through the handler.
std::string Handled(std::string_view bytes)
{
    std::string s = Trimmed(LegacyText(bytes));
    return vspl::codec::IsUtf8(s) ? s : std::string();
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
    const int index = out.genre.empty() ? -1 : TagLib::ID3v1::genreIndex(TagLib::String(out.genre, TagLib::String::UTF8));
    out.genreIndex = index >= 0 && index < kGenreCount ? index : 255;
}

TagText ReadTags(const std::string& path)
{
    TagText out;
    struct stat st{};
    if (!RegularFile(path, &st))
        return out;
    std::shared_lock lock(TagMutex());
    // One descriptor, opened for reading only: reading a tag needs no write permission.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return out;
    struct stat now{};
    if (fstat(fd, &now) != 0 || !S_ISREG(now.st_mode)) {
        close(fd);
        return out;
    }
    const auto size = static_cast<std::size_t>(now.st_size);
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

// The comment of an ID3v2 tag is the one comment frame that comment() reads (the first without a
// description, else the first); the others, in other languages or with a description, are not
// the tag's comment and stay as they are. (TagLib's setComment drops every comment frame for an
// empty text and writes into the first frame, which need not be the one read.)
void SetShownComment(TagLib::ID3v2::Tag* tag, const TagLib::String& text)
{
    const TagLib::ID3v2::FrameList comments = tag->frameListMap()["COMM"];
    TagLib::ID3v2::Frame* shown = comments.isEmpty() ? nullptr : comments.front();
    for (TagLib::ID3v2::Frame* f : comments) {
        const auto* c = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(f);
        if (c && c->description().isEmpty()) {
            shown = f;
            break;
        }
    }
    if (shown)
        shown->setText(text); // an empty text keeps the frame: the next comment is not promoted
    else if (!text.isEmpty())
        tag->setComment(text);
}

} // namespace

bool WriteTags(const std::string& path, const TagInfo& r)
{
    struct stat st{};
    // A file marked read-only (no write permission for anyone) is refused even where the caller
    // could override the mark.
    if (!RegularFile(path, &st) || access(path.c_str(), W_OK) != 0 || (st.st_mode & 0222) == 0)
        return false;
    InstallTagLibTextHandlers();
    std::unique_lock lock(TagMutex());

    // Work on a copy in the same folder; the file itself changes only by the final rename.
    const auto slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temp = (slash == std::string::npos ? std::string() : dir) + "." + name + ".vbmp3-XXXXXX";
    const int from = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return false;
    const int to = mkostemp(temp.data(), O_CLOEXEC);
    if (to < 0) {
        close(from);
        return false;
    }
    bool ok = CopyFile(from, to);
    close(from);
    if (ok) {
        fchmod(to, st.st_mode & 07777);
        [[maybe_unused]] const int owned = fchown(to, st.st_uid, st.st_gid);  // best effort
    }
    ok = ok && close(to) == 0;
    if (ok) {
        TagLib::MPEG::File file(temp.c_str(), false);
        ok = file.isOpen() && !file.readOnly();
        if (ok) {
            // Only a tag at the start counts: TagLib may take "ID3" bytes deep in a stream whose
            // frames it cannot size for one, and writing there would change the audio.
            const bool hadV2 = StartsWithId3v2(temp) && file.hasID3v2Tag();
            TagLib::ID3v2::Version version = TagLib::ID3v2::v4;
            if (hadV2 && file.ID3v2Tag()->header()->majorVersion() < 4)
                version = TagLib::ID3v2::v3;  // TagLib writes 2.3 and 2.4; a 2.2 tag becomes 2.3
            const std::string title = GetField(r.title, sizeof r.title);
            const std::string artist = GetField(r.artist, sizeof r.artist);
            const std::string album = GetField(r.album, sizeof r.album);
            const std::string year = GetField(r.year, sizeof r.year);
            const std::string comment = GetField(r.comment, sizeof r.comment);
            const std::string genre = GetField(r.genreText, sizeof r.genreText);
            unsigned yearNumber = 0;
            for (char c : year) {
                if (c < '0' || c > '9') {
                    yearNumber = 0;
                    break;
                }
                yearNumber = yearNumber * 10 + static_cast<unsigned>(c - '0');
            }
            auto apply = [&](TagLib::Tag* t) {
                t->setTitle(TagLib::String(title, TagLib::String::UTF8));
                t->setArtist(TagLib::String(artist, TagLib::String::UTF8));
                t->setAlbum(TagLib::String(album, TagLib::String::UTF8));
                t->setYear(yearNumber);
            };
            TagLib::ID3v1::Tag* v1 = file.ID3v1Tag(true);
            apply(v1);
            v1->setComment(TagLib::String(comment, TagLib::String::UTF8));
            const bool listed = r.genreIndex >= 0 && r.genreIndex < kGenreCount;
            v1->setGenreNumber(listed ? static_cast<unsigned>(r.genreIndex) : 255);
            int tags = TagLib::MPEG::File::ID3v1;
            if (hadV2) {
                TagLib::ID3v2::Tag* v2 = file.ID3v2Tag();
                apply(v2);
                SetShownComment(v2, TagLib::String(comment, TagLib::String::UTF8));
                v2->setGenre(TagLib::String(genre.empty() && listed ? GenreName(r.genreIndex) : genre,
                                            TagLib::String::UTF8));
                tags |= TagLib::MPEG::File::ID3v2;
            }
            ok = file.save(tags, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate);
        }
    }
    if (ok) {
        const int fd = open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        ok = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
    }
    // The file must still be the one we copied (not vanished or replaced meanwhile).
    struct stat now{};
    ok = ok && stat(path.c_str(), &now) == 0 && now.st_ino == st.st_ino && now.st_dev == st.st_dev;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok)
        unlink(temp.c_str());
    return ok;
}

} // namespace vbmp3
