// The floor for the music list: the title and artist of every MP3 file of a folder read with
// TagLib alone (no audio properties), in the order of the file names.
// Usage: player_bench_taglib <folder> [passes]
// Prints: <median seconds of a pass> <files> <files with a title and an artist>
#include "bench_common.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [passes]\n", argv[0]);
        return 2;
    }
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(argv[1]))
        if (e.is_regular_file() && e.path().extension() == ".mp3")
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());

    std::vector<double> times;
    std::size_t tagged = 0;
    for (int p = 0; p < passes; ++p) {
        tagged = 0;
        const double start = vspl::bench::Now();
        for (const auto& f : files) {
            TagLib::FileRef ref(f.c_str(), false);
            if (ref.isNull() || !ref.tag())
                continue;
            const std::string title = ref.tag()->title().to8Bit(true);
            const std::string artist = ref.tag()->artist().to8Bit(true);
            if (!title.empty() && !artist.empty())
                ++tagged;
        }
        times.push_back(vspl::bench::Now() - start);
    }
    std::printf("%.6f %zu %zu\n", vspl::bench::Median(times), files.size(), tagged);
    return 0;
}
