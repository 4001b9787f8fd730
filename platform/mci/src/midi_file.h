// Standard MIDI files (and the RIFF RMID wrapper): the merged event list and its tempo map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vspl::mci {

// Sixteen bytes an event: a song holds millions of them.
struct MidiEvent {
    std::int64_t us = 0;        // time from the start of the song, microseconds
    std::uint32_t sysex = 0;    // for 0xF0: where its message starts in MidiSong::sysex
    std::uint8_t status = 0;    // channel message status byte, or 0xF0 for a system exclusive
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};
static_assert(sizeof(MidiEvent) == 16);

struct MidiSong {
    int format = 0;
    int tracks = 0;        // tracks read
    int division = 0;      // the header's division word
    std::vector<MidiEvent> events;  // sorted by time; events of equal time keep file order
    // The system exclusive messages, each its length (four bytes, little-endian) and then the
    // message without F0 and the final F7.
    std::vector<std::uint8_t> sysex;
    std::int64_t lengthUs = 0;  // the time of the last event of any track (End of Track included)
};

// Events later than this are dropped: a day of music.
constexpr std::int64_t kMaxSongUs = 24LL * 3600 * 1000000;
// A song of more events than this is not read (64 MB of events; the largest songs written by hand
// hold a few hundred thousand).
constexpr std::size_t kMaxSongEvents = std::size_t{1} << 22;

// Reads a song from memory. Damaged tracks (a length past the end of the file, a bad event) are
// read as far as they make sense. Returns false when there is no MIDI header, the division is 0,
// no track could be read at all, or the tracks hold more than kMaxSongEvents events.
bool parseMidi(const std::uint8_t* data, std::size_t size, MidiSong& song);

// The bytes of a system exclusive event's message, and their count.
const std::uint8_t* sysexData(const MidiSong& song, const MidiEvent& e, std::size_t& length);

// Converts ticks to microseconds for a given division (ticks a quarter note, or SMPTE frames
// and ticks a frame) and a list of (tick, microseconds a quarter) tempo changes.
class TempoMap {
public:
    TempoMap(int division, std::vector<std::pair<std::int64_t, std::uint32_t>> tempos);
    std::int64_t toUs(std::int64_t tick) const;

private:
    struct Segment {
        std::int64_t tick;
        std::int64_t us;
        std::uint32_t usPerQuarter;
    };
    bool smpte_ = false;
    double usPerTickSmpte_ = 0;
    int ppq_ = 1;
    std::vector<Segment> segments_;
};

} // namespace vspl::mci
