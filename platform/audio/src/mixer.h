// The mixer behind the output: the table of streams and the mixing of the playing ones into one
// block of the device's format. Whatever drives the output (an SDL device, the real-time clock,
// a test's pump) calls mix(); everything else reads what the mixer published.
//
// Locking: `mix_` is held while a block is mixed and guards what only the mixer touches (the
// converters, the counts behind the played position, the capture). The table has a lock of its
// own, held only for look-ups and for the mixer's copy of the stream list at the start of a
// block, so pausing a stream, its played count and its end never wait for a block to be mixed.
// What a block leaves published (played counts, where each stream's last frame lies on the
// device's timeline, what has been heard) sits under `pub_`, held only to copy a few numbers.
// A source's read() never waits for its producer here: what is not there is played as silence
// and counted as an underrun.
//
// The device's timeline: every mixed frame has an index, counted since the process started.
// A driver that plays what it takes at once (SDL's device, the clock, a test's pump) has heard
// all of it. One that holds what it took in a buffer (a sound server's) says what has been heard
// (claimHeard, publishHeard): a stream's played count is then its mixed count less what of it
// is still held, and it is finished only once its last frame has been heard.
#pragma once

#include "vspl/audio.h"

#include <atomic>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vspl::audio {

// Calls `changed` after each SetGain (on the caller's thread).
void OnGainChange(void (*changed)());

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
    // Some stream is unpaused and not finished (its last frame not yet heard).
    bool anyPlaying() const;
    // Some stream is unpaused and its source may still give frames: a block is worth mixing.
    bool anyToMix() const;
    // Some stream other than `except` has frames mixed but not yet heard.
    bool anyUnheard(StreamId except = 0) const;
    // Device frames that every stream still to be mixed can give now without an underrun, up to
    // `frames`. The driver's thread only.
    std::size_t ready(std::size_t frames);

    // --- What has been heard --------------------------------------------------------------
    // Device frames mixed so far, and heard so far.
    std::int64_t mixedFrames() const;
    std::int64_t heardFrames() const;
    // `owner` (a driver that buffers) tells from now on what is heard; nothing mixed after now
    // is heard until it says so.
    void claimHeard(const void* owner);
    // The device applies the output's gain itself (a server's stream volume): blocks are mixed
    // without it.
    void setGainInDevice(bool inDevice) { gainInDevice_.store(inDevice); }
    // Heard up to `index` now; while `running`, the count goes on in real time, never past
    // `limit` (what the device has taken so far) nor past what was mixed.
    void publishHeard(const void* owner, std::int64_t index, bool running,
                      std::int64_t limit = std::numeric_limits<std::int64_t>::max());
    // The driver dropped what it held: everything mixed so far counts as heard.
    void dropUnheard(const void* owner);
    // `owner` is gone: whatever it still held counts as heard, and all that is mixed from now on.
    void releaseHeard(const void* owner);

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
    std::int64_t heardLocked() const;  // pub_ held
    bool finishedLocked(const Stream& s, std::int64_t heard) const;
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

    std::int64_t mixed_ = 0;  // under mix_

    // Published (under pub_).
    mutable std::mutex pub_;
    std::int64_t mixedPub_ = 0;
    const void* heardOwner_ = nullptr;  // null: everything mixed is heard
    std::int64_t heardIndex_ = 0;
    std::int64_t heardAtNs_ = 0;
    bool heardRunning_ = false;
    std::int64_t heardLimit_ = std::numeric_limits<std::int64_t>::max();
    mutable std::int64_t heardMax_ = 0;  // what was reported heard never goes back

    std::atomic<std::uint64_t> underruns_{0};
    std::atomic<bool> gainInDevice_{false};
};

} // namespace vspl::audio
