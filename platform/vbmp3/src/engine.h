// The engine behind the C entry points: one open file, a decoding worker that fills a ring of
// float frames, the ring played as a source of the shared audio output, and the state machine.
#pragma once

#include "decoder.h"
#include "lyrics.h"
#include "tags.h"
#include "vbmp3.h"
#include "vspl/audio.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vbmp3 {

// Decoded frames waiting for the output. The worker pushes, the audio thread reads.
class PcmRing final : public vspl::audio::Source {
public:
    PcmRing(vspl::audio::StreamFormat format, std::size_t capacityFrames, int readWaitMs);
    vspl::audio::StreamFormat format() const override { return format_; }
    std::size_t read(float* out, std::size_t frames) override;
    bool atEnd() const override;

    // Worker side. Waits until `frames` fit, something changes, or `ms` pass.
    void waitForSpace(std::size_t frames, int ms, const std::atomic<bool>& stop);
    std::size_t space() const;
    bool ended() const;
    void push(const float* frames, std::size_t count);
    // The free run after the newest frame, for the worker to decode into without a copy; only
    // the worker writes, and the reader never touches frames not yet committed.
    float* writeRegion(std::size_t& frames);
    void commit(std::size_t frames);
    void setEnded();
    // Seek side: while seeking, read() gives nothing at once (so the audio thread never waits on
    // a decoder that a seek holds); clear() empties the ring.
    void setSeeking(bool on);
    void clear();
    void wake();

private:
    vspl::audio::StreamFormat format_;
    std::size_t channels_;
    std::size_t capacity_;   // frames
    int readWaitMs_;
    std::size_t wakeSpace_;  // frames of space worth waking the worker for
    mutable std::mutex mutex_;
    std::condition_variable dataReady_;
    std::condition_variable spaceReady_;
    // Not cleared when made: only frames written are ever read, and a large ring left untouched
    // costs no memory until the decoder fills it.
    std::unique_ptr<float[]> buffer_;
    std::size_t head_ = 0;   // frame index of the oldest frame
    std::size_t count_ = 0;  // frames held
    bool ended_ = false;
    bool seeking_ = false;
};

class Engine {
public:
    static Engine& instance();

    void setDecodeOption(const DecodeOption& option);
    void setEngineOption(const EngineOption& option);
    void open(const std::string& path, InputInfo* info);
    void close();
    void tagInfo(TagInfo* tag);
    void mpegInfo(MpegInfo* info);
    void setLyricsFile(const std::string& path);
    void lyrics(LyricsLines* lines);
    // The open file's tag lyrics (SYLT, else USLT) as the lyrics; false, with no lyrics, when the
    // tag has none.
    bool setLyricsFromTag();
    std::string lyricsText();
    void play();
    void stop();
    void pause();
    void restart();
    void seek(std::int64_t seconds);
    int state(std::int32_t* seconds);
    // The state, with the position and the length in milliseconds.
    int positionMs(std::int32_t* position, std::int32_t* length);

private:
    void closeLocked();
    void seekLocked(std::int64_t frame);
    std::int64_t positionFrames() const;
    void updateEnd();
    void work();

    std::mutex api_;
    DecodeSettings nextDecode_;
    EngineOption options_{32, 16, 30, 10};

    // The open file.
    bool opened_ = false;
    std::string path_;
    StreamFacts facts_;
    TagText tag_;
    Lyrics lyrics_;
    int state_ = 0;
    std::unique_ptr<Decoder> decoder_;
    std::mutex decodeMutex_;  // the decoder and the ring's contents move together
    std::shared_ptr<PcmRing> ring_;
    vspl::audio::StreamId stream_ = 0;
    std::thread worker_;
    std::atomic<bool> stopWorker_{false};
    std::size_t blockFrames_ = 0;
    int inputSleepMs_ = 30;
};

} // namespace vbmp3
