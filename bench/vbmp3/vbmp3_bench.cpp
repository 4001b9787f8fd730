// Measures the MP3 engine through its C entry points.
//   vbmp3_bench decode FILE        wall and CPU seconds to decode and mix the whole file (manual pump)
//   vbmp3_bench play FILE SECONDS  CPU seconds used by real-time playback (device or dummy)
//   vbmp3_bench seek FILE MINUTE   ms from vbmp3_seek to the first new sample played (median,
//                                  90th percentile and worst of 21; then the first seek after open)
//   vbmp3_bench wakeups FILE       wake-ups a second of the process's other threads while the
//                                  file plays in real time, then while it is paused (3 s each)
#include "vbmp3.h"
#include "vspl/audio.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

int Decode(const char* file)
{
    vbmp3_setManualPump(1);
    InputInfo in{};
    vbmp3_open(file, &in);
    vbmp3_seek(0);
    vbmp3_play();
    auto& out = vspl::audio::Output::instance();
    const std::size_t block = 16384;
    const auto start = Clock::now();
    const double cpu0 = CpuSeconds();
    int32_t pos = 0;
    while (vbmp3_getState(&pos) == 1)
        out.pump(block);
    const double took = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%.4f %.4f\n", took, CpuSeconds() - cpu0);
    return pos >= in.totalSec ? 0 : 1;
}

int Play(const char* file, int seconds)
{
    InputInfo in{};
    vbmp3_open(file, &in);
    vbmp3_seek(0);
    const double cpu0 = CpuSeconds();
    vbmp3_play();
    int32_t pos = 0;
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < end && vbmp3_getState(&pos) == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the player's poll
    vbmp3_stop();
    // Blocks the output played short because the decoder had not delivered in time.
    const auto underruns = vspl::audio::Output::instance().underruns();
    std::printf("%.4f %d %llu\n", CpuSeconds() - cpu0, static_cast<int>(pos),
                static_cast<unsigned long long>(underruns));
    return 0;
}

// Time from vbmp3_seek until the capture holds sound again (the file is a tone; the flush at
// the seek dropped whatever was pulled before it), pumping 1 ms at a time.
double TimeSeek(int target)
{
    auto& out = vspl::audio::Output::instance();
    const std::size_t tick = static_cast<std::size_t>(out.deviceFormat().sampleRate) / 1000;
    out.takeCapture();
    const auto start = Clock::now();
    vbmp3_seek(target);
    for (int i = 0; i < 100000; ++i) {
        out.pump(tick);
        const auto played = out.takeCapture();
        if (std::any_of(played.begin(), played.end(), [](float v) { return v != 0.0f; }))
            break;
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

int Seek(const char* file, int minute)
{
    vbmp3_setManualPump(1);
    auto& out = vspl::audio::Output::instance();
    out.setCapture(true);
    InputInfo in{};
    // The first seek comes straight after the open.
    vbmp3_open(file, &in);
    vbmp3_play();
    const double first = TimeSeek(minute * 60);
    // The others once the file has been open for a moment, as a listener would seek.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::vector<double> times;
    for (int trial = 0; trial < 21; ++trial) {
        vbmp3_seek(trial * 60 % std::max(in.totalSec, 1));  // somewhere else in between
        out.pump(4410);
        times.push_back(TimeSeek(minute * 60 + (trial % 3) * 7));  // three places near the minute
        out.pump(4410);
    }
    std::sort(times.begin(), times.end());
    std::printf("%.3f %.3f %.3f %.3f\n", times[times.size() / 2], times[times.size() * 9 / 10], times.back(), first);
    return 0;
}

// Voluntary context switches of every thread but the caller's: how often each was woken.
std::map<std::string, long> Wakeups()
{
    std::map<std::string, long> out;
    const std::string self = std::to_string(gettid());
    DIR* dir = opendir("/proc/self/task");
    if (!dir)
        return out;
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' || self == e->d_name)
            continue;
        std::ifstream status(std::string("/proc/self/task/") + e->d_name + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                out[e->d_name] = std::stol(line.substr(24));
        }
    }
    closedir(dir);
    return out;
}

double WakeupsPerSecond(int seconds)
{
    const auto before = Wakeups();
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    long total = 0;
    for (const auto& [tid, n] : Wakeups()) {
        const auto it = before.find(tid);
        total += n - (it == before.end() ? 0 : it->second);
    }
    return static_cast<double>(total) / seconds;
}

int CountWakeups(const char* file)
{
    InputInfo in{};
    vbmp3_open(file, &in);
    vbmp3_play();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double playing = WakeupsPerSecond(3);
    vbmp3_pause();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past the device's idle close
    const double paused = WakeupsPerSecond(3);
    vbmp3_close();
    std::printf("%.1f %.1f\n", playing, paused);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (vbmp3_init() == 0)
        return 2;
    if (argc >= 3 && std::strcmp(argv[1], "decode") == 0)
        return Decode(argv[2]);
    if (argc >= 4 && std::strcmp(argv[1], "play") == 0)
        return Play(argv[2], std::atoi(argv[3]));
    if (argc >= 4 && std::strcmp(argv[1], "seek") == 0)
        return Seek(argv[2], std::atoi(argv[3]));
    if (argc >= 3 && std::strcmp(argv[1], "wakeups") == 0)
        return CountWakeups(argv[2]);
    std::fprintf(stderr, "usage: vbmp3_bench decode FILE | play FILE SECONDS | seek FILE MINUTE | wakeups FILE\n");
    return 2;
}
