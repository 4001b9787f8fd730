#include "fuzz_entry.h"

#include "vbmp3.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string Folder()
{
    static const std::string dir = [] {
        const char* base = std::getenv("TMPDIR");
        std::string t = std::string(base && *base ? base : "/tmp") + "/vbmp3-fuzz-XXXXXX";
        if (!mkdtemp(t.data()))
            std::abort();
        return t;
    }();
    static const bool cleaned = [] {
        std::atexit([] {
            std::remove((dir + "/input.mp3").c_str());
            std::remove((dir + "/input.txt").c_str());
            rmdir(dir.c_str());
        });
        return true;
    }();
    (void)cleaned;
    return dir;
}

void Write(const std::string& path, std::string_view bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

std::string Read(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
        bytes.append(buf, n);
    std::fclose(f);
    return bytes;
}

// Where a file's first ID3v2 tag ends (its footer included), as its header says; 0 without one.
std::size_t FirstTagEnd(std::string_view b)
{
    std::size_t end = 0;
    if (b.size() >= 10 && b.substr(0, 3) == "ID3") {
        const auto u = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(b[i]) & 0x7F); };
        end = 10 + (u(6) << 21 | u(7) << 14 | u(8) << 7 | u(9));
        if (b[3] == 4 && (b[5] & 0x10))
            end += 10;
    }
    return end;
}

// The bytes after a file's first ID3v2 tag, without an ID3v1 tag at the end.
std::string_view AfterFirstTag(std::string_view b)
{
    const std::size_t start = std::min(FirstTagEnd(b), b.size());
    std::size_t end = b.size();
    if (end - start >= 128 && b.substr(end - 128, 3) == "TAG")
        end -= 128;
    return b.substr(start, end - start);
}

} // namespace

int Vbmp3FuzzOne(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        vbmp3_init();
        vbmp3_setManualPump(1);
        return true;
    }();
    (void)ready;
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    const std::string_view marker = "\n--lyrics--\n";
    const auto cut = all.find(marker);
    const std::string_view media = all.substr(0, cut);
    const std::string_view lyrics = cut == std::string_view::npos ? std::string_view() : all.substr(cut + marker.size());
    const std::string mediaPath = Folder() + "/input.mp3";
    const std::string lyricsPath = Folder() + "/input.txt";
    Write(mediaPath, media);
    Write(lyricsPath, lyrics);

    TagInfo tag{};
    vbmp3_getFileTagInfo(mediaPath.c_str(), &tag);
    InputInfo info{};
    vbmp3_open(mediaPath.c_str(), &info);
    vbmp3_getTagInfo(&tag);
    MpegInfo mpeg{};
    vbmp3_getMpegInfo(&mpeg);
    vbmp3_setLyricsFile(lyricsPath.c_str());
    LyricsLines lines{};
    vbmp3_getLyrics(&lines);
    vbmp3_seek(0);
    vbmp3_play();
    int32_t seconds = 0;
    // Plays to the end, however long the stream claims to be: a bounded number of pumps,
    // with a seek near the end half-way.
    for (int i = 0; i < 40 && vbmp3_getState(&seconds) == 1; ++i) {
        vbmp3_pump(250);
        vbmp3_getLyrics(&lines);
        if (i == 4)
            vbmp3_seek(info.totalSec > 1 ? info.totalSec - 1 : 0);
    }
    vbmp3_stop();
    const int state = vbmp3_getState(&seconds);
    vbmp3_close();
    vbmp3_setLyricsFile("");

    // WRITE of a new title: it succeeds keeping every byte after the first tag, or fails leaving
    // the file as it was.
    TagInfo edit = tag;
    std::snprintf(edit.title, sizeof edit.title, "%s", "Fuzz title \xC3\xA9");
    const std::string before = Read(mediaPath);
    if (vbmp3_setTagInfo(mediaPath.c_str(), &edit, 1, 1) == 0) {
        if (Read(mediaPath) != before)
            std::abort();  // a refused write changed the file
    } else {
        const std::string after = Read(mediaPath);
        // A tag claiming more bytes than the file has is never rewritten: all that may change
        // is the ID3v1 tag at the end, or one appended.
        const bool pastEnd = FirstTagEnd(before) > before.size();
        const std::size_t kept = before.size() >= 128 && before.compare(before.size() - 128, 3, "TAG") == 0
                                     ? before.size() - 128
                                     : before.size();
        if (pastEnd ? after.compare(0, kept, before, 0, kept) != 0 : AfterFirstTag(after) != AfterFirstTag(before))
            std::abort();  // the audio or a further tag changed
    }
    return state;
}
