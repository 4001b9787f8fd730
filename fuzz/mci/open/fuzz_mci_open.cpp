// Files as each device opens them: the first byte picks the device (w: WAVE, m: MIDI, a: AVI),
// the rest is the file. Any bytes must fail to open or play, seek and close without a crash or a
// hang.
#include "vsplmci.h"
#include "vspl/audio.h"
#include "../../common/input_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void sink(void*, const std::uint8_t* rgb32, int width, int height, int stride, std::int64_t)
{
    // Touch the last pixel: the picture must be as large as it says.
    volatile std::uint8_t last = rgb32[static_cast<std::size_t>(height - 1) * static_cast<std::size_t>(stride) +
                                       static_cast<std::size_t>(width) * 4 - 1];
    (void)last;
}

void pump(int ms)
{
    for (int i = 0; i < ms / 10; ++i) {
        vspl::audio::Output::instance().pump(441);
        usleep(200);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool setup = [] {
        vspl::audio::Output::instance().setManualPump(true);
        vsplmci_registerFrameSink(1, &sink, nullptr, 64, 48);
        return true;
    }();
    (void)setup;
    if (size < 1)
        return 0;
    const char* extension = data[0] == 'm' ? ".mid" : data[0] == 'a' ? ".avi" : ".wav";
    const FuzzInputFile input("mci-open", extension, data + 1, size - 1);
    const std::string& path = input.path();
    char answer[64];
    if (mciSendString(("open \"" + path + "\" Alias MediaFile").c_str(), answer, sizeof answer, nullptr) == 0) {
        mciSendString("window MediaFile handle 1", answer, sizeof answer, nullptr);
        mciSendString("status MediaFile length", answer, sizeof answer, nullptr);
        const long length = std::atol(answer);
        mciSendString("play MediaFile", answer, sizeof answer, nullptr);
        pump(100);
        mciSendString("status MediaFile position", answer, sizeof answer, nullptr);
        mciSendString(("seek MediaFile to " + std::to_string(length / 2)).c_str(), answer, sizeof answer, nullptr);
        mciSendString("play MediaFile", answer, sizeof answer, nullptr);
        pump(100);
        mciSendString("pause MediaFile", answer, sizeof answer, nullptr);
        mciSendString("seek MediaFile to end", answer, sizeof answer, nullptr);
        mciSendString("play MediaFile", answer, sizeof answer, nullptr);
        pump(30);
        mciSendString("status MediaFile mode", answer, sizeof answer, nullptr);
        mciSendString("close MediaFile", answer, sizeof answer, nullptr);
    }
    return 0;
}
