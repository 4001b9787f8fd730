/*
 * A fixed-capacity ring of interleaved float frames between one producer and the mixer's reads,
 * all state under one mutex. The producer either copies in with write() or fills writeRegion() in
 * place and then calls commit(). It blocks in waitForSpace() until a read frees enough room.
 * read() copies out across the wrap and wakes that producer, while awaitFrames() lets a reader
 * wait for data. The ended and seeking flags change what read(), atEnd() and awaitFrames() report,
 * and clear() empties the ring and resets ended for a new position.
 */
#include "vspl/pcm_ring.h"

#include <algorithm>
#include <cstring>

namespace vspl::audio {

// Channels and capacity are forced to at least 1, so the `% capacity_` wraps below never divide by
// zero and the buffer always has room for one frame.
PcmRing::PcmRing(StreamFormat format, std::size_t capacityFrames)
    : format_(format), channels_(static_cast<std::size_t>(std::max(format.channels, 1))),
      capacity_(std::max<std::size_t>(capacityFrames, 1)), buffer_(new float[capacity_ * channels_])
{
}

std::size_t PcmRing::read(float* out, std::size_t frames)
{
    std::size_t n = 0;
    {
        std::lock_guard lock(mutex_);
        // While seeking, nothing is handed out even if frames are held; the reader sees 0 frames.
        if (seeking_)
            return 0;
        n = std::min(frames, count_);
        std::size_t done = 0;
        while (done < n) {
            // Each run stops at the buffer's end. For example, with capacity 8, head 6 and n 5,
            // the first run copies 2 frames and head wraps to 0, then the second run copies 3.
            const std::size_t run = std::min(n - done, capacity_ - head_);
            std::memcpy(out + done * channels_, buffer_.get() + head_ * channels_, run * channels_ * sizeof(float));
            head_ = (head_ + run) % capacity_;
            done += run;
        }
        // The waiting producer is woken once, when the room it needs comes; not at every read,
        // and not at all once the stream has ended (it waits for a seek then).
        const std::size_t before = capacity_ - count_;
        count_ -= n;
        // The producer is notified only when free space crosses its threshold. With capacity 8,
        // wantSpace_ 4 and count_ 6, before is 2 and reading 3 leaves 5 free, so it notifies. On
        // the next read before is 5, which is not below 4, so it does not.
        if (wantSpace_ > 0 && !ended_ && before < wantSpace_ && capacity_ - count_ >= wantSpace_)
            spaceReady_.notify_one();
    }
    // The callback runs after the lock is released, so it may call back into this ring without
    // deadlocking on the non-recursive mutex.
    if (n > 0 && onRead_)
        onRead_();
    return n;
}

bool PcmRing::atEnd() const
{
    std::lock_guard lock(mutex_);
    // The stream counts as finished only once the producer has ended, every held frame is read,
    // and no seek is under way.
    return ended_ && count_ == 0 && !seeking_;
}

std::size_t PcmRing::awaitFrames(std::size_t frames, std::chrono::milliseconds limit)
{
    std::unique_lock lock(mutex_);
    // The wait is capped at half the capacity, so a request larger than the ring can hold still
    // completes. kAll tells the caller not to wait for more once the stream has ended or is
    // seeking.
    const std::size_t want = std::min(frames, capacity_ / 2);
    dataReady_.wait_for(lock, limit, [&] { return count_ >= want || ended_ || seeking_; });
    return ended_ || seeking_ ? kAll : count_;
}

std::size_t PcmRing::space() const
{
    std::lock_guard lock(mutex_);
    return capacity_ - count_;
}

std::size_t PcmRing::size() const
{
    std::lock_guard lock(mutex_);
    return count_;
}

void PcmRing::waitForSpace(std::size_t frames, const std::atomic<bool>& stop)
{
    std::unique_lock lock(mutex_);
    // The request is clamped to 1..capacity so it can always be met. An ended ring keeps the
    // producer waiting until clear() resets ended_ or `stop` is set.
    wantSpace_ = std::clamp<std::size_t>(frames, 1, capacity_);
    spaceReady_.wait(lock, [&] { return stop.load() || (!ended_ && capacity_ - count_ >= wantSpace_); });
    wantSpace_ = 0;
}

float* PcmRing::writeRegion(std::size_t& frames)
{
    std::lock_guard lock(mutex_);
    const std::size_t tail = (head_ + count_) % capacity_;
    // This is the contiguous free span from the tail to whichever comes first, the buffer's end or
    // the head. With capacity 8, head 2 and count 3, the tail is 5 and 3 frames are offered, not
    // all 5 that are free.
    frames = std::min(capacity_ - count_, capacity_ - tail);
    return buffer_.get() + tail * channels_;
}

void PcmRing::commit(std::size_t frames)
{
    std::lock_guard lock(mutex_);
    // Committing more than is free is cut to the free space.
    count_ += std::min(frames, capacity_ - count_);
    dataReady_.notify_all();
}

std::size_t PcmRing::write(const float* frames, std::size_t count)
{
    std::lock_guard lock(mutex_);
    // Frames that do not fit are dropped, and the return value tells how many were taken.
    count = std::min(count, capacity_ - count_);
    std::size_t tail = (head_ + count_) % capacity_;
    std::size_t done = 0;
    while (done < count) {
        const std::size_t run = std::min(count - done, capacity_ - tail);
        std::memcpy(buffer_.get() + tail * channels_, frames + done * channels_, run * channels_ * sizeof(float));
        tail = (tail + run) % capacity_;
        done += run;
    }
    count_ += count;
    dataReady_.notify_all();
    return count;
}

void PcmRing::setEnded()
{
    std::lock_guard lock(mutex_);
    ended_ = true;
    dataReady_.notify_all();
}

bool PcmRing::ended() const
{
    std::lock_guard lock(mutex_);
    return ended_;
}

void PcmRing::setSeeking(bool on)
{
    std::lock_guard lock(mutex_);
    seeking_ = on;
    dataReady_.notify_all();
}

void PcmRing::clear()
{
    std::lock_guard lock(mutex_);
    head_ = 0;
    count_ = 0;
    // Resetting ended_ lets a producer that waited after the end write again from a new position.
    ended_ = false;
    spaceReady_.notify_all();
}

void PcmRing::wake()
{
    std::lock_guard lock(mutex_);
    // Wakes a producer in waitForSpace() so it rechecks its stop flag.
    spaceReady_.notify_all();
}

} // namespace vspl::audio
