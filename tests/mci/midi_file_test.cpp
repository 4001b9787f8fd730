// The MIDI reader and its tempo map.
#include "midi_file.h"

#include <gtest/gtest.h>

#include <initializer_list>

using vspl::mci::MidiSong;
using vspl::mci::parseMidi;
using vspl::mci::TempoMap;

namespace {

std::vector<std::uint8_t> bytes(std::initializer_list<int> list)
{
    std::vector<std::uint8_t> v;
    for (int b : list)
        v.push_back(static_cast<std::uint8_t>(b));
    return v;
}

void append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& what)
{
    to.insert(to.end(), what.begin(), what.end());
}

std::vector<std::uint8_t> trackChunk(const std::vector<std::uint8_t>& body)
{
    auto n = static_cast<std::uint32_t>(body.size());
    std::vector<std::uint8_t> t = bytes({'M', 'T', 'r', 'k', int(n >> 24), int((n >> 16) & 255), int((n >> 8) & 255),
                                         int(n & 255)});
    append(t, body);
    return t;
}

std::vector<std::uint8_t> header(int format, int tracks, int division)
{
    return bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, format, 0, tracks, division >> 8, division & 255});
}

TEST(TempoMap, TicksBecomeMicrosecondsAcrossTempoChanges)
{
    // 480 ppq: 120 bpm, at tick 960 60 bpm, at tick 1440 240 bpm.
    const TempoMap map(480, {{960, 1000000}, {1440, 250000}});
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0}, {480, 500000}, {960, 1000000}, {1200, 1500000}, {1440, 2000000}, {1920, 2250000},
    };
    for (auto [tick, us] : cases)
        EXPECT_EQ(map.toUs(tick), us) << "tick " << tick;
}

TEST(TempoMap, SmpteDivisionIgnoresTempo)
{
    // 25 fps x 40 ticks; 29.97 drop-frame x 100 ticks.
    const TempoMap pal((((-25) & 0xFF) << 8) | 40, {{0, 1000000}});
    EXPECT_EQ(pal.toUs(1500), 1500000);
    const TempoMap ntsc((((-29) & 0xFF) << 8) | 100, {});
    EXPECT_NEAR(static_cast<double>(ntsc.toUs(2997)), 1000000.0, 1.0);
}

TEST(MidiFile, MergesTracksAndMeasuresToTheLastEndOfTrack)
{
    std::vector<std::uint8_t> f = header(1, 2, 480);
    // Tempo track: 120 bpm, tick 960 -> 60 bpm, end at 1440.
    append(f, trackChunk(bytes({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0x87, 0x40, 0xFF, 0x51, 3, 0x0F, 0x42, 0x40,
                                0x83, 0x60, 0xFF, 0x2F, 0})));
    // Notes with running status: on at 0, off (velocity 0) at 480, program change, on at 1200.
    append(f, trackChunk(bytes({0, 0x90, 60, 100, 0x83, 0x60, 60, 0, 0, 0xC0, 5, 0x85, 0x50, 0x90, 62, 90, 0, 0xFF,
                                0x2F, 0})));
    MidiSong song;
    ASSERT_TRUE(parseMidi(f.data(), f.size(), song));
    EXPECT_EQ(song.tracks, 2);
    EXPECT_EQ(song.lengthUs, 2000000);
    ASSERT_EQ(song.events.size(), 4u);
    EXPECT_EQ(song.events[1].status, 0x90);
    EXPECT_EQ(song.events[1].data2, 0);
    EXPECT_EQ(song.events[1].us, 500000);
    EXPECT_EQ(song.events[2].status, 0xC0);
    EXPECT_EQ(song.events[3].us, 1500000);
}

TEST(MidiFile, DamagedFilesAreReadAsFarAsTheyGo)
{
    std::vector<std::uint8_t> good = header(0, 1, 96);
    append(good, trackChunk(bytes({0, 0x90, 60, 100, 96, 0x80, 60, 0, 96, 0x90, 64, 100, 0, 0xFF, 0x2F, 0})));
    MidiSong song;
    ASSERT_TRUE(parseMidi(good.data(), good.size(), song));
    EXPECT_EQ(song.lengthUs, 1000000);

    // The track length runs past the end of the file: the events that are there are read.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + 14 + 8 + 8);
    ASSERT_TRUE(parseMidi(cut.data(), cut.size(), song));
    EXPECT_EQ(song.events.size(), 2u);
    EXPECT_EQ(song.lengthUs, 500000);

    // Data with no running status before it ends the track there.
    std::vector<std::uint8_t> orphan = header(0, 1, 96);
    append(orphan, trackChunk(bytes({0, 60, 100, 0, 0xFF, 0x2F, 0})));
    ASSERT_TRUE(parseMidi(orphan.data(), orphan.size(), song));
    EXPECT_TRUE(song.events.empty());

    const std::vector<std::uint8_t> refused[] = {
        {},
        bytes({'M', 'T', 'h', 'd'}),
        header(0, 1, 0),                  // division 0
        header(1, 0, 96),                 // no track at all
        bytes({'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'}),  // RMID without data
    };
    for (const auto& f : refused)
        EXPECT_FALSE(parseMidi(f.data(), f.size(), song));
}

