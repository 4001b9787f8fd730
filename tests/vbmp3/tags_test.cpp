// ID3 tags: reading every version and text encoding, the record's text rule, and writing back
// with the audio untouched and failed writes leaving the file as it was.
#include "support.h"
#include "test_locale.h"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vbmp3test;
namespace fs = std::filesystem;

namespace {

// A record as the program fills it: each text left-aligned and blank-padded.
template <std::size_t N>
void Store(char (&field)[N], const std::string& text)
{
    // The field is blanked first, so a shorter text leaves trailing spaces and no NUL, and a text
    // of N or more bytes fills the field exactly, cut at byte N.
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

TagInfo ProgramTag(const std::string& title, const std::string& artist, const std::string& album,
                   const std::string& year, const std::string& comment, int genre, const std::string& genreText)
{
    TagInfo t;
    // Every byte that no Store below covers, padding included, holds 0x55 rather than zero, so a
    // write that depended on zeroed bytes would show up.
    std::memset(&t, 0x55, sizeof t);
    Store(t.title, title);
    Store(t.artist, artist);
    Store(t.album, album);
    Store(t.year, year);
    Store(t.comment, comment);
    t.genreIndex = genre;
    Store(t.genreText, genreText);
    return t;
}

// Returns the whole ID3v2 tag length, the 10-byte header included, or 0 when the bytes do not
// start with "ID3" or are shorter than a header. Size bytes 00 00 02 01 give 2<<7 | 1 = 257, so
// 267.
std::size_t Id3v2Size(const std::string& bytes)
{
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0)
        return 0;
    // Each size byte carries 7 bits; the top bit is masked off.
    const auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]) & 0x7F); };
    return 10 + (b(6) << 21 | b(7) << 14 | b(8) << 7 | b(9));
}

// The MPEG frames of a file: what lies between the ID3v2 tag and an ID3v1 tag.
std::string AudioBytes(const std::string& bytes)
{
    const std::size_t start = Id3v2Size(bytes);
    std::size_t end = bytes.size();
    // An ID3v1 tag counts only when "TAG" sits 128 bytes from the end and past the ID3v2 tag,
    // which keeps end from falling below start.
    if (end >= start + 128 && bytes.compare(end - 128, 3, "TAG") == 0)
        end -= 128;
    return bytes.substr(start, end - start);
}

// A unique scratch directory per test, removed with everything in it when the object goes out of
// scope.
class TempDir {
public:
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "vbmp3-tags-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer itself, which std::string::data allows to be
        // written.
        path_ = mkdtemp(t.data());
    }
    ~TempDir()
    {
        std::error_code ec;
        // Owner rights go back on the directory first, so remove_all still works after a test
        // changed them.
        fs::permissions(path_, fs::perms::owner_all, ec);
        fs::remove_all(path_, ec);
    }
    std::string copy(const std::string& fixture)
    {
        const std::string to = path_ + "/" + fs::path(fixture).filename().string();
        fs::copy_file(Fixture(fixture), to, fs::copy_options::overwrite_existing);
        return to;
    }
    // Counts what the directory holds; the tests use it to show that a write left no temporary
    // file behind.
    std::size_t entries() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), fs::directory_iterator()));
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct Expected {
    std::string title, artist, album, year, comment, genreText;
    int genreIndex;
};

void ExpectTag(const TagInfo& t, const Expected& e)
{
    EXPECT_EQ(Text(t.title), e.title);
    EXPECT_EQ(Text(t.artist), e.artist);
    EXPECT_EQ(Text(t.album), e.album);
    EXPECT_EQ(Text(t.year), e.year);
    EXPECT_EQ(Text(t.comment), e.comment);
    EXPECT_EQ(t.genreIndex, e.genreIndex);
    EXPECT_EQ(Text(t.genreText), e.genreText);
}

} // namespace

