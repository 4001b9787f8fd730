/*
 * Reads a Standard MIDI File, bare or inside a RIFF RMID data chunk, into one time-sorted event
 * list. readTrack walks each MTrk chunk through a bounds-checked TrackReader. It stores raw ticks
 * in each event's us field and collects tempo changes and sysex bodies on the side. parseMidi then
 * builds one TempoMap from the tempos of all tracks, stable-sorts the events by tick and converts
 * them to microseconds, dropping those past kMaxSongUs. Bad data ends a track early without
 * failing the song; only going over kMaxSongEvents fails it.
 */
#include "midi_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace vspl::mci {
namespace {

// The tempo in force from tick 0 until the first Set Tempo event.
constexpr std::uint32_t kDefaultTempo = 500000;  // 120 beats a minute
// Tick counts beyond this are far past kMaxSongUs at any tempo a file can set.
constexpr std::int64_t kMaxTick = std::numeric_limits<std::int64_t>::max() / 4;

// Chunk lengths in an SMF are big-endian; le32 is used only for RIFF chunk lengths.
std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t le32(const std::uint8_t* p)
{
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}
std::uint16_t be16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Every read is checked against n_, so a truncated event makes the read fail instead of reading
// past the chunk.
class TrackReader {
public:
    TrackReader(const std::uint8_t* p, std::size_t n) : p_(p), n_(n) {}
    bool atEnd() const { return i_ >= n_; }
    bool byte(std::uint8_t& b)
    {
        if (i_ >= n_)
            return false;
        b = p_[i_++];
        return true;
    }
    bool varLen(std::uint32_t& v)
    {
        v = 0;
        // Seven bits a byte, high bit meaning more follow; for example 81 00 gives (1 << 7) | 0 =
        // 128. At most four bytes, so a value is below 2^28.
        for (int k = 0; k < 4; ++k) {
            std::uint8_t b;
            if (!byte(b))
                return false;
            v = (v << 7) | (b & 0x7Fu);
            if (!(b & 0x80))
                return true;
        }
        return false;  // more than four bytes: not a valid number
    }
    bool bytes(std::uint32_t len, const std::uint8_t*& out)
    {
        // Written as n_ - i_, which cannot underflow because i_ never passes n_, so that a large
        // len cannot make i_ + len overflow.
        if (len > n_ - i_)
            return false;
        out = p_ + i_;
        i_ += len;
        return true;
    }

private:
    const std::uint8_t* p_;
    std::size_t n_;
    std::size_t i_ = 0;
};

// Reads one track into `out`, each event's tick in its `us` for now; returns the tick of its last
// event. Stops (setting `tooMany`) when `out` would hold more than kMaxSongEvents.
std::int64_t readTrack(const std::uint8_t* p, std::size_t n, std::vector<MidiEvent>& out,
                       std::vector<std::pair<std::int64_t, std::uint32_t>>& tempos,
                       std::vector<std::uint8_t>& sysex, bool& tooMany)
{
    // Once the cap is reached, add sets tooMany and returns false; each caller then leaves the
    // track.
    const auto add = [&](const MidiEvent& e) {
        if (out.size() >= kMaxSongEvents) {
            tooMany = true;
            return false;
        }
        out.push_back(e);
        return true;
    };
    TrackReader r(p, n);
    std::int64_t tick = 0;
    // The last channel status, reused when a data byte comes where a status belongs; 0 means none
    // yet.
    std::uint8_t running = 0;
    while (!r.atEnd()) {
        std::uint32_t delta;
        if (!r.varLen(delta))
            break;
        // Each delta is below 2^28, and the clamp keeps a long run of them from overflowing.
        tick = std::min(tick + delta, kMaxTick);
        std::uint8_t status;
        if (!r.byte(status))
            break;
        if (status == 0xFF) {
            std::uint8_t type;
            std::uint32_t len;
            const std::uint8_t* d;
            if (!r.byte(type) || !r.varLen(len) || !r.bytes(len, d))
                break;
            // End of Track: its tick counts toward the song's length even when no events follow
            // the last note.
            if (type == 0x2F)
                return tick;
            // Set Tempo: three big-endian bytes of microseconds per quarter, for example 07 A1 20
            // = 500000. A tempo of zero is ignored.
            if (type == 0x51 && len >= 3) {
                const std::uint32_t t = (std::uint32_t{d[0]} << 16) | (std::uint32_t{d[1]} << 8) | d[2];
                if (t > 0)
                    tempos.emplace_back(tick, t);
            }
            continue;
        }
        if (status == 0xF0 || status == 0xF7) {
            std::uint32_t len;
            const std::uint8_t* d;
            if (!r.varLen(len) || !r.bytes(len, d))
                break;
            // A sysex cancels running status, so a data byte right after one ends the track.
            running = 0;
            std::uint32_t body = len;
            // The final F7 is dropped. F7 escape packets are stepped over but not kept.
            if (body > 0 && d[body - 1] == 0xF7)
                --body;
            // The store is kept under 2^30 bytes so that each offset fits the event's 32-bit sysex
            // field.
            if (status == 0xF0 && body > 0 && sysex.size() + body < (1u << 30)) {
                MidiEvent e;
                e.us = tick;
                e.status = 0xF0;
                e.sysex = static_cast<std::uint32_t>(sysex.size());
                if (!add(e))
                    break;
                // A four-byte little-endian length prefix, read back by sysexData.
                for (int k = 0; k < 4; ++k)
                    sysex.push_back(static_cast<std::uint8_t>(body >> (8 * k)));
                sysex.insert(sysex.end(), d, d + body);
            }
            continue;
        }
        if (status >= 0xF0)
            break;  // real-time or common messages have no place in a file
        MidiEvent e;
        e.us = tick;
        // A byte below 0x80 is the first data byte of a message under running status.
        if (status < 0x80) {
            if (running == 0)
                break;  // data without a status: the rest of the track is not readable
            e.status = running;
            e.data1 = status;
        } else {
            e.status = status;
            running = status;
            if (!r.byte(e.data1))
                break;
        }
        // Program change and channel pressure carry one data byte; every other channel message
        // carries two.
        const std::uint8_t kind = e.status & 0xF0;
        if (kind != 0xC0 && kind != 0xD0 && !r.byte(e.data2))
            break;
        if ((e.data1 | e.data2) & 0x80)
            break;  // a status byte where data belongs
        if (!add(e))
            break;
    }
    // A track without End of Track ends at the tick of the last delta read.
    return tick;
}

} // namespace

