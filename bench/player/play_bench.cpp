// The whole player's CPU while it plays an MP3 file: the main window shown, Timer1 ticking, the
// lyrics window refreshed, the engine decoding and mixing into SDL (run it with the dummy driver).
// Usage: player_bench_play <engine folder> <settings file> <seconds>
//   The settings file's FPath names a folder whose first entry is the MP3 file; Load(), entry 0
//   selected, then File1's DblClick plays it as a double click would.
// Prints: <CPU seconds while playing> <CPU seconds of the whole process> <furthest engine position
//         Timer1 showed, in seconds> <1 when the lyrics file was found>
#include "bench_common.h"
#include "player_setup.h"
#include "player/frmMain.h"
#include "vspl/shell.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <engine folder> <settings file> <seconds>\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    const int seconds = std::max(1, std::atoi(argv[3]));
    const vspl::AppPaths paths = vspl::bench::PlayerPaths(argv[1], argv[2]);

    vspl::frmMain window(paths);
    if (!window.Load())
        return 1;
    window.show();
    window.SelectEntry(0);

    double cpuStart = 0;
    // The furthest position Timer1 showed: the track may have ended by the last second.
    std::int32_t position = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &window,
                     [&] { position = std::max(position, vspl::Playback::instance().polledSeconds()); });
    QTimer::singleShot(0, &window, [&] {
        cpuStart = vspl::bench::ProcessCpu();
        window.File1_DblClick();
        watch.start(1000);
        QTimer::singleShot(seconds * 1000, Qt::PreciseTimer, &window, [] { QApplication::quit(); });
    });
    QApplication::exec();
    const double cpuPlay = vspl::bench::ProcessCpu() - cpuStart;
    const int lyrics = window.state.LyricsFileFound != 0 ? 1 : 0;
    window.QueryUnload();
    std::printf("%.3f %.3f %d %d\n", cpuPlay, vspl::bench::ProcessCpu(), int(position), lyrics);
    return 0;
}