TEST_F(Engine, ReadsEveryId3VersionAndEncoding)
{
    struct Case {
        const char* file;
        const char* locale;
        Expected tag;
    };
    // The record expected whenever every character of the fixture can be decoded; the Latin-1 case
    // below gets '?' for each character Latin-1 lacks.
    const Expected full{"Título ünïcode 日本", "Artist Ω", "Album", "2001", "A comment", "Rock", 17};
    const Case cases[] = {
        {"id3v23_enc0.mp3", "en_US.UTF-8", {"Título ünïcode ??", "Artist ?", "Album", "2001", "A comment", "Rock", 17}},
        {"id3v23_enc1.mp3", "en_US.UTF-8", full},
        {"id3v23_enc2.mp3", "en_US.UTF-8", full},
        {"id3v23_enc3.mp3", "en_US.UTF-8", full},
        {"id3v24_utf8.mp3", "en_US.UTF-8", full},
        {"id3v22.mp3", "en_US.UTF-8", full},
        // Legacy bytes in ID3v1 and in a Latin-1 frame read as the locale's code page.
        {"id3v1_sjis.mp3", "ja_JP.UTF-8", {"日本の歌", "Singer", "Disc", "1999", "Note", "Pop", 13}},
        {"id3v2_latin1_sjis.mp3", "ja_JP.UTF-8", {"日本の歌", "", "", "", "", "", 255}},
        // ID3v2 first, ID3v1 for what it lacks.
        {"v2_and_v1.mp3", "en_US.UTF-8", {"From v2", "Artist v2", "Album v1", "1988", "", "Jazz", 8}},
        // An APE tag between the frames and ID3v1 is passed over.
        {"ape.mp3", "en_US.UTF-8", {"With APE", "", "", "", "", "", 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The case's locale is in force while the tag is read, since legacy bytes are decoded with
        // its code page.
        Locale locale(c.locale);
        TagInfo t;
        // Filling the record with 'z' makes any field the reader leaves unwritten show up as text
        // instead of passing as blank.
        std::memset(&t, 'z', sizeof t);
        vbmp3_getFileTagInfo(Fixture(c.file).c_str(), &t);
        ExpectTag(t, c.tag);
        // The open file's tag is the same.
        InputInfo in{};
        vbmp3_open(Fixture(c.file).c_str(), &in);
        std::memset(&t, 'z', sizeof t);
        vbmp3_getTagInfo(&t);
        ExpectTag(t, c.tag);
        // Opening the file also copies the title into the input record.
        EXPECT_EQ(Text(in.title), c.tag.title);
    }
}

TEST_F(Engine, UntaggedOrMissingFileBlanksTheRecord)
{
    // Fixture("") names the fixture directory itself, so the reader is given a folder as well as a
    // missing file.
    for (const std::string& path : {Fixture("untagged.mp3"), Fixture("no such file.mp3"), Fixture("")}) {
        TagInfo t;
        std::memset(&t, 'z', sizeof t);
        vbmp3_getFileTagInfo(path.c_str(), &t);
        ExpectTag(t, {"", "", "", "", "", "", 255});
    }
}

TEST_F(Engine, TextFieldsAreCutOnCharacterBoundaries)
{
    TempDir dir;
    const std::string file = dir.copy("id3v24_utf8.mp3");
    struct Case {
        std::string title;
        std::string stored;  // what the 128-byte field holds, NULs included
    };
    // Each 日 is 3 UTF-8 bytes, so 43 of them make 129 bytes. Byte 128 falls inside the 43rd
    // character, so 42 characters (126 bytes) are kept, followed by two NULs.
    const Case cases[] = {
        {std::string(128, 'a'), std::string(128, 'a')},                       // full field, no NUL
        {std::string(130, 'b'), std::string(128, 'b')},
        {[] { std::string s; for (int i = 0; i < 43; ++i) s += "日"; return s; }(),  // 129 bytes
         [] { std::string s; for (int i = 0; i < 42; ++i) s += "日"; return s + std::string(2, '\0'); }()},
    };
    for (const Case& c : cases) {
        // Write the title with the program's own frame (TagLib) through a 2.4 tag.
        std::string bytes = ReadAll(file);
        const std::string audio = AudioBytes(bytes);
        // A UTF-8 text frame: encoding byte 3, then the text with no terminator.
        std::string frame = "\x03" + c.title;
        // Writes n as four 7-bit groups, the form ID3v2.4 uses for sizes. For example, 131 gives
        // 00 00 01 03.
        auto syncsafe = [](std::size_t n) {
            return std::string{static_cast<char>((n >> 21) & 0x7F), static_cast<char>((n >> 14) & 0x7F),
                               static_cast<char>((n >> 7) & 0x7F), static_cast<char>(n & 0x7F)};
        };
        // Frame header: ID, syncsafe size and two zero flag bytes.
        std::string body = "TIT2" + syncsafe(frame.size()) + std::string(2, '\0') + frame;
        // Version 4, revision 0 and no flags, with no padding. The original audio follows, and any
        // ID3v1 tag of the fixture is dropped.
        WriteAll(file, "ID3\x04" + std::string(2, '\0') + syncsafe(body.size()) + body + audio);
        TagInfo t;
        std::memset(&t, 'z', sizeof t);
        vbmp3_getFileTagInfo(file.c_str(), &t);
        EXPECT_EQ(std::string(t.title, 128), c.stored);
    }
}

TEST_F(Engine, WritesTagsKeepingTheAudioBytes)
{
    struct Case {
        const char* file;
        char versionAfter;  // 0: no ID3v2 tag is created
    };
    // Every ID3v2 tag stays in its own version, 2.2 included.
    const Case cases[] = {{"id3v23_enc1.mp3", 3}, {"id3v24_utf8.mp3", 4}, {"id3v22.mp3", 2},
                          {"untagged.mp3", 0}, {"id3v1_sjis.mp3", 0}, {"v2_and_v1.mp3", 3},
                          {"ape.mp3", 0},      {"freeformat.mp3", 0}};
    Locale locale("en_US.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const std::string file = dir.copy(c.file);
        // An unusual mode, set so that the check below shows the write kept it.
        chmod(file.c_str(), 0640);
        const std::string before = ReadAll(file);
        const TagInfo t = ProgramTag("New title", "Ünïcode Ω", "Album X", "1999", "Says 日本", 8, "Jazz");
        EXPECT_NE(vbmp3_setTagInfo(file.c_str(), &t, 1, 1), 0);
        const std::string after = ReadAll(file);
        EXPECT_EQ(AudioBytes(after), AudioBytes(before)) << "audio frames changed";
        // Every case ends with an ID3v1 tag, including files that had none before.
        EXPECT_EQ(after.compare(after.size() - 128, 3, "TAG"), 0) << "an ID3v1 tag is written";
        if (c.versionAfter) {
            ASSERT_EQ(after.compare(0, 3, "ID3"), 0);
            EXPECT_EQ(after[3], c.versionAfter);
        } else {
            EXPECT_NE(after.compare(0, 3, "ID3"), 0) << "no ID3v2 tag is created";
        }
        struct stat st{};
        stat(file.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << "permissions are kept";
        EXPECT_EQ(dir.entries(), 1u) << "no temporary file is left";
        TagInfo back;
        std::memset(&back, 'z', sizeof back);
        vbmp3_getFileTagInfo(file.c_str(), &back);
        // ID3v1 only: Latin-1 where it holds the text, else UTF-8: read back as written.
        ExpectTag(back, {"New title", "Ünïcode Ω", "Album X", "1999", "Says 日本", "Jazz", 8});
    }
}

TEST_F(Engine, WritingTheOpenFileKeepsItPlayingAndShowsTheNewTag)
{
    Locale locale("en_US.UTF-8");
    TempDir dir;
    const std::string file = dir.copy("id3v23_enc3.mp3");
    InputInfo in{};
    vbmp3_open(file.c_str(), &in);
    vbmp3_play();
    // One second is played before the write, so the write happens while the file is being read for
    // playback.
    Play(1000);
    const TagInfo t = ProgramTag("Rewritten", "A", "B", "2020", "C", 0, "Blues");
    EXPECT_NE(vbmp3_setTagInfo(file.c_str(), &t, 1, 1), 0);
    TagInfo back{};
    // The open file's tag shows the new values without the file being reopened.
    vbmp3_getTagInfo(&back);
    ExpectTag(back, {"Rewritten", "A", "B", "2020", "C", "Blues", 0});
    const auto x = Play(1000);
    int32_t pos = 0;
    // Another second of play gives state 1 at 2 s, and the 440 Hz power stays well above silence,
    // so playback went on through the write.
    EXPECT_EQ(State(&pos), 1);
    EXPECT_EQ(pos, 2);
    EXPECT_GT(Power(x, 2, 0, 440, Rate()), 0.05);
}

TEST_F(Engine, WritesId3v1InTheLegacyCodePage)
{
    Locale locale("ja_JP.UTF-8");
    TempDir dir;
    const std::string file = dir.copy("untagged.mp3");
    // Genre -1 is passed so that the written genre byte can be checked below.
    const TagInfo t = ProgramTag("日本の歌", "", "", "", "", -1, "");
    EXPECT_NE(vbmp3_setTagInfo(file.c_str(), &t, 1, 1), 0);
    const std::string after = ReadAll(file);
    // The title field starts 3 bytes after "TAG", at size - 125. It holds the title as 8 bytes in
    // the locale's legacy code page, then a NUL.
    EXPECT_EQ(after.substr(after.size() - 125, 9), std::string("\x93\xfa\x96\x7b\x82\xcc\x89\xcc\0", 9));
    EXPECT_EQ(static_cast<unsigned char>(after.back()), 255) << "no genre";
    TagInfo back{};
    vbmp3_getFileTagInfo(file.c_str(), &back);
    EXPECT_EQ(Text(back.title), "日本の歌");
}

TEST_F(Engine, FailedTagWriteLeavesTheFileAsItWas)
{
    const TagInfo t = ProgramTag("Title", "Artist", "", "", "", 1, "Classic Rock");
    {  // read-only file
        TempDir dir;
        const std::string file = dir.copy("id3v23_enc3.mp3");
        // Read-only: the write must return 0 and leave the bytes as they were, with no second
        // entry in the directory.
        chmod(file.c_str(), 0444);
        const std::string before = ReadAll(file);
        EXPECT_EQ(vbmp3_setTagInfo(file.c_str(), &t, 1, 1), 0);
        EXPECT_EQ(ReadAll(file), before);
        EXPECT_EQ(dir.entries(), 1u);
    }
    {  // vanished file, and a folder given as the file
        TempDir dir;
        // The path is never created, and a failed write must not create it.
        const std::string file = dir.path() + "/gone.mp3";
        EXPECT_EQ(vbmp3_setTagInfo(file.c_str(), &t, 1, 1), 0);
        EXPECT_FALSE(fs::exists(file));
        // A folder given as the file; the directory stays empty.
        EXPECT_EQ(vbmp3_setTagInfo(dir.path().c_str(), &t, 1, 1), 0);
        EXPECT_EQ(dir.entries(), 0u);
    }
    {  // full disk: writes beyond a size limit fail as they would on a full disk
        TempDir dir;
        const std::string file = dir.copy("id3v23_enc3.mp3");
        const std::string before = ReadAll(file);
        // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending
        // the test process. The limit is half the file, so no full copy of it can be written.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = before.size() / 2;
        setrlimit(RLIMIT_FSIZE, &small);
        const int result = vbmp3_setTagInfo(file.c_str(), &t, 1, 1);
        // The old limit comes back before the checks, so nothing else in this process runs under
        // it.
        setrlimit(RLIMIT_FSIZE, &old);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(ReadAll(file), before);
        EXPECT_EQ(dir.entries(), 1u) << "the partial copy is removed";
    }
}
