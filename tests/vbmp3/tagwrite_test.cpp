// WRITE of a tag as the editor sends it, on script-made files of every tag shape, on the fuzz
// corpus, and on files a write must not harm (full disk, links, another owner, read-only). Each
// written file is judged three ways: our reader (the new values, the others as they were), a frame
// splitter of this test (every frame the write does not own byte for byte, in order, and every
// byte after the first tag), and mutagen (tests/vbmp3/id3_oracle.py), which reads ID3 on its own.
#include "support.h"
#include "test_locale.h"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <zlib.h>

using namespace vbmp3test;
namespace fs = std::filesystem;

namespace {

std::string WriteFixture(const std::string& name)
{
    const char* dir = std::getenv("VBMP3_WRITE_FIXTURES");
    return std::string(dir ? dir : "write-fixtures") + "/" + name;
}

class TempDir {
public:
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "vbmp3-write-XXXXXX").string();
        path_ = mkdtemp(t.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    std::string copy(const std::string& from, const std::string& name)
    {
        const std::string to = path_ + "/" + name;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to;
    }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(path_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// The record the editor sends: the file's tag as shown, each text blank-padded, with some fields
// changed.
template <std::size_t N>
void Store(char (&field)[N], const std::string& text)
{
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

TagInfo Shown(const std::string& path)
{
    TagInfo t{};
    vbmp3_getFileTagInfo(path.c_str(), &t);
    TagInfo sent;
    std::memset(&sent, 0x55, sizeof sent);
    Store(sent.title, Text(t.title));
    Store(sent.artist, Text(t.artist));
    Store(sent.album, Text(t.album));
    Store(sent.year, Text(t.year));
    Store(sent.comment, Text(t.comment));
    sent.genreIndex = t.genreIndex;
    Store(sent.genreText, Text(t.genreText));
    return sent;
}

struct Fields {
    std::string title, artist, album, year, comment, genre;
    int genreIndex = 0;
    bool operator==(const Fields&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Fields& f)
{
    return o << "{" << f.title << "|" << f.artist << "|" << f.album << "|" << f.year << "|" << f.comment << "|"
             << f.genre << "|" << f.genreIndex << "}";
}

Fields Read(const std::string& path)
{
    TagInfo t{};
    vbmp3_getFileTagInfo(path.c_str(), &t);
    return {Text(t.title), Text(t.artist), Text(t.album), Text(t.year), Text(t.comment), Text(t.genreText), t.genreIndex};
}

// ---- An independent look at the bytes: the first ID3v2 tag split into frames. ----

std::uint32_t Be(const std::string& b, std::size_t at, int n)
{
    std::uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}
std::uint32_t Synch(const std::string& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = v << 7 | (static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]) & 0x7F);
    return v;
}

struct Split {
    int version = 0;                                    // 0: no ID3v2 tag
    std::vector<std::pair<std::string, std::string>> frames;  // id, whole frame
    std::string after;                                  // the bytes after the first tag, ID3v1 left out
};

Split SplitFile(const std::string& file)
{
    Split s;
    std::size_t end = 0;
    if (file.size() >= 10 && file.compare(0, 3, "ID3") == 0) {
        s.version = file[3];
        const auto flags = static_cast<unsigned char>(file[5]);
        const std::size_t size = Synch(file, 6);
        end = 10 + size + (s.version == 4 && (flags & 0x10) ? 10 : 0);
        std::string body = file.substr(10, size);
        if ((flags & 0x80) && s.version < 4) {
            std::string plain;
            for (std::size_t i = 0; i < body.size(); ++i) {
                plain.push_back(body[i]);
                if (body[i] == '\xFF' && i + 1 < body.size() && body[i + 1] == '\0')
                    ++i;
            }
            body = plain;
        }
        std::size_t pos = 0;
        if (flags & 0x40)
            pos = s.version == 3 ? 4 + Be(body, 0, 4) : Synch(body, 0);
        const std::size_t head = s.version == 2 ? 6 : 10;
        while (pos + head < body.size() && body[pos] != '\0') {
            const std::size_t n = s.version == 2 ? Be(body, pos + 3, 3) : s.version == 3 ? Be(body, pos + 4, 4) : Synch(body, pos + 4);
            if (n == 0 || pos + head + n > body.size())
                break;
            s.frames.emplace_back(body.substr(pos, s.version == 2 ? 3 : 4), body.substr(pos, head + n));
            pos += head + n;
        }
    }
    std::size_t stop = file.size();
    if (stop >= end + 128 && file.compare(stop - 128, 3, "TAG") == 0)
        stop -= 128;
    s.after = file.substr(std::min(end, file.size()), stop - std::min(end, stop));
    return s;
}

// The frames a write of these fields may change: the field's frame, and the first comment
// without a description (a Latin-1 or UTF-8 empty description, or a UTF-16 one).
std::vector<std::pair<std::string, std::string>> NotOwned(const Split& s, const std::vector<std::string>& ids)
{
    std::vector<std::pair<std::string, std::string>> kept;
    bool comment = false;
    const std::size_t head = s.version == 2 ? 6 : 10;
    for (const auto& f : s.frames) {
        if (std::find(ids.begin(), ids.end(), f.first) != ids.end())
            continue;
        if ((f.first == "COMM" || f.first == "COM") && !comment &&
            std::find(ids.begin(), ids.end(), "COMM") != ids.end()) {
            const std::string d = f.second.substr(head);
            const bool wide = d.size() > 1 && (d[0] == 1 || d[0] == 2);
            const bool empty = d.size() > 4 && (wide ? (d.compare(4, 2, std::string(2, '\0')) == 0 ||
                                                        d.compare(6, 2, std::string(2, '\0')) == 0)
                                                     : d[4] == '\0');
            if (empty) {
                comment = true;
                continue;
            }
        }
        kept.push_back(f);
    }
    return kept;
}

const std::vector<std::string> kTitleAndComment{"TIT2", "TT2", "COMM"};

// The mutagen judge over a list of (before, after, changed fields) lines.
class Oracle {
public:
    explicit Oracle(const std::string& dir) : dir_(dir) {}
    // mutagen inflates a compressed frame whole: the bomb is left to our own checks.
    void add(const std::string& before, const std::string& after, const std::string& fields)
    {
        if (after.find("bomb") != std::string::npos)
            return;
        list_ += before + "\t" + after + "\t" + fields + "\n";
        ++count_;
    }
    // Empty when mutagen agrees, else what it reported.
    std::string verdict() const
    {
        const std::string list = dir_ + "/oracle.list", out = dir_ + "/oracle.out";
        WriteAll(list, list_);
        const std::string cmd = std::string(VBMP3_ORACLE_PYTHON) + " " + VBMP3_ORACLE_SCRIPT + " " + list + " > " + out + " 2>&1";
        const int rc = std::system(cmd.c_str());
        std::remove(list.c_str());
        std::string said = ReadAll(out);
        std::remove(out.c_str());
        return rc == 0 ? std::string() : said + " (exit " + std::to_string(rc) + ")";
    }
    int count() const { return count_; }

private:
    std::string dir_, list_;
    int count_ = 0;
};

const std::string kNewTitle = "Neuer Titel \xC3\xBC";          // ü: not ASCII
const std::string kNewComment = "Kommentar \xCE\xA9 \xE6\x97\xA5";  // Ω 日

// Writes a new title and comment into `path`; checks our reader and the frame splitter, and hands
// the pair to the oracle. `before` is a copy of the file as it was.
void WriteAndCheck(const std::string& path, const std::string& before, Oracle& oracle)
{
    const Fields shown = Read(path);
    TagInfo sent = Shown(path);
    Store(sent.title, kNewTitle);
    Store(sent.comment, kNewComment);
    ASSERT_NE(vbmp3_setTagInfo(path.c_str(), &sent, 1, 1), 0);
    Fields expected = shown;
    expected.title = kNewTitle;
    // Without an ID3v2 tag only ID3v1 is written: Latin-1 lacks Ω and 日, so UTF-8, read back whole.
    expected.comment = kNewComment;
    EXPECT_EQ(Read(path), expected);
    const Split old = SplitFile(ReadAll(before)), now = SplitFile(ReadAll(path));
    EXPECT_EQ(now.version, old.version);
    EXPECT_TRUE(NotOwned(now, kTitleAndComment) == NotOwned(old, kTitleAndComment)) << "a frame not owned changed";
    EXPECT_TRUE(now.after == old.after) << "bytes after the tag changed";
    oracle.add(before, path, "title=" + kNewTitle + "\tcomment=" + kNewComment);

    // The same record again changes nothing: every field equals what is shown.
    const std::string once = ReadAll(path);
    sent = Shown(path);
    ASSERT_NE(vbmp3_setTagInfo(path.c_str(), &sent, 1, 1), 0);
    EXPECT_TRUE(ReadAll(path) == once) << "an unchanged record rewrote the file";
}

const char* const kShapes[] = {
    "two_tags.mp3",      "v23_dates.mp3",     "v22_rva.mp3",         "apic_no_padding.mp3",
    "described_comment.mp3", "bomless_utf16.mp3", "ext_header_23.mp3", "ext_header_24.mp3",
    "unsync_23.mp3",     "unsync_24.mp3",     "footer_24.mp3",     "ape_lyrics_tail.mp3", "junk_after_frames.mp3",
    "v1_only.mp3",       "untagged.mp3",      "bomb.mp3",
};

} // namespace

// Every tag shape: the new title and comment are read back by us and by mutagen; every other
// frame, the audio and further tags keep their bytes; a tag that fits is rewritten in place.
TEST(TagWrite, KeepsEveryByteItDoesNotOwn)
{
    Locale locale("en_US.UTF-8");
    TempDir dir;
    Oracle oracle(dir.path());
    for (const char* name : kShapes) {
        SCOPED_TRACE(name);
        const std::string before = dir.copy(WriteFixture(name), std::string("before-") + name);
        const std::string path = dir.copy(WriteFixture(name), name);
        struct stat st0{};
        stat(path.c_str(), &st0);
        WriteAndCheck(path, before, oracle);
        struct stat st1{};
        stat(path.c_str(), &st1);
        // Tags with room for the change are rewritten in place (the file keeps its inode); the
        // tag without padding, and the 2.4 tag with a footer (which takes no padding), grow.
        const std::string n = name;
        const bool grows = n == "apic_no_padding.mp3" || n == "footer_24.mp3" || n == "two_tags.mp3" ||
                           n == "ext_header_24.mp3";
        if (!grows) {
            EXPECT_EQ(st1.st_ino, st0.st_ino) << "rewritten in place";
        }
        if (n == "ext_header_23.mp3") {
            // The 2.3 extended header: size 10, CRC flag, the new padding size and the new CRC.
            const std::string b = ReadAll(path);
            const std::size_t size = Synch(b, 6);
            ASSERT_EQ(b.substr(10, 6), std::string("\0\0\0\x0A\x80\0", 6));
            const std::uint32_t padding = Be(b, 16, 4);
            ASSERT_LT(padding, size);
            const std::string frames = b.substr(24, size - 14 - padding);
            EXPECT_EQ(Be(b, 20, 4), crc32(0, reinterpret_cast<const Bytef*>(frames.data()), static_cast<uInt>(frames.size())));
            EXPECT_EQ(b.substr(24 + frames.size(), padding), std::string(padding, '\0'));
            EXPECT_NE(frames.back(), '\0');
        }
    }
    EXPECT_EQ(oracle.verdict(), "");
    EXPECT_EQ(dir.entries().size(), 2 * std::size(kShapes)) << "no temporary file left";
}

// Fields the user did not touch stay byte for byte, even ones we read as empty (a UTF-16 album
// without a byte order mark); a comment goes into a frame without a description, never into a
// described one (iTunNORM); the year goes into the version's own frame.
TEST(TagWrite, ChangesOnlyTheFieldsTheUserChanged)
{
    Locale locale("en_US.UTF-8");
    TempDir dir;
    Oracle oracle(dir.path());
    {
        const std::string before = dir.copy(WriteFixture("bomless_utf16.mp3"), "b0.mp3");
        const std::string path = dir.copy(WriteFixture("bomless_utf16.mp3"), "b.mp3");
        EXPECT_EQ(Read(path).album, "");
        TagInfo sent = Shown(path);
        Store(sent.artist, "Other artist");
        ASSERT_NE(vbmp3_setTagInfo(path.c_str(), &sent, 1, 1), 0);
        const Split old = SplitFile(ReadAll(before)), now = SplitFile(ReadAll(path));
        EXPECT_TRUE(NotOwned(now, {"TPE1"}) == NotOwned(old, {"TPE1"})) << "the album frame without a BOM is kept";
        oracle.add(before, path, "artist=Other artist");
    }
    {
        const std::string before = dir.copy(WriteFixture("described_comment.mp3"), "d0.mp3");
        const std::string path = dir.copy(WriteFixture("described_comment.mp3"), "d.mp3");
        TagInfo sent = Shown(path);
        Store(sent.comment, "Plain comment");
        ASSERT_NE(vbmp3_setTagInfo(path.c_str(), &sent, 1, 1), 0);
        EXPECT_EQ(Read(path).comment, "Plain comment");
        oracle.add(before, path, "comment=Plain comment");
    }
    for (const char* name : {"v22_rva.mp3", "v23_dates.mp3", "ext_header_24.mp3"}) {
        SCOPED_TRACE(name);
        const std::string before = dir.copy(WriteFixture(name), std::string("y0-") + name);
        const std::string path = dir.copy(WriteFixture(name), std::string("y-") + name);
        TagInfo sent = Shown(path);
        Store(sent.year, "2024");
        sent.genreIndex = 8;
        Store(sent.genreText, "Jazz");
        ASSERT_NE(vbmp3_setTagInfo(path.c_str(), &sent, 1, 1), 0);
        const Fields now = Read(path);
        EXPECT_EQ(now.year, "2024");
        EXPECT_EQ(now.genre, "Jazz");
        const Split split = SplitFile(ReadAll(path));
        const std::string yearId = split.version == 2 ? "TYE" : split.version == 3 ? "TYER" : "TDRC";
        EXPECT_TRUE(std::any_of(split.frames.begin(), split.frames.end(), [&](const auto& f) { return f.first == yearId; }));
        const std::vector<std::string> owned{"TYE", "TYER", "TDRC", "TCO", "TCON"};
        EXPECT_TRUE(NotOwned(split, owned) == NotOwned(SplitFile(ReadAll(before)), owned));
        oracle.add(before, path, "year=2024\tgenre=Jazz");
    }
    {
        // Clearing fields removes their frames; the cleared comment reads back empty.
        const std::string before = dir.copy(WriteFixture("v23_dates.mp3"), "c0.mp3");
        const std::string path = dir.copy(WriteFixture("v23_dates.mp3"), "c.mp3");
        TagInfo sent = Shown(path);
        Store(sent.album, "");
        Store(sent.comment, "");
        ASSERT_NE(vbmp3_setTagInfo(path.c_str(), &sent, 1, 1), 0);
        EXPECT_EQ(Read(path).album, "");
        EXPECT_EQ(Read(path).comment, "");
        oracle.add(before, path, "album=\tcomment=");
    }
    EXPECT_EQ(oracle.verdict(), "");
}

// Both extended-header forms, the 2.4 footer, and a compressed frame that claims 256 MB: read
// in bounded memory (a child under RLIMIT_AS), with the text it holds.
TEST(TagWrite, ReadsTagsByTheStandard)
{
    Locale locale("en_US.UTF-8");
    EXPECT_EQ(Read(WriteFixture("ext_header_23.mp3")).title, "Old title");
    const Fields ext24 = Read(WriteFixture("ext_header_24.mp3"));
    EXPECT_EQ(ext24.genre, "Rock");
    EXPECT_EQ(ext24.genreIndex, 17);
    EXPECT_EQ(Read(WriteFixture("footer_24.mp3")).title, "Old title");

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit as{};
        getrlimit(RLIMIT_AS, &as);
        // What the process maps now, plus 128 MB: inflating the frame whole needs more.
        std::size_t mapped = 0;
        std::istringstream status(ReadAll("/proc/self/status"));
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0)
                mapped = std::stoul(line.substr(7)) * 1024;
        as.rlim_cur = mapped + (128u << 20);
        setrlimit(RLIMIT_AS, &as);
        const Fields f = Read(WriteFixture("bomb.mp3"));
        _exit(f.title == "Bomb title" && f.artist == "Bomb artist" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

namespace {

// Runs `write` in a child whose files may not grow past `limit` bytes (SIGXFSZ ignored, so a
// write past it fails with EFBIG as on a full disk); its result.
int WriteUnderSizeLimit(const std::string& path, const TagInfo& t, rlim_t limit)
{
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit r{};
        getrlimit(RLIMIT_FSIZE, &r);
        r.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &r);
        _exit(vbmp3_setTagInfo(path.c_str(), &t, 1, 1) != 0 ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TagInfo Retitled(const std::string& path, const std::string& title)
{
    TagInfo t = Shown(path);
    Store(t.title, title);
    return t;
}

} // namespace

// A write that cannot be done safely fails and leaves the file byte-identical, with no temporary
// file: a full disk (size limit, and a small tmpfs where one can be mounted), a read-only file,
// a hard-linked file whose tag must grow.
TEST(TagWrite, FailuresLeaveTheFileAsItWas)
{
    Locale locale("en_US.UTF-8");
    TempDir dir;
    struct Case {
        const char* fixture;
        bool growLimit;  // the limit leaves no room for the copy (else: none for an appended ID3v1)
    };
    for (const Case& c : {Case{"apic_no_padding.mp3", true}, Case{"untagged.mp3", false}, Case{"v1_only.mp3", true}}) {
        SCOPED_TRACE(c.fixture);
        const std::string path = dir.copy(WriteFixture(c.fixture), c.fixture);
        const std::string before = ReadAll(path);
        const TagInfo t = Retitled(path, std::string(60, 'L'));
        const rlim_t limit = before.size() + (c.growLimit ? 100 : 0);
        const int result = WriteUnderSizeLimit(path, t, limit);
        if (std::string(c.fixture) == "v1_only.mp3") {
            EXPECT_EQ(result, 1) << "an ID3v1 tag rewritten in place needs no room";
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_TRUE(ReadAll(path) == before);
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"apic_no_padding.mp3", "untagged.mp3", "v1_only.mp3"}));

    {  // read-only
        const std::string path = dir.copy(WriteFixture("v23_dates.mp3"), "ro.mp3");
        chmod(path.c_str(), 0444);
        const std::string before = ReadAll(path);
        const TagInfo t = Retitled(path, "x");
        EXPECT_EQ(vbmp3_setTagInfo(path.c_str(), &t, 1, 1), 0);
        EXPECT_TRUE(ReadAll(path) == before);
        chmod(path.c_str(), 0644);
    }
    {  // a second name: a tag that must grow is refused; one that fits is written for both names
        const std::string path = dir.copy(WriteFixture("apic_no_padding.mp3"), "linked.mp3");
        const std::string other = dir.path() + "/other-name.mp3";
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
        const std::string before = ReadAll(path);
        const TagInfo t = Retitled(path, "A longer title than the tag has room for");
        EXPECT_EQ(vbmp3_setTagInfo(path.c_str(), &t, 1, 1), 0);
        EXPECT_TRUE(ReadAll(path) == before);
        const std::string fits = dir.copy(WriteFixture("v23_dates.mp3"), "fits.mp3");
        const std::string fitsOther = dir.path() + "/fits-other.mp3";
        ASSERT_EQ(link(fits.c_str(), fitsOther.c_str()), 0);
        const TagInfo u = Retitled(fits, "Short");
        EXPECT_NE(vbmp3_setTagInfo(fits.c_str(), &u, 1, 1), 0);
        EXPECT_EQ(Read(fitsOther).title, "Short");
    }

    // A small tmpfs that the grown copy does not fit in (root only, where mount works).
    if (geteuid() == 0) {
        const std::string mnt = dir.path() + "/small";
        fs::create_directory(mnt);
        if (mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") == 0) {
            const std::string path = mnt + "/a.mp3";
            fs::copy_file(WriteFixture("apic_no_padding.mp3"), path);
            const std::string before = ReadAll(path);
            // Fill the rest of the space.
            {
                std::ofstream fill(mnt + "/fill", std::ios::binary);
                const std::string block(4096, 'f');
                while (fill.write(block.data(), block.size()))
                    ;
            }
            const TagInfo t = Retitled(path, "Does not fit on this disk");
            EXPECT_EQ(vbmp3_setTagInfo(path.c_str(), &t, 1, 1), 0);
            EXPECT_TRUE(ReadAll(path) == before);
            EXPECT_EQ(std::distance(fs::directory_iterator(mnt), fs::directory_iterator()), 2);
            umount(mnt.c_str());
        } else {
            std::cout << "[   NOTE   ] no tmpfs could be mounted; the size-limit cases stand for a full disk\n";
        }
    }
}

// The file keeps its identity: written through a symbolic link, the link stays and its target
// changes; a file of another owner (group-writable) keeps owner, mode and extended attributes
// (an ACL among them) even when the tag grows; our own leftover temporary files are removed,
// nobody else's.
TEST(TagWrite, KeepsTheFilesIdentity)
{
    Locale locale("en_US.UTF-8");
    TempDir dir;
    {
        const std::string target = dir.copy(WriteFixture("apic_no_padding.mp3"), "target.mp3");
        const std::string linkPath = dir.path() + "/link.mp3";
        ASSERT_EQ(symlink("target.mp3", linkPath.c_str()), 0);
        const TagInfo t = Retitled(linkPath, "Through the link, grown");
        EXPECT_NE(vbmp3_setTagInfo(linkPath.c_str(), &t, 1, 1), 0);
        EXPECT_TRUE(fs::is_symlink(linkPath));
        EXPECT_EQ(Read(target).title, "Through the link, grown");
    }
    if (geteuid() == 0) {
        const std::string path = dir.copy(WriteFixture("apic_no_padding.mp3"), "theirs.mp3");
        ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        ASSERT_EQ(chmod(path.c_str(), 0664), 0);
        const bool xattrs = setxattr(path.c_str(), "user.vspl.note", "kept", 4, 0) == 0;
        // A POSIX ACL: owner rw, user 1234 r, group rw, mask rw, others r.
        std::string acl("\x02\0\0\0", 4);
        const auto entry = [&](int tag, int perm, std::uint32_t id) {
            acl += std::string{static_cast<char>(tag), static_cast<char>(tag >> 8), static_cast<char>(perm), 0};
            acl += std::string{static_cast<char>(id), static_cast<char>(id >> 8), static_cast<char>(id >> 16),
                               static_cast<char>(id >> 24)};
        };
        entry(0x01, 6, 0xFFFFFFFF);
        entry(0x02, 4, 1234);
        entry(0x04, 6, 0xFFFFFFFF);
        entry(0x10, 6, 0xFFFFFFFF);
        entry(0x20, 4, 0xFFFFFFFF);
        const bool acls = setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
        struct stat st0{};
        stat(path.c_str(), &st0);
        const TagInfo t = Retitled(path, "A title long enough to make the tag grow");
        EXPECT_NE(vbmp3_setTagInfo(path.c_str(), &t, 1, 1), 0);
        struct stat st1{};
        stat(path.c_str(), &st1);
        EXPECT_NE(st1.st_ino, st0.st_ino) << "the tag grew: a new file";
        EXPECT_EQ(st1.st_uid, 65534u);
        EXPECT_EQ(st1.st_gid, 65534u);
        EXPECT_EQ(st1.st_mode, st0.st_mode);
        if (xattrs) {
            char v[16] = {};
            EXPECT_EQ(getxattr(path.c_str(), "user.vspl.note", v, sizeof v), 4);
            EXPECT_STREQ(v, "kept");
        }
        if (acls) {
            std::string got(256, '\0');
            const ssize_t n = getxattr(path.c_str(), "system.posix_acl_access", got.data(), got.size());
            ASSERT_GT(n, 0);
            got.resize(static_cast<std::size_t>(n));
            EXPECT_TRUE(got == acl) << "the ACL is kept";
        }
    }
    {
        // Leftovers: ours, a minute old, go; a fresh one (a write under way) and other files stay.
        TempDir d2;
        const std::string path = d2.copy(WriteFixture("v23_dates.mp3"), "song.mp3");
        const auto make = [&](const std::string& name, int age) {
            WriteAll(d2.path() + "/" + name, "x");
            const timespec t[2] = {{time(nullptr) - age, 0}, {time(nullptr) - age, 0}};
            utimensat(AT_FDCWD, (d2.path() + "/" + name).c_str(), t, 0);
        };
        make(".song.mp3.vbmp3-Ab12Cd", 120);
        make(".other.mp3.vbmp3-Zz99Yy", 3600);
        make(".song.mp3.vbmp3-Fresh1", 5);
        make("song.mp3.vbmp3-NoDot1", 3600);
        make(".song.mp3.vbmp3-TooLong", 3600);
        const TagInfo t = Retitled(path, "x");
        EXPECT_NE(vbmp3_setTagInfo(path.c_str(), &t, 1, 1), 0);
        EXPECT_EQ(d2.entries(), (std::vector<std::string>{".song.mp3.vbmp3-Fresh1", ".song.mp3.vbmp3-TooLong",
                                                          "song.mp3", "song.mp3.vbmp3-NoDot1"}));
    }
}

// Every MP3 of the fuzz corpus and of the fixtures: WRITE either succeeds, keeping every frame it
// does not own and every byte after the tag (checked by us and by mutagen), or fails and leaves
// the file byte-identical.
TEST(TagWrite, CorpusKeepsEveryByteItDoesNotOwn)
{
    Locale locale("en_US.UTF-8");
    TempDir dir;
    Oracle oracle(dir.path());
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    for (const auto& e : fs::directory_iterator(VBMP3_CORPUS_DIR)) {
        std::string media = ReadAll(e.path().string());
        media = media.substr(0, media.find("\n--lyrics--\n"));
        files.emplace_back("corpus-" + e.path().filename().string(), media);
    }
    for (const auto& e : fs::directory_iterator(std::getenv("VBMP3_WRITE_FIXTURES")))
        if (e.path().extension() == ".mp3")
            files.emplace_back("fixture-" + e.path().filename().string(), ReadAll(e.path().string()));
    int written = 0, refused = 0;
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string before = dir.path() + "/before-" + name, path = dir.path() + "/" + name;
        WriteAll(before, bytes);
        WriteAll(path, bytes);
        TagInfo t = Shown(path);
        Store(t.title, kNewTitle);
        if (vbmp3_setTagInfo(path.c_str(), &t, 1, 1) == 0) {
            EXPECT_TRUE(ReadAll(path) == bytes) << "a refused write changed the file";
            ++refused;
            continue;
        }
        ++written;
        const Split old = SplitFile(bytes), now = SplitFile(ReadAll(path));
        EXPECT_TRUE(NotOwned(now, {"TIT2", "TT2"}) == NotOwned(old, {"TIT2", "TT2"})) << "a frame not owned changed";
        EXPECT_TRUE(now.after == old.after) << "bytes after the tag changed";
        EXPECT_EQ(Read(path).title, kNewTitle);
        oracle.add(before, path, "title=" + kNewTitle);
    }
    std::cout << "[   NOTE   ] " << written << " written, " << refused << " refused\n";
    EXPECT_GT(written, 20);
    EXPECT_EQ(oracle.verdict(), "");
    EXPECT_EQ(dir.entries().size(), 2 * files.size()) << "no temporary file left";
}

// The bit rate counts audio frames only: junk after the last frame and the APEv2, Lyrics3v2 and
// ID3v1 tags at the end are no audio. CBR gives the frames' rate; VBR their average, the same
// with or without those tails.
TEST_F(Engine, BitRateCountsAudioFramesOnly)
{
    struct Case {
        const char* file;
        int bitRate;  // 0: that of the plain VBR file
    };
    const auto rateOf = [](const std::string& path, int32_t* number3) {
        InputInfo in{};
        vbmp3_open(path.c_str(), &in);
        MpegInfo m{};
        vbmp3_getMpegInfo(&m);
        *number3 = in.number3;
        vbmp3_close();
        return m.bitRate;
    };
    int32_t n3 = 0;
    const int vbr = rateOf(WriteFixture("vbr.mp3"), &n3);
    EXPECT_GT(vbr, 8);
    for (const Case& c : {Case{"untagged.mp3", 64}, Case{"junk_after_frames.mp3", 64}, Case{"ape_lyrics_tail.mp3", 64},
                          Case{"vbr_tail.mp3", 0}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(rateOf(WriteFixture(c.file), &n3), c.bitRate ? c.bitRate : vbr);
        EXPECT_EQ(n3, c.bitRate ? c.bitRate : vbr);
    }
}
