// The mixer behind the output: the table of streams and the mixing of the playing ones into one
// block of the device's format. Whatever drives the output (an SDL device, the real-time clock,
// a test's pump) calls mix(); everything else reads what the mixer published.
//
// Locking: `mix_` is held while a block is mixed and guards what only the mixer touches (the
// converters, the counts behind the played position, the capture). The table has a lock of its
// own, held only for look-ups and for the mixer's copy of the stream list at the start of a
// block, so pausing a stream, its played count and its end never wait for a block to be mixed.
// A source's read() never waits for its producer here: what is not there is played as silence
// and counted as an underrun.
#pragma once

#include "vspl/audio.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vspl::audio {

class Mixer {
public:
    Mixer(int rate, int channels) : device_{rate, channels} {}
    ~Mixer();

    StreamFormat deviceFormat() const { return device_; }

    StreamId add(std::shared_ptr<Source> source);
    void remove(StreamId id);
    void setPaused(StreamId id, bool paused);
    void flush(StreamId id, std::int64_t playedFrames);
    std::int64_t playedFrames(StreamId id) const;
    bool finished(StreamId id) const;
    // Some stream is unpaused and not finished.
    bool anyPlaying() const;

    // Mixes `frames` device frames of every playing stream into `out`, which it zeroes first.
    void mix(float* out, std::size_t frames);
    // Manual pump: waits (on the caller's thread, the mixer's lock not held) until each playing
    // source can give what the next `frames` device frames need, then mixes them.
    void pump(std::size_t frames);

    void setCapture(bool on);
    std::vector<float> takeCapture();
    std::uint64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

private:
    struct Stream;
    std::shared_ptr<Stream> find(StreamId id) const;
    void mixConverted(Stream& s, float* out, std::size_t frames);
    void mixDirect(Stream& s, float* out, std::size_t frames, bool intoSilence);

    const StreamFormat device_;

    mutable std::mutex table_;
    std::map<StreamId, std::shared_ptr<Stream>> streams_;
    StreamId lastId_ = 0;

    std::mutex mix_;
    std::vector<std::shared_ptr<Stream>> playing_;  // this block's streams; empty between blocks
    std::vector<float> mixBuffer_;
    std::vector<float> pullBuffer_;
    std::vector<float> pumpBuffer_;
    bool capturing_ = false;
    std::vector<float> capture_;

    std::atomic<std::uint64_t> underruns_{0};
};

} // namespace vspl::audio
