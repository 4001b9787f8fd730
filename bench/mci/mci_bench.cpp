// Measures the MCI service's own work:
//   mci_bench midi <file.mid>            render the whole song through the sequencer device as
//                                        fast as the audio output's manual pump allows
//   mci_bench avi <file.avi> <w> <h>     decode every picture and sound block, converting the
//                                        pictures as for a w x h picture box
//   mci_bench wave <file.wav>            play in real time through the audio device (CPU is
//                                        measured by the caller)
// Each prints "seconds=<wall> media=<media seconds>" on one line.
#include "ff_media.h"
#include "vsplmci.h"
#include "vspl/audio.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ask(const std::string& command)
{
    char buffer[256] = {0};
    if (mciSendString(command.c_str(), buffer, 255, nullptr) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return buffer;
}

int midi(const char* path)
{
    auto& out = vspl::audio::Output::instance();
    out.setManualPump(true);
    ask(std::string("open \"") + path + "\" Alias MediaFile");
    const double length = std::stod(ask("status MediaFile length")) / 1000.0;
    const double start = now();
    ask("play MediaFile");
    while (ask("status MediaFile mode") != "stopped")
        out.pump(4096);
    const double seconds = now() - start;
    ask("close MediaFile");
    std::printf("seconds=%.3f media=%.3f\n", seconds, length);
    return 0;
}

int avi(const char* path, int w, int h)
{
    const double start = now();
    std::int64_t audioFrames = 0;
    const std::int64_t pictures = vspl::mci::FfMedia::decodeAll(path, w, h, &audioFrames);
    const double seconds = now() - start;
    if (pictures < 0)
        return 1;
    std::printf("seconds=%.3f pictures=%lld audio_frames=%lld\n", seconds, static_cast<long long>(pictures),
                static_cast<long long>(audioFrames));
    return 0;
}

int wave(const char* path)
{
    ask(std::string("open \"") + path + "\" Alias MediaFile");
    const double length = std::stod(ask("status MediaFile length")) / 1000.0;
    const double start = now();
    ask("play MediaFile");
    // Polled as the player polls: every 100 ms.
    while (ask("status MediaFile mode") != "stopped")
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double seconds = now() - start;
    ask("close MediaFile");
    std::printf("seconds=%.3f media=%.3f\n", seconds, length);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "midi") == 0)
        return midi(argv[2]);
    if (argc >= 5 && std::strcmp(argv[1], "avi") == 0)
        return avi(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc >= 3 && std::strcmp(argv[1], "wave") == 0)
        return wave(argv[2]);
    std::fprintf(stderr, "usage: mci_bench midi FILE | avi FILE W H | wave FILE\n");
    return 2;
}
