// Decoded frames waiting for the output: one producer thread writes, the output reads. Both
// engines feed the output through one of these.
#pragma once

#include "vspl/audio.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace vspl::audio {

class PcmRing final : public Source {
public:
    PcmRing(StreamFormat format, std::size_t capacityFrames);

    StreamFormat format() const override { return format_; }
    // Never waits: what is not there yet is an underrun for the output. While seeking, gives
    // nothing.
    std::size_t read(float* out, std::size_t frames) override;
    // Ended, emptied and not seeking.
    bool atEnd() const override;
    // Waits for min(frames, half the ring), the end, or a seek.
    std::size_t awaitFrames(std::size_t frames, std::chrono::milliseconds limit) override;

    // --- Producer side ----------------------------------------------------------------------
    std::size_t capacity() const { return capacity_; }
    std::size_t space() const;
    // Waits until `frames` fit (and the ring has not ended), `stop` is set or wake() is called.
    // No time limit: a paused stream's full ring keeps its producer asleep.
    void waitForSpace(std::size_t frames, const std::atomic<bool>& stop);
    // The free run after the newest frame, for the producer to decode into without a copy; the
    // reader never touches frames not yet committed.
    float* writeRegion(std::size_t& frames);
    void commit(std::size_t frames);
    // Copies what fits of `count` frames; returns how many.
    std::size_t write(const float* frames, std::size_t count);
    void setEnded();
    bool ended() const;
    // Frames held.
    std::size_t size() const;
    // Called after read() took frames, without the ring's lock: for a producer that waits on a
    // condition of its own rather than in waitForSpace(). Set before the ring is played.
    void setOnRead(std::function<void()> onRead) { onRead_ = std::move(onRead); }

    // --- Seek side --------------------------------------------------------------------------
    // While seeking, read() gives nothing at once (the output never waits on a decoder that a
    // seek holds); clear() empties the ring and forgets its end.
    void setSeeking(bool on);
    void clear();
    // Wakes a producer in waitForSpace() (to see `stop`).
    void wake();

private:
    const StreamFormat format_;
    const std::size_t channels_;
    const std::size_t capacity_;  // frames
    mutable std::mutex mutex_;
    std::condition_variable dataReady_;   // a manual pump's awaitFrames()
    std::condition_variable spaceReady_;  // the producer's waitForSpace()
    std::size_t wantSpace_ = 0;           // frames of space the waiting producer needs; 0: none waits
    // Not cleared when made: only frames written are ever read, and a large ring left untouched
    // costs no memory until the producer fills it.
    std::unique_ptr<float[]> buffer_;
    std::size_t head_ = 0;   // frame index of the oldest frame
    std::size_t count_ = 0;  // frames held
    bool ended_ = false;
    bool seeking_ = false;
    std::function<void()> onRead_;
};

} // namespace vspl::audio
