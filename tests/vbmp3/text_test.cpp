// Text of no recorded encoding, end to end: the decoding table (make_text_fixtures.py) read from
// ID3v1 titles, ID3v2 titles marked ISO-8859-1 and lyrics files through the library's entry
// points, the texts the player shows; then a WRITE of each tagged file that changes other fields,
// read back by us and judged by mutagen with Python's codecs (text_oracle.py).
#include "support.h"
#include "test_locale.h"

#include <filesystem>

using namespace vbmp3test;
namespace fs = std::filesystem;

namespace {

// Fixtures are read from the folder named by VBMP3_TEXT_FIXTURES. If that variable is unset, they
// come from "text-fixtures" relative to the working directory.
std::string TextFixture(const std::string& name)
{
    const char* dir = std::getenv("VBMP3_TEXT_FIXTURES");
    return std::string(dir ? dir : "text-fixtures") + "/" + name;
}

// Decodes two hex digits at a time, so "4a20" gives the bytes 0x4a and 0x20. A trailing odd digit
// is dropped, and an empty cell gives an empty string.
std::string FromHex(std::string_view hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

// Writes the high nibble and then the low nibble in lower case, so the byte 0xE9 becomes "e9". The
// cast to unsigned char keeps bytes of 0x80 and above from indexing with a negative value.
std::string ToHex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (char c : bytes) {
        out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return out;
}

// One table line. The name and locale stay as text, and the other five columns arrive hex-decoded.
struct Row {
    std::string name, locale, bytes, v1, v2, lyrics, artist;
};

// Only lines that split into exactly seven tab-separated cells become rows; any other line is
// skipped without notice. getline drops an empty last cell, so a line whose final column is empty
// has six cells and is skipped too.
std::vector<Row> Table()
{
    std::vector<Row> rows;
    std::istringstream lines(ReadAll(TextFixture("table.tsv")));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            f.push_back(cell);
        if (f.size() == 7)
            rows.push_back({f[0], f[1], FromHex(f[2]), FromHex(f[3]), FromHex(f[4]), FromHex(f[5]), FromHex(f[6])});
    }
    return rows;
}

std::string Title(const std::string& path)
{
    // The struct is filled with 'z' first, so a field the call does not write cannot look like
    // zeros by chance.
    TagInfo t;
    std::memset(&t, 'z', sizeof t);
    vbmp3_getFileTagInfo(path.c_str(), &t);
    return Text(t.title);
}

std::string LyricsText(const std::string& path)
{
    vbmp3_setLyricsFile(path.c_str());
    // The buffer starts zero-filled, and the returned string ends at the first NUL in it. Clearing
    // the lyrics file afterwards keeps the next call from starting with this one still set.
    std::vector<char> text(4096);
    vbmp3_getLyricsText(text.data(), static_cast<int32_t>(text.size()));
    vbmp3_setLyricsFile("");
    return text.data();
}

template <std::size_t N>
void Store(char (&field)[N], const std::string& text)
{
    // Pads the whole field with spaces and copies at most N bytes, with no terminator. A 5-byte
    // text in a 30-byte field is followed by 25 spaces, and a longer text is cut at N.
    std::memset(field, ' ', N);
    std::memcpy(field, text.data(), std::min(N, text.size()));
}

class TempDir {
public:
    TempDir()
    {
        std::string t = (fs::temp_directory_path() / "vbmp3-text-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in t's own buffer, and path_ copies the result.
        path_ = mkdtemp(t.data());
    }
    ~TempDir()
    {
        // The error_code overload means a failed removal during destruction does not throw.
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

} // namespace

TEST(TextRule, DecodingTable)
{
    const std::vector<Row> rows = Table();
    // Guards against an empty or malformed table, which would otherwise let the loop pass without
    // checking anything.
    ASSERT_GE(rows.size(), 20u) << "the fixture script wrote the table";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name + " under " + r.locale);
        // The locale is set for this row only; the Locale object puts the previous LC_ALL back at
        // the end of each iteration.
        Locale locale(r.locale.c_str());
        EXPECT_EQ(Title(TextFixture(r.name + ".v1.mp3")), r.v1) << "ID3v1";
        EXPECT_EQ(Title(TextFixture(r.name + ".v2.mp3")), r.v2) << "ID3v2 marked ISO-8859-1";
        EXPECT_EQ(LyricsText(TextFixture(r.name + ".txt")), r.lyrics + "\nsecond line\n") << "lyrics file";
    }
}

// A WRITE that changes the artist and the album leaves each row's title showing the same text;
// mutagen finds the title's bytes untouched and the new texts in forms every reader decodes alike.
TEST(TextRule, WriteKeepsWhatWasShown)
{
    const std::string album = "\xCE\xA9 \xE2\x9C\x93 Album";  // Ω ✓: in none of the pages
    TempDir dir;
    std::string list;
    for (const Row& r : Table()) {
        Locale locale(r.locale.c_str());
        for (const char* kind : {".v1.mp3", ".v2.mp3"}) {
            SCOPED_TRACE(r.name + kind + " under " + r.locale);
            const std::string path = dir.path() + "/" + r.name + kind;
            // The test works on a copy, so the shared fixtures stay unchanged for the other tests.
            // Each name and kind pair is unique, so copy_file never finds an existing target.
            fs::copy_file(TextFixture(r.name + kind), path);
            TagInfo shown{};
            vbmp3_getFileTagInfo(path.c_str(), &shown);
            TagInfo sent;
            // Every field not passed through Store keeps the 0x55 filler.
            std::memset(&sent, 0x55, sizeof sent);
            Store(sent.title, Text(shown.title));
            Store(sent.artist, r.artist);
            Store(sent.album, album);
            Store(sent.year, Text(shown.year));
            Store(sent.comment, Text(shown.comment));
            sent.genreIndex = shown.genreIndex;
            Store(sent.genreText, Text(shown.genreText));
            ASSERT_NE(vbmp3_setTagInfo(path.c_str(), &sent, 1, 1), 0);

            TagInfo back{};
            vbmp3_getFileTagInfo(path.c_str(), &back);
            EXPECT_EQ(Text(back.title), Text(shown.title)) << "the title shows as before";
            EXPECT_EQ(Text(back.artist), r.artist);
            EXPECT_EQ(Text(back.album), album);
            EXPECT_EQ(Text(back.year), Text(shown.year));
            // Each line gives the oracle six tab-separated columns: locale, written file, original
            // bytes, shown title, new artist and album. All but the first two are in hex.
            list += r.locale + "\t" + path + "\t" + ToHex(r.bytes) + "\t" + ToHex(Text(shown.title)) + "\t" +
                    ToHex(r.artist) + "\t" + ToHex(album) + "\n";
        }
    }
    const std::string listFile = dir.path() + "/oracle.list", out = dir.path() + "/oracle.out";
    WriteAll(listFile, list);
    // Standard output and standard error both go to out, so a non-zero exit prints everything the
    // oracle said.
    const std::string cmd = std::string(VBMP3_ORACLE_PYTHON) + " " + VBMP3_TEXT_ORACLE_SCRIPT + " " + listFile + " > " +
                            out + " 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_EQ(rc, 0) << ReadAll(out);
}
