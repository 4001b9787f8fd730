// vsmMIDIInfo: the header values and the title of a standard MIDI file, found by byte searches.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

namespace vspl {

struct MidiInfo {
    std::int16_t format = 0;
    std::int16_t tracks = 0;
    // A time-code division (top bit set) is kept as the signed 16-bit value it reads as.
    std::int16_t division = 0;
    QString title; // the chosen text or name event, decoded as system text; empty when none

    bool operator==(const MidiInfo&) const = default;
};

// The largest file the reader loads; a bigger one is searched in its first part only.
inline constexpr std::size_t kMidiReadLimit = 16 * 1024 * 1024;

// The record from a file's bytes. Never looks past `size`: header values whose bytes are missing
// stay 0, a header without any "MTrk" has no title, a length byte past the end gives no title,
// and a text running past the end is cut there.
MidiInfo ParseMidiInfo(const char* data, std::size_t size);

// Reads the file at `path`; a missing or unreadable file gives an empty record. Shows nothing.
MidiInfo ReadMidiInfo(const QString& path);

} // namespace vspl
