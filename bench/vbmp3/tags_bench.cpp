// CPU time of reading the tags of a folder of MP3 files, as the music list does at start-up.
//   vbmp3_tags_bench FOLDER [PASSES] [engine]   ("engine": that read alone, for a profiler)
// For every *.mp3 of FOLDER (sorted), each pass reads every file three ways:
//   engine   vbmp3_getFileTagInfo (the engine's own ID3v2 reader)
//   before   the engine's former read through TagLib's MPEG::File (ReadTagsWithTagLib, built for the tests and this bench)
//   taglib   TagLib's FileRef reading title and artist (the music list's floor in bench/player)
// Prints, per method, the median over the passes of CPU microseconds per file, then the ratios.
#include "tags_taglib.h"
#include "vbmp3.h"

#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FOLDER [PASSES]\n", argv[0]);
        return 2;
    }
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 9;
    const bool engineOnly = argc > 3 && std::string(argv[3]) == "engine";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(argv[1]))
        if (e.is_regular_file() && e.path().extension() == ".mp3")
            files.push_back(e.path().string());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no .mp3 files in %s\n", argv[1]);
        return 1;
    }
    vbmp3_init();

    std::vector<double> engine, before, floor;
    std::size_t found[3] = {};
    for (int p = 0; p < passes; ++p) {
        found[0] = found[1] = found[2] = 0;
        double t = CpuSeconds();
        for (const auto& f : files) {
            TagInfo info{};
            if (vbmp3_getFileTagInfo(f.c_str(), &info) && info.title[0] && info.artist[0])
                ++found[0];
        }
        engine.push_back(CpuSeconds() - t);
        if (engineOnly)
            continue;
        t = CpuSeconds();
        for (const auto& f : files) {
            const vbmp3::TagText tag = vbmp3::ReadTagsWithTagLib(f);
            if (!tag.title.empty() && !tag.artist.empty())
                ++found[1];
        }
        before.push_back(CpuSeconds() - t);
        t = CpuSeconds();
        for (const auto& f : files) {
            TagLib::FileRef ref(f.c_str(), false);
            if (!ref.isNull() && ref.tag() && !ref.tag()->title().isEmpty() && !ref.tag()->artist().isEmpty())
                ++found[2];
        }
        floor.push_back(CpuSeconds() - t);
    }
    const double n = static_cast<double>(files.size());
    if (engineOnly) {
        std::printf("engine (vbmp3_getFileTagInfo) %.2f us per file\n", Median(engine) / n * 1e6);
        vbmp3_free();
        return 0;
    }
    const double e = Median(engine) / n * 1e6, b = Median(before) / n * 1e6, f = Median(floor) / n * 1e6;
    std::printf("%zu files, median of %d passes, CPU per file (files with title and artist)\n", files.size(), passes);
    std::printf("  engine (vbmp3_getFileTagInfo)         %7.2f us  (%zu)\n", e, found[0]);
    std::printf("  before (TagLib MPEG::File + ID3v2)    %7.2f us  (%zu)\n", b, found[1]);
    std::printf("  TagLib FileRef, title and artist      %7.2f us  (%zu)\n", f, found[2]);
    std::printf("  speed-up against before %.2fx, against FileRef %.2fx   goal >= 3x against before\n", b / e, f / e);
    vbmp3_free();
    return found[0] == found[1] ? 0 : 1;
}
