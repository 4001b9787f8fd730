// The engine behind the C entry points: one open file, a decoding worker that fills a ring of
// float frames, the ring played as a source of the shared audio output, and the state machine.
#pragma once

#include "decoder.h"
#include "lyrics.h"
#include "tags.h"
#include "vbmp3.h"
#include "vspl/audio.h"
#include "vspl/pcm_ring.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace vbmp3 {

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
    // The position heard (ms) at which the lyric lines next change; -1 when they no longer do.
    std::int64_t nextLyricsMs();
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
    std::shared_ptr<vspl::audio::PcmRing> ring_;
    vspl::audio::StreamId stream_ = 0;
    std::thread worker_;
    std::atomic<bool> stopWorker_{false};
    std::size_t blockFrames_ = 0;
};

} // namespace vbmp3
