// Command strings: the parser must take any bytes, and a command on an open device must either
// answer inside the buffer or fail leaving the buffer as it was. "open" is only parsed here,
// never executed, so the fuzzer cannot reach files of the machine.
#include "command.h"
#include "vsplmci.h"
#include "vspl/audio.h"
#include "../../common/input_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A 50 ms silent WAVE open under the alias MediaFile. Its file goes once it is open: the device
// reads from its own descriptor.
void ensureOpen()
{
    static const std::vector<std::uint8_t> wave = [] {
        vspl::audio::Output::instance().setManualPump(true);
        std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                         16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0,
                                         'd', 'a', 't', 'a', 0x20, 0x03, 0, 0};
        wav.resize(wav.size() + 800);
        const std::uint32_t riffSize = static_cast<std::uint32_t>(wav.size() - 8);
        std::memcpy(wav.data() + 4, &riffSize, 4);
        return wav;
    }();
    char buffer[8];
    if (mciSendString("status MediaFile mode", buffer, sizeof buffer, nullptr) != 0) {
        const FuzzInputFile file("mci", ".wav", wave.data(), wave.size());
        mciSendString(("open \"" + file.path() + "\" Alias MediaFile").c_str(), nullptr, 0, nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The parser gets an exact-size heap copy: a read one past the end is a read past an
    // allocation (a std::string would hold short inputs inside itself, followed by its NUL).
    const std::vector<char> exact(data, data + size);
    vspl::mci::Command cmd;
    if (vspl::mci::parseCommand(std::string_view(exact.data(), exact.size()), cmd) != 0 || cmd.verb == "open")
        return 0;
    // The service itself takes NUL-terminated text, as the player sends it.
    const std::string text(reinterpret_cast<const char*>(data), size);
    ensureOpen();
    // Whatever the command, the answer stays inside the announced length and ends with a NUL.
    char buffer[32];
    std::memset(buffer, 'u', sizeof buffer);
    const unsigned announced = static_cast<unsigned>(size % 17);
    const int error = mciSendString(text.c_str(), buffer, announced, nullptr);
    for (unsigned i = announced; i < sizeof buffer; ++i)
        if (buffer[i] != 'u')
            __builtin_trap();
    if (error == 0 && announced > 0 && std::memchr(buffer, '\0', announced) == nullptr)
        __builtin_trap();
    if (error != 0 && std::memchr(buffer, '\0', sizeof buffer) != nullptr)
        __builtin_trap();
    vspl::audio::Output::instance().pump(441);
    return 0;
}
