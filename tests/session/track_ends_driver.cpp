// Plays MP3 files one after another through the engine as the player does (close, open, seek to
// 0, play, then poll the position until the engine says it has stopped) and prints when each
// began and ended, on the monotonic clock a test's recorder uses.
//
//   track_ends_driver FILE[:pause|:seek]...
//
// ":pause" pauses 500 ms at 150 ms; ":seek" seeks to 1 s at 200 ms. One line a track:
//   <index> <play at, s> <ended at, s> <length, ms> <what>
// A track whose position stands still for 3 s while the engine says it plays is printed as
// "frozen" and the run ends with status 1.
#include "vbmp3.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE[:pause|:seek]...\n", argv[0]);
        return 2;
    }
    if (!vbmp3_init()) {
        std::fprintf(stderr, "the engine did not start\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::string path = argv[i];
        std::string what = "plain";
        if (const auto colon = path.rfind(':'); colon != std::string::npos) {
            what = path.substr(colon + 1);
            path.resize(colon);
        }
        vbmp3_close();
        InputInfo info{};
        if (!vbmp3_open(path.c_str(), &info)) {
            std::fprintf(stderr, "cannot open %s\n", path.c_str());
            return 2;
        }
        vbmp3_seek(0);
        const double start = Now();
        vbmp3_play();
        int32_t length = 0;
        vbmp3_getPositionMs(nullptr, &length);
        if (what == "pause") {
            Sleep(150);
            vbmp3_pause();
            Sleep(500);
            vbmp3_restart();
        } else if (what == "seek") {
            Sleep(200);
            vbmp3_seek(1);
        }
        int32_t last = -1;
        double still = Now();
        for (;;) {
            int32_t position = 0;
            const int32_t state = vbmp3_getPositionMs(&position, nullptr);
            const double now = Now();
            if (state == VBMP3_STATE_STOPPED) {
                std::printf("%d %.4f %.4f %d %s\n", i - 1, start, now, length, what.c_str());
                std::fflush(stdout);
                break;
            }
            if (position != last) {
                last = position;
                still = now;
            } else if (now - still > 3.0) {
                std::printf("%d %.4f %.4f %d frozen at %d ms\n", i - 1, start, now, length, position);
                return 1;
            }
            Sleep(5);
        }
    }
    vbmp3_close();
    vbmp3_free();
    return 0;
}