TempoMap::TempoMap(int division, std::vector<std::pair<std::int64_t, std::uint32_t>> tempos)
{
    // The high byte is minus the frame rate; for example 0xE728 gives -(int8)0xE7 = 25 fps and
    // 0x28 = 40 ticks a frame, so 1e6 / (25 * 40) = 1000 us a tick.
    if (division & 0x8000) {
        smpte_ = true;
        const int fps = -static_cast<std::int8_t>(division >> 8);
        const int perFrame = std::max(1, division & 0xFF);
        // 29 stands for the 30000/1001 rate.
        const double frames = fps == 29 ? 30000.0 / 1001.0 : std::max(1, fps);
        usPerTickSmpte_ = 1e6 / (frames * perFrame);
        return;
    }
    ppq_ = std::max(1, division);
    // A stable sort keeps tempos at the same tick in the order read, so the later one wins.
    std::stable_sort(tempos.begin(), tempos.end(), [](auto& a, auto& b) { return a.first < b.first; });
    // A tempo at tick 0 overwrites this default segment instead of adding a second one.
    segments_.push_back({0, 0, kDefaultTempo});
    for (auto& [tick, tempo] : tempos) {
        Segment& last = segments_.back();
        if (tick == last.tick) {
            last.usPerQuarter = tempo;  // the later of two at the same tick wins
            continue;
        }
        // The tempos are sorted, so the segments already built cover this tick.
        const std::int64_t us = toUs(tick);
        segments_.push_back({tick, us, tempo});
    }
}

std::int64_t TempoMap::toUs(std::int64_t tick) const
{
    if (smpte_) {
        const double us = static_cast<double>(tick) * usPerTickSmpte_;
        return us >= static_cast<double>(kMaxSongUs) ? kMaxSongUs + 1 : static_cast<std::int64_t>(us);
    }
    // Finds the last segment starting at or before tick. The first segment starts at 0, so it - 1
    // is valid for any tick that is not negative.
    auto it = std::upper_bound(segments_.begin(), segments_.end(), tick,
                               [](std::int64_t t, const Segment& s) { return t < s.tick; });
    const Segment& s = *(it - 1);
    // For example, ppq 96 at 500000 us a quarter: tick 192 gives 192 * 500000 / 96 = 1,000,000 us.
    const double us = static_cast<double>(s.us) +
                      static_cast<double>(tick - s.tick) * s.usPerQuarter / static_cast<double>(ppq_);
    // Times past the limit come back as kMaxSongUs + 1, so the caller's > test drops them, and the
    // cast to int64 cannot overflow.
    return us >= static_cast<double>(kMaxSongUs) ? kMaxSongUs + 1 : static_cast<std::int64_t>(us);
}

