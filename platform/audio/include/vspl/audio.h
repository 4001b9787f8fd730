// The process's one audio output: a single playback stream (PulseAudio's, or an SDL2 device)
// that mixes pull sources.
//
// Both engines (the MP3 engine library and the media-control service) link the same shared
// library, so a process has exactly one device however many engines play. Qt-free.
//
// Threading: a Source's read() runs on the audio thread; everything else on any thread.
// remove() returns only when the audio thread no longer touches the source. setPaused(),
// playedFrames() and finished() never wait for the audio thread to mix a block.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vspl::audio {

// What a source delivers: interleaved 32-bit float samples in [-1, 1], at its own rate and
// channel count (1 or 2). The output converts to the device's format.
struct StreamFormat {
    int sampleRate = 44100;
    int channels = 2;
};

class Source {
public:
    virtual ~Source() = default;
    virtual StreamFormat format() const = 0;
    // Audio thread. Fills up to `frames` frames into `out` (frames * channels floats) and returns
    // how many it wrote. Fewer than asked is fine (an underrun, played as silence and counted);
    // 0 with atEnd() true means the stream is over. Must not wait for a producer: the device is
    // waiting.
    virtual std::size_t read(float* out, std::size_t frames) = 0;
    // True once the source has nothing more to give, ever (until the owner seeks it).
    virtual bool atEnd() const = 0;
    // Waits at most `limit` until `frames` frames can be read at once (or no more will come),
    // and returns how many can be read now (kAll: as many as asked, or no more will come). The
    // manual pump waits here for a source's producer, so a test gets every frame; a device that
    // buffers ahead asks with a limit of 0 (then it must not wait) and writes no more than the
    // sources have. The default waits for nothing.
    static constexpr std::size_t kAll = static_cast<std::size_t>(-1);
    virtual std::size_t awaitFrames(std::size_t frames, std::chrono::milliseconds limit)
    {
        (void)frames;
        (void)limit;
        return kAll;
    }
};

using StreamId = std::uint64_t;

// The gain of the whole output, applied to the mix of every source: 0 silent, 1 as the sources
// give it. Any thread; takes effect from the next mixed block. Values outside [0, 1] are clamped.
void SetGain(double gain);
double Gain();

class Output {
public:
    // The one output of the process. Opens the device when something first plays: a PulseAudio
    // stream when a server answers (unless SDL_AUDIODRIVER names another driver), else the
    // default SDL driver, else its own clock, so playback positions and ends still advance in
    // real time without a sound server. Never calls SDL_Quit.
    static Output& instance();

    // Adds a source, paused. Its played count starts at 0.
    virtual StreamId add(std::shared_ptr<Source> source) = 0;
    // Takes the source out; when it returns, read() is not running and will not be called again.
    virtual void remove(StreamId id) = 0;
    virtual void setPaused(StreamId id, bool paused) = 0;
    // Drops whatever of this source was pulled but not yet played (call after seeking the
    // source) and sets its played count to `playedFrames`.
    virtual void flush(StreamId id, std::int64_t playedFrames) = 0;
    // Frames of the source (in its own rate) that have been heard: what the device consumed,
    // less what a sound server still holds of it; never below the position it was last flushed
    // to, and never going back until the next flush.
    virtual std::int64_t playedFrames(StreamId id) const = 0;
    // The source reached its end and every frame it gave has been heard.
    virtual bool finished(StreamId id) const = 0;
    // Blocks in which a playing source, not at its end, gave fewer frames than the block needed
    // (played as silence), over all streams since the process started.
    virtual std::uint64_t underruns() const = 0;

    // --- How the sound server shows the output ---------------------------------------------
    // The program's name, icon name and the media role of its sound ("music"). Read when the
    // output first connects to the sound server: set them before anything plays.
    virtual void setIdentity(const std::string& appName, const std::string& iconName,
                             const std::string& role) = 0;
    // The stream's name (the title of what plays). An open PulseAudio stream is renamed; an SDL
    // device is opened again under the new name (SDL cannot rename its stream).
    virtual void setStreamName(const std::string& name) = 0;
    // The name of the stream the device was last opened with ("" before it first opens).
    virtual std::string openedStreamName() const = 0;

    // --- For tests -------------------------------------------------------------------------
    // Manual mode: the device is not opened (or is closed); nothing plays until pump() is called,
    // which mixes `deviceFrames` frames at once as if the device had consumed them. Lets tests
    // run faster than real time. Before each block the pump lets every playing source wait for
    // its producer (Source::awaitFrames), so a test gets every frame.
    virtual void setManualPump(bool manual) = 0;
    virtual void pump(std::size_t deviceFrames) = 0;
    virtual bool manualPump() const = 0;
    // The device's format (rate, channels) that pump() and the capture use.
    virtual StreamFormat deviceFormat() const = 0;
    // While capturing, every mixed frame is appended to the capture (interleaved float,
    // deviceFormat()). takeCapture() returns it and clears it.
    virtual void setCapture(bool on) = 0;
    virtual std::vector<float> takeCapture() = 0;

protected:
    Output() = default;
    virtual ~Output() = default;
};

} // namespace vspl::audio

// The output by a plain name, for a program that reaches this library through the engines that
// link it (dlopen with RTLD_NOLOAD, then dlsym) instead of linking it itself.
extern "C" vspl::audio::Output* vspl_audio_output();
