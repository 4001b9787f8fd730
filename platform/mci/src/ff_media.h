// An FFmpeg-decoded file (WAVE or AVI): a decoding thread fills an audio ring that the audio
// output pulls, and a queue of video frames already scaled for the registered sink; a presenter
// thread hands each frame to the sink when the playing clock reaches it.
#pragma once

#include "vspl/audio.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace vspl::mci {

class FfMedia {
public:
    enum class Kind { Wave, Avi };
    struct Shared;

    // Opens and measures the file (its length is read from the streams themselves).
    // Returns null with `error` set on failure.
    static std::unique_ptr<FfMedia> open(const std::string& path, Kind kind, int& error);
    ~FfMedia();

    std::int64_t lengthMs() const;
    bool hasAudio() const;
    bool hasVideo() const;
    // The source to add to the audio output; null without audio.
    std::shared_ptr<audio::Source> audioSource() const;

    // Starts the decoding thread (and, with video, the presenter, which reads the playing clock
    // through `clock`). The first position is 0.
    void start(std::function<std::int64_t(bool*)> clock);
    // Drops everything buffered and decodes from `ms` on; returns at once. With video, the frame
    // at or before `ms` is shown.
    void seek(std::int64_t ms);
    void setWindow(std::intptr_t handle);
    // The playing clock started (play, resume): a presenter waiting for it looks again.
    void clockStarted();
    // Every video frame decoded has been presented (true without video).
    bool videoDone() const;
    // Ends the decoding and presenting threads (also done by the destructor).
    void stop();

    FfMedia(const FfMedia&) = delete;
    FfMedia& operator=(const FfMedia&) = delete;

private:
    FfMedia();
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vspl::mci
