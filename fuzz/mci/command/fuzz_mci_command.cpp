// Command strings: the parser must take any bytes, and a command on an open device must either
// answer inside the buffer or fail leaving the buffer as it was. "open" is only parsed here,
// never executed, so the fuzzer cannot reach files of the machine.
#include "command.h"
#include "vsplmci.h"
#include "vspl/audio.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A 50 ms silent WAVE in a temporary file, open under the alias MediaFile.
void ensureOpen()
{
    static const std::string path = [] {
        vspl::audio::Output::instance().setManualPump(true);
        char tmpl[] = "/tmp/vspl-fuzz-mci-XXXXXX.wav";
        const int fd = mkstemps(tmpl, 4);
        std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                         16, 0, 0, 0, 1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0,
                                         'd', 'a', 't', 'a', 0x20, 0x03, 0, 0};
        wav.resize(wav.size() + 800);
        const std::uint32_t riffSize = static_cast<std::uint32_t>(wav.size() - 8);
        std::memcpy(wav.data() + 4, &riffSize, 4);
        if (fd >= 0) {
            if (write(fd, wav.data(), wav.size()) != static_cast<ssize_t>(wav.size()))
                __builtin_trap();
            close(fd);
        }
        return std::string(tmpl);
    }();
    char buffer[8];
    if (mciSendString("status MediaFile mode", buffer, sizeof buffer, nullptr) != 0)
        mciSendString(("open \"" + path + "\" Alias MediaFile").c_str(), nullptr, 0, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    vspl::mci::Command cmd;
    if (vspl::mci::parseCommand(text, cmd) != 0 || cmd.verb == "open")
        return 0;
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