bool parseMidi(const std::uint8_t* data, std::size_t size, MidiSong& song)
{
    song = MidiSong{};
    // RIFF RMID: the standard file is the "data" chunk.
    if (size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "RMID", 4) == 0) {
        std::size_t pos = 12;
        const std::uint8_t* found = nullptr;
        std::size_t foundSize = 0;
        while (pos + 8 <= size) {
            const std::uint32_t len = le32(data + pos + 4);
            if (std::memcmp(data + pos, "data", 4) == 0) {
                found = data + pos + 8;
                // A chunk that claims more bytes than remain is clipped to what is there.
                foundSize = std::min<std::size_t>(len, size - pos - 8);
                break;
            }
            // RIFF chunks are padded to an even length.
            pos += 8 + static_cast<std::size_t>(len) + (len & 1);
        }
        if (!found)
            return false;
        data = found;
        size = foundSize;
    }
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0)
        return false;
    const std::uint32_t headerLen = be32(data + 4);
    // size is at least 14 here, so size - 8 cannot underflow.
    if (headerLen < 6 || headerLen > size - 8)
        return false;
    song.format = be16(data + 8);
    const int declaredTracks = be16(data + 10);
    song.division = be16(data + 12);
    // An SMPTE division with zero ticks a frame is rejected.
    if (song.division == 0 || (song.division & 0x8000 && (song.division & 0xFF) == 0))
        return false;

    // Every event takes at least two bytes (a delta time and a data byte after a running status):
    // room for them all at once, rather than growing (and copying) the list as it fills.
    song.events.reserve(std::min(kMaxSongEvents, size / 2 + 1));
    bool tooMany = false;
    std::vector<std::pair<std::int64_t, std::uint32_t>> tempos;
    std::vector<std::int64_t> trackEnds;
    std::size_t pos = 8 + headerLen;
    // At most 64 chunks beyond the declared track count are read as tracks (65 when the header
    // says 0).
    while (pos + 8 <= size && song.tracks < std::max(declaredTracks, 1) + 64) {
        const std::uint32_t len = be32(data + pos + 4);
        const bool isTrack = std::memcmp(data + pos, "MTrk", 4) == 0;
        const std::size_t avail = size - pos - 8;
        const std::size_t take = std::min<std::size_t>(len, avail);  // a length past the end: read what is there
        if (isTrack) {
            trackEnds.push_back(readTrack(data + pos + 8, take, song.events, tempos, song.sysex, tooMany));
            ++song.tracks;
            if (tooMany) {
                // The whole song is dropped, so no partial list is returned.
                song = MidiSong{};
                return false;
            }
        }
        // A chunk that runs past the end is the last one read.
        if (len > avail)
            break;
        pos += 8 + static_cast<std::size_t>(len);
    }
    if (song.tracks == 0)
        return false;

    // Tempo events from any track apply to every track.
    const TempoMap map(song.division, tempos);
    // Each track is in time order and the tracks follow each other, so a stable sort by tick puts
    // events of equal time in track order, then file order.
    std::stable_sort(song.events.begin(), song.events.end(),
                     [](const MidiEvent& a, const MidiEvent& b) { return a.us < b.us; });
    std::size_t kept = 0;
    for (MidiEvent& e : song.events) {
        e.us = map.toUs(e.us);
        // The list is sorted, so every later event is also out of range.
        if (e.us > kMaxSongUs)
            break;
        ++kept;
    }
    song.events.resize(kept);
    // Gives back the room reserved for events that never came or were dropped.
    song.events.shrink_to_fit();
    std::int64_t endTick = 0;
    for (std::int64_t e : trackEnds)
        endTick = std::max(endTick, e);
    // The longest track end, capped at a day, but never before the last kept event.
    song.lengthUs = std::min(map.toUs(endTick), kMaxSongUs);
    if (!song.events.empty())
        song.lengthUs = std::max(song.lengthUs, song.events.back().us);
    return true;
}

const std::uint8_t* sysexData(const MidiSong& song, const MidiEvent& e, std::size_t& length)
{
    const std::uint8_t* p = song.sysex.data() + e.sysex;
    // The prefix that readTrack wrote before the message bytes.
    length = std::size_t{p[0]} | std::size_t{p[1]} << 8 | std::size_t{p[2]} << 16 | std::size_t{p[3]} << 24;
    return p + 4;
}

} // namespace vspl::mci
