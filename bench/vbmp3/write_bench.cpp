// Wall time of a tag write (vbmp3_setTagInfo) where the new tag fits in place and where it grows
// (a copy of the file), and the time and memory of reading a file whose title frame is a zlib
// bomb (a compressed frame claiming 512 MB).
//   vbmp3_write_bench FIXTURES_DIR LONG_PADDED.mp3 LONG_UNPADDED.mp3 [RUNS]
// Every write works on a fresh copy (the copying is not timed). Prints medians in milliseconds.
#include "vbmp3.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double WriteMs(const std::string& source, const std::string& work, const char* title)
{
    fs::copy_file(source, work, fs::copy_options::overwrite_existing);
    TagInfo t{};
    vbmp3_getFileTagInfo(work.c_str(), &t);
    std::snprintf(t.title, sizeof t.title, "%s", title);
    const auto start = std::chrono::steady_clock::now();
    const int ok = vbmp3_setTagInfo(work.c_str(), &t, 1, 1);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!ok) {
        std::fprintf(stderr, "write failed: %s\n", source.c_str());
        std::exit(1);
    }
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FIXTURES_DIR LONG_PADDED.mp3 LONG_UNPADDED.mp3 [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string fixtures = argv[1];
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 9;
    vbmp3_init();
    const std::string work = (fs::temp_directory_path() / "vbmp3-write-bench.mp3").string();
    std::vector<double> inPlace, grown, bomb;
    for (int i = 0; i < runs; ++i) {
        inPlace.push_back(WriteMs(argv[2], work, "A new title"));
        grown.push_back(WriteMs(argv[3], work, "A new title that makes the tag grow"));
        TagInfo t{};
        const auto start = std::chrono::steady_clock::now();
        vbmp3_getFileTagInfo((fixtures + "/bomb.mp3").c_str(), &t);
        bomb.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    fs::remove(work);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("size of the long file: %.1f MB\n", static_cast<double>(fs::file_size(argv[2])) / 1e6);
    std::printf("write, tag fits in place: %8.2f ms\n", Median(inPlace));
    std::printf("write, tag grows (copy):  %8.2f ms\n", Median(grown));
    std::printf("read of the zlib bomb:    %8.2f ms\n", Median(bomb));
    std::printf("peak resident memory:     %8.1f MB\n", static_cast<double>(ru.ru_maxrss) / 1024);
    return 0;
}