TEST(MidiFile, AbsurdTimesAreCappedNotOverflowed)
{
    // One tick a quarter, the slowest tempo, the longest delta: far beyond a day.
    std::vector<std::uint8_t> f = header(0, 1, 1);
    append(f, trackChunk(bytes({0, 0xFF, 0x51, 3, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x90, 60, 100, 0, 0xFF,
                                0x2F, 0})));
    MidiSong song;
    ASSERT_TRUE(parseMidi(f.data(), f.size(), song));
    EXPECT_TRUE(song.events.empty());
    EXPECT_EQ(song.lengthUs, vspl::mci::kMaxSongUs);
}

// Events of equal time from several tracks: lower tracks first, then file order; a system
// exclusive keeps its bytes.
TEST(MidiFile, EqualTimesKeepTrackOrderAndSysexKeepsItsBytes)
{
    std::vector<std::uint8_t> f = header(1, 3, 96);
    append(f, trackChunk(bytes({10, 0xC1, 7, 0, 0xF0, 4, 0x7E, 0x7F, 0x09, 0xF7, 0, 0xFF, 0x2F, 0})));
    append(f, trackChunk(bytes({0, 0xC2, 1, 10, 0xC2, 2, 0, 0xFF, 0x2F, 0})));
    append(f, trackChunk(bytes({5, 0xC3, 3, 5, 0xF0, 2, 0x41, 0xF7, 0, 0xFF, 0x2F, 0})));
    MidiSong song;
    ASSERT_TRUE(parseMidi(f.data(), f.size(), song));
    const std::vector<std::pair<int, int>> order = {{0xC2, 1}, {0xC3, 3}, {0xC1, 7}, {0xF0, 0},
                                                    {0xC2, 2}, {0xF0, 0}};
    ASSERT_EQ(song.events.size(), order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        EXPECT_EQ(song.events[i].status, order[i].first) << i;
        if (order[i].first != 0xF0) {
            EXPECT_EQ(song.events[i].data1, order[i].second) << i;
        }
    }
    std::size_t n = 0;
    const std::uint8_t* d = vspl::mci::sysexData(song, song.events[3], n);
    EXPECT_EQ(std::vector<std::uint8_t>(d, d + n), bytes({0x7E, 0x7F, 0x09}));
    d = vspl::mci::sysexData(song, song.events[5], n);
    EXPECT_EQ(std::vector<std::uint8_t>(d, d + n), bytes({0x41}));
}

// A song of a bounded number of events: one at the limit is read whole, one more is refused,
// counted over all tracks.
TEST(MidiFile, RefusesSongsOfTooManyEvents)
{
    const auto song = [](std::size_t events, int tracks) {
        std::vector<std::uint8_t> f = header(1, tracks, 96);
        for (int t = 0; t < tracks; ++t) {
            const std::size_t here = events / tracks + (t == 0 ? events % tracks : 0);
            std::vector<std::uint8_t> body = bytes({0, 0xC0, 5});
            body.reserve(2 * here + 8);
            for (std::size_t i = 1; i < here; ++i) {
                body.push_back(i % 1000 == 0 ? 1 : 0);
                body.push_back(static_cast<std::uint8_t>(i % 128));
            }
            append(body, bytes({0, 0xFF, 0x2F, 0}));
            append(f, trackChunk(body));
        }
        return f;
    };
    const std::size_t limit = vspl::mci::kMaxSongEvents;
    for (int tracks : {1, 3}) {
        MidiSong s;
        std::vector<std::uint8_t> f = song(limit, tracks);
        ASSERT_TRUE(parseMidi(f.data(), f.size(), s)) << tracks;
        EXPECT_EQ(s.events.size(), limit);
        EXPECT_EQ(s.events.capacity(), limit);
        f = song(limit + 1, tracks);
        EXPECT_FALSE(parseMidi(f.data(), f.size(), s)) << tracks;
        EXPECT_TRUE(s.events.empty());
    }
}

} // namespace
