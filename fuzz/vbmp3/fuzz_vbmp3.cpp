// libFuzzer target for the MP3 engine's readers of outside bytes (frames, tags, lyrics, the track
// number and picture), and for its tag writer: a new title written into the media bytes must
// keep every byte after the first tag, or fail leaving the file as it was (else abort).
#include "fuzz_entry.h"
#include "vbmp3.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

std::string ReadFile(const std::string& path)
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

void CheckTagWrite(std::string_view media)
{
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/vspl-fuzz-write-XXXXXX.mp3";
    const int fd = mkstemps(path.data(), 4);
    if (fd < 0)
        std::abort();
    for (std::size_t done = 0; done < media.size();) {
        const ssize_t n = write(fd, media.data() + done, media.size() - done);
        if (n <= 0)
            std::abort();
        done += static_cast<std::size_t>(n);
    }
    close(fd);

    // The track number and the picture: a picture is part of the bytes, never more than they are.
    if (vbmp3_getFileTrackNumber(path.c_str()) < 0 ||
        static_cast<std::size_t>(vbmp3_getFilePicture(path.c_str(), nullptr, 0)) > media.size())
        std::abort();

    TagInfo tag{};
    vbmp3_getFileTagInfo(path.c_str(), &tag);
    std::snprintf(tag.title, sizeof tag.title, "%s", "Fuzz title \xC3\xA9");
    const std::string before(media);
    if (vbmp3_setTagInfo(path.c_str(), &tag, 1, 1) == 0) {
        if (ReadFile(path) != before)
            std::abort();  // a refused write changed the file
    } else {
        const std::string after = ReadFile(path);
        // A tag claiming more bytes than the file has is never rewritten, and a file without an
        // ID3v2 tag (one too short for its header included) gets none: all that may change is
        // the ID3v1 tag at the end, or one appended.
        const bool pastEnd = FirstTagEnd(before) > before.size() || FirstTagEnd(before) == 0;
        const std::size_t kept = before.size() >= 128 && before.compare(before.size() - 128, 3, "TAG") == 0
                                     ? before.size() - 128
                                     : before.size();
        if (pastEnd ? after.compare(0, kept, before, 0, kept) != 0 : AfterFirstTag(after) != AfterFirstTag(before))
            std::abort();  // the audio or a further tag changed
    }
    unlink(path.c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Vbmp3FuzzOne(data, size);
    const std::string_view all(reinterpret_cast<const char*>(data), size);
    CheckTagWrite(all.substr(0, all.find("\n--lyrics--\n")));
    return 0;
}
