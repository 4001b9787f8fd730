// BuildMusicList on a folder of MP3 files, with the real engine.
// Usage: player_bench_musiclist <engine folder> <settings file> [passes]
//   The settings file's FPath names the folder. Load() reads it, loads the engine from the
//   engine folder and builds the list once; then BuildMusicList() runs `passes` more times.
// Prints: <median seconds of a pass> <seconds of the build inside Load> <entries>
//         <entries listed as "title  -  artist">
#include "bench_common.h"
#include "player_setup.h"
#include "player/frmMain.h"
#include "vspl/FileListBox.h"
#include "vspl/shell.h"

#include <QApplication>
#include <QListWidget>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <engine folder> <settings file> [passes]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const int passes = argc > 3 ? std::max(1, std::atoi(argv[3])) : 7;
    const vspl::AppPaths paths = vspl::bench::PlayerPaths(argv[1], argv[2]);

    vspl::frmMain window(paths);
    const double loadStart = vspl::bench::Now();
    if (!window.Load())
        return 1;
    const double loadSeconds = vspl::bench::Now() - loadStart;

    std::vector<double> times;
    for (int p = 0; p < passes; ++p) {
        const double start = vspl::bench::Now();
        window.BuildMusicList();
        times.push_back(vspl::bench::Now() - start);
    }
    int tagged = 0;
    for (int i = 0; i < window.List1->count(); ++i)
        if (window.List1->item(i)->text().contains(QStringLiteral("  -  ")))
            ++tagged;
    if (window.List1->count() != window.File1->listCount())
        std::fprintf(stderr, "the music list has %d entries for %d files\n", window.List1->count(),
                     window.File1->listCount());
    std::printf("%.6f %.6f %d %d\n", vspl::bench::Median(times), loadSeconds, window.List1->count(), tagged);
    window.QueryUnload();
    return 0;
}
