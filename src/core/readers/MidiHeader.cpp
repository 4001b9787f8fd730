// The byte searches of the MIDI header reader (Qt Core only, as the whole layer).
#include "vsmMIDIInfo.h"

#include "FileHead.h"
#include "vspl/codec.h"

#include <algorithm>
#include <optional>
#include <string_view>

namespace vspl {

namespace {

using Pos = std::optional<std::size_t>;

// The first occurrence of `what` that starts at `from` or later.
Pos Find(std::string_view bytes, std::string_view what, std::size_t from)
{
    if (from > bytes.size())
        return std::nullopt;
    const std::size_t at = bytes.find(what, from);
    return at == std::string_view::npos ? Pos{} : Pos{at};
}

// A big-endian 16-bit value, kept as the signed value it reads as; 0 when a byte is missing.
std::int16_t BigEndian16(std::string_view bytes, std::size_t at)
{
    if (at >= bytes.size() || bytes.size() - at < 2)
        return 0;
    const auto hi = static_cast<unsigned char>(bytes[at]);
    const auto lo = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(hi << 8 | lo));
}

} // namespace

MidiInfo ParseMidiInfo(const char* data, std::size_t size)
{
    MidiInfo info;
    const std::string_view bytes(data, size);
    const Pos header = Find(bytes, "MThd", 0);
    if (!header)
        return info;
    info.format = BigEndian16(bytes, *header + 8);
    info.tracks = BigEndian16(bytes, *header + 10);
    info.division = BigEndian16(bytes, *header + 12);

    // The first track runs from the first "MTrk" to the next one (or to the end of the file).
    const Pos first = Find(bytes, "MTrk", 0);
    if (!first)
        return info;
    const Pos second = Find(bytes, "MTrk", *first + 1);
    const Pos text = Find(bytes, std::string_view("\xFF\x01", 2), *first);
    const Pos name = Find(bytes, std::string_view("\xFF\x03", 2), *first);

    // The earlier of the first text event and the first name event; when there is no text event,
    // or the earlier one lies beyond the first track, the first name event within the first track.
    Pos chosen = (name && text && *name < *text) ? name : text;
    if (!chosen || (second && *chosen > *second)) {
        chosen = name;
        if (second && name && *name > *second)
            chosen.reset();
    }
    if (!chosen || *chosen + 2 >= bytes.size())
        return info;
    const std::size_t length = static_cast<unsigned char>(bytes[*chosen + 2]);
    const std::size_t start = *chosen + 3;
    const std::string_view title = bytes.substr(start, std::min(length, bytes.size() - start));
    info.title = QString::fromStdString(codec::ToSystemText(title));
    return info;
}

MidiInfo ReadMidiInfo(const QString& path)
{
    const FileHead file = ReadFileHead(path, static_cast<qint64>(kMidiReadLimit));
    if (!file.opened)
        return MidiInfo{};
    return ParseMidiInfo(file.bytes.constData(), static_cast<std::size_t>(file.bytes.size()));
}

} // namespace vspl
