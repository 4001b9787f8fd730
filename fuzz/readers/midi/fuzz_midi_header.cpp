// The MIDI header reader on any bytes, on every truncation of them (up to a few hundred bytes),
// and with "MThd" as the file's last four bytes. It must never read past the end (the sanitizers
// see that) and a title is never longer than the 255 bytes its length byte can announce.
#include "readers/vsmMIDIInfo.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {
void Check(const char* data, std::size_t size)
{
    const vspl::MidiInfo info = vspl::ParseMidiInfo(data, size);
    if (info.title.size() > 255)
        std::abort();
    const std::string_view bytes(data, size);
    if (bytes.find("MThd") == std::string_view::npos &&
        (info.format != 0 || info.tracks != 0 || info.division != 0 || !info.title.isEmpty()))
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    Check(bytes, size);
    for (std::size_t n = 0; n < std::min<std::size_t>(size, 300); ++n) {
        // A heap copy of exactly n bytes, so that a read past them is a read past an allocation
        // (a string would keep short copies inside itself, and a NUL after every copy).
        const std::vector<char> cut(bytes, bytes + n);
        Check(cut.data(), cut.size());
    }
    std::vector<char> tail(bytes, bytes + size);
    tail.insert(tail.end(), {'M', 'T', 'h', 'd'});
    tail.shrink_to_fit();
    Check(tail.data(), tail.size());
    return 0;
}
