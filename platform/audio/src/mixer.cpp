#include "mixer.h"

#include "sdl_api.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace vspl::audio {
namespace {

// The output's gain (SetGain), read by the mixer at each block.
std::atomic<float> g_gain{1.0f};
// Told of each change of the gain (the output, whose device may apply it itself).
std::atomic<void (*)()> g_gainChanged{nullptr};

constexpr std::size_t kChunkFrames = 4096;  // largest piece mixed at once
// Under the manual pump, how long the pump waits for a source's producer before it mixes what
// there is (a stuck producer then shows as a gap, not as a hung test).
constexpr auto kPumpWait = std::chrono::seconds(5);

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void SetGain(double gain)
{
    g_gain.store(static_cast<float>(std::isnan(gain) ? 1.0 : std::clamp(gain, 0.0, 1.0)),
                 std::memory_order_relaxed);
    if (void (*changed)() = g_gainChanged.load())
        changed();
}

double Gain() { return g_gain.load(std::memory_order_relaxed); }

void OnGainChange(void (*changed)()) { g_gainChanged.store(changed); }

struct Mixer::Stream {
    std::shared_ptr<Source> source;
    StreamFormat format;
    SDL_AudioStream* converter = nullptr;

    // Read without the mixer's lock.
    std::atomic<bool> paused{true};
    // Frames were read from the source that are not played yet (in the converter, or in the
    // block being mixed): the stream is not finished, whatever the source says.
    std::atomic<bool> holding{false};

    // The mixer's own (under mix_).
    bool putSinceClear = false;  // the converter may hold frames not yet available
    bool flushedAtEnd = false;   // the source's end was handed to the converter
    std::int64_t base = 0;       // played count at the last flush
    std::int64_t pulled = 0;     // source frames read since the last flush
    std::int64_t consumed = 0;   // device frames of this stream mixed since the last flush
    std::size_t blockFrames = 0; // device frames it gave to the block being mixed

    // Published after each block (under pub_).
    std::int64_t played = 0;     // source frames mixed
    std::int64_t end = 0;        // device index just after its last mixed frame
    std::int64_t floor = 0;      // the position it was last flushed to
    std::int64_t reported = 0;   // the last played count given out (never goes back)

    ~Stream()
    {
        if (converter)
            Sdl()->FreeAudioStream(converter);
    }

    bool converterDrained() const { return flushedAtEnd && Sdl()->AudioStreamAvailable(converter) == 0; }

    // The played count and whether frames are still held, after a block.
    std::int64_t mixedCount(int deviceRate) const
    {
        if (!converter || converterDrained())
            return base + pulled;
        const std::int64_t sourceFrames = consumed * format.sampleRate / deviceRate;
        return base + std::min(sourceFrames, pulled);
    }
    bool stillHolding() const
    {
        if (!converter || converterDrained())
            return converter && putSinceClear && !converterDrained();
        return putSinceClear;
    }
};

Mixer::~Mixer() = default;

std::shared_ptr<Mixer::Stream> Mixer::find(StreamId id) const
{
    std::lock_guard lock(table_);
    auto it = streams_.find(id);
    return it == streams_.end() ? nullptr : it->second;
}

StreamId Mixer::add(std::shared_ptr<Source> source)
{
    if (!source)
        return 0;
    auto stream = std::make_shared<Stream>();
    stream->format = source->format();
    stream->format.channels = std::clamp(stream->format.channels, 1, 2);
    stream->format.sampleRate = std::clamp(stream->format.sampleRate, 1000, 768000);
    stream->source = std::move(source);
    // A source at the device's rate is mixed directly; others go through a converter.
    if (stream->format.sampleRate != device_.sampleRate) {
        if (!Sdl())
            return 0;
        stream->converter = Sdl()->NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(stream->format.channels),
                                                  stream->format.sampleRate, AUDIO_F32SYS,
                                                  static_cast<Uint8>(device_.channels), device_.sampleRate);
        if (!stream->converter)
            return 0;
    }
    std::lock_guard lock(table_);
    const StreamId id = ++lastId_;
    streams_.emplace(id, std::move(stream));
    return id;
}

void Mixer::remove(StreamId id)
{
    std::shared_ptr<Stream> gone;
    {
        std::lock_guard lock(table_);
        auto it = streams_.find(id);
        if (it == streams_.end())
            return;
        gone = std::move(it->second);
        streams_.erase(it);
    }
    // A block being mixed may still read from it: once the mixer's lock is ours, none is, and
    // the next block's list no longer holds it. The stream (and maybe its source) is destroyed
    // here, on the caller's thread, never on the audio thread.
    std::lock_guard wait(mix_);
}

void Mixer::setPaused(StreamId id, bool paused)
{
    if (auto s = find(id))
        s->paused.store(paused);
}

void Mixer::flush(StreamId id, std::int64_t playedFrames)
{
    auto s = find(id);
    if (!s)
        return;
    std::lock_guard lock(mix_);
    if (s->converter)
        Sdl()->AudioStreamClear(s->converter);
    s->putSinceClear = false;
    s->flushedAtEnd = false;
    s->base = playedFrames;
    s->pulled = 0;
    s->consumed = 0;
    {
        std::lock_guard pub(pub_);
        s->played = s->floor = s->reported = playedFrames;
        s->end = 0;  // nothing of it waits to be heard
    }
    s->holding.store(false);
}

std::int64_t Mixer::heardLocked() const
{
    if (!heardOwner_)
        return mixedPub_;
    std::int64_t heard = heardIndex_;
    if (heardRunning_) {
        const std::int64_t now = NowNs();
        heard += (now - heardAtNs_) * device_.sampleRate / 1000000000;
    }
    heard = std::max(std::min({heard, heardLimit_, mixedPub_}), heardMax_);
    heardMax_ = heard;
    return heard;
}

bool Mixer::finishedLocked(const Stream& s, std::int64_t heard) const { return s.end <= heard; }

std::int64_t Mixer::playedFrames(StreamId id) const
{
    auto s = find(id);
    if (!s)
        return 0;
    std::lock_guard pub(pub_);
    const std::int64_t unheard = std::max<std::int64_t>(s->end - heardLocked(), 0);
    std::int64_t played = s->played - unheard * s->format.sampleRate / device_.sampleRate;
    played = std::max({played, s->floor, s->reported});
    s->reported = played;
    return played;
}

bool Mixer::finished(StreamId id) const
{
    auto s = find(id);
    if (!s)
        return true;
    // The source's end first: the mixer marks the stream as holding frames before it reads the
    // last of them, so an end seen here cannot pass frames the mixer has not played yet; and it
    // publishes where the last frame lies before it clears the mark.
    if (!s->source->atEnd() || s->holding.load())
        return false;
    std::lock_guard pub(pub_);
    return finishedLocked(*s, heardLocked());
}

bool Mixer::anyPlaying() const
{
    std::vector<std::shared_ptr<Stream>> all;
    {
        std::lock_guard lock(table_);
        for (const auto& [id, s] : streams_) {
            if (!s->paused.load())
                all.push_back(s);
        }
    }
    for (const auto& s : all) {
        if (!s->source->atEnd() || s->holding.load())
            return true;
        std::lock_guard pub(pub_);
        if (!finishedLocked(*s, heardLocked()))
            return true;
    }
    return false;
}

bool Mixer::anyToMix() const
{
    std::vector<std::shared_ptr<Stream>> all;
    {
        std::lock_guard lock(table_);
        for (const auto& [id, s] : streams_) {
            if (!s->paused.load())
                all.push_back(s);
        }
    }
    return std::any_of(all.begin(), all.end(),
                       [](const auto& s) { return !(s->source->atEnd() && !s->holding.load()); });
}

bool Mixer::anyUnheard(StreamId except) const
{
    std::lock_guard lock(table_);
    std::lock_guard pub(pub_);
    const std::int64_t heard = heardLocked();
    return std::any_of(streams_.begin(), streams_.end(),
                       [&](const auto& e) { return e.first != except && e.second->end > heard; });
}

std::size_t Mixer::ready(std::size_t frames)
{
    std::vector<std::shared_ptr<Stream>> all;
    {
        std::lock_guard lock(table_);
        for (const auto& [id, s] : streams_) {
            if (!s->paused.load())
                all.push_back(s);
        }
    }
    std::lock_guard lock(mix_);
    const auto deviceRate = static_cast<std::size_t>(device_.sampleRate);
    const std::size_t frameBytes = static_cast<std::size_t>(device_.channels) * sizeof(float);
    std::size_t ready = frames;
    for (const auto& s : all) {
        if (s->source->atEnd())
            continue;
        const auto rate = static_cast<std::size_t>(s->format.sampleRate);
        const std::size_t have = s->source->awaitFrames(frames * rate / deviceRate + 64, std::chrono::milliseconds(0));
        if (have == Source::kAll)
            continue;
        std::size_t can = have * deviceRate / rate;
        if (s->converter) {
            // What the converter holds, less what its filter keeps back.
            can = (have > 64 ? have - 64 : 0) * deviceRate / rate +
                  static_cast<std::size_t>(Sdl()->AudioStreamAvailable(s->converter)) / frameBytes;
        }
        ready = std::min(ready, can);
    }
    return ready;
}

std::int64_t Mixer::mixedFrames() const
{
    std::lock_guard pub(pub_);
    return mixedPub_;
}

std::int64_t Mixer::heardFrames() const
{
    std::lock_guard pub(pub_);
    return heardLocked();
}

void Mixer::claimHeard(const void* owner)
{
    std::lock_guard pub(pub_);
    heardOwner_ = owner;
    heardIndex_ = heardMax_ = mixedPub_;
    heardAtNs_ = NowNs();
    heardRunning_ = false;
    heardLimit_ = std::numeric_limits<std::int64_t>::max();
}

void Mixer::publishHeard(const void* owner, std::int64_t index, bool running, std::int64_t limit)
{
    std::lock_guard pub(pub_);
    if (owner != heardOwner_)
        return;
    heardIndex_ = index;
    heardAtNs_ = NowNs();
    heardRunning_ = running;
    heardLimit_ = std::max(limit, index);
}

void Mixer::dropUnheard(const void* owner)
{
    std::lock_guard pub(pub_);
    if (owner != heardOwner_)
        return;
    heardIndex_ = heardMax_ = mixedPub_;
    heardAtNs_ = NowNs();
    heardRunning_ = false;
    heardLimit_ = std::numeric_limits<std::int64_t>::max();
}

void Mixer::releaseHeard(const void* owner)
{
    std::lock_guard pub(pub_);
    if (owner != heardOwner_)
        return;
    heardOwner_ = nullptr;
    heardMax_ = mixedPub_;
}

void Mixer::mix(float* out, std::size_t frames)
{
    const auto devChannels = static_cast<std::size_t>(device_.channels);
    const std::size_t total = frames * devChannels;
    std::fill(out, out + total, 0.0f);
    std::lock_guard lock(mix_);
    {
        std::lock_guard table(table_);
        for (const auto& [id, s] : streams_) {
            if (!s->paused.load())
                playing_.push_back(s);
        }
    }
    bool first = true;  // out still holds only silence
    for (const auto& s : playing_) {
        // Marked before the read that may take a source's last frames; a source already at its
        // end gives nothing, and a finished stream stays finished through the block.
        if (!s->source->atEnd())
            s->holding.store(true);
        s->blockFrames = 0;
        if (s->converter)
            mixConverted(*s, out, frames);
        else
            mixDirect(*s, out, frames, first);
        first = false;
    }
    // Published together, the timeline with them: a reader never sees a stream's frames ahead
    // of the block that holds them.
    const std::int64_t blockStart = mixed_;
    mixed_ += static_cast<std::int64_t>(frames);
    {
        std::lock_guard pub(pub_);
        for (const auto& s : playing_) {
            s->played = s->mixedCount(device_.sampleRate);
            if (s->blockFrames > 0)
                s->end = blockStart + static_cast<std::int64_t>(s->blockFrames);
        }
        mixedPub_ = mixed_;
    }
    for (const auto& s : playing_)
        s->holding.store(s->stillHolding());
    const std::size_t sources = playing_.size();
    playing_.clear();
    if (const float gain = gainInDevice_.load() ? 1.0f : g_gain.load(std::memory_order_relaxed);
        gain != 1.0f && sources > 0) {
        for (std::size_t i = 0; i < total; ++i)
            out[i] *= gain;
    }
    // A sum of sources can leave [-1, 1]; so can one hot source, which SDL's conversion to the
    // device's format clips by itself. The capture is what the device gets, clipped.
    if (sources > 1 || capturing_) {
        for (std::size_t i = 0; i < total; ++i)
            out[i] = std::clamp(out[i], -1.0f, 1.0f);
    }
    if (capturing_)
        capture_.insert(capture_.end(), out, out + total);
}

void Mixer::mixConverted(Stream& s, float* out, std::size_t frames)
{
    const auto devChannels = static_cast<std::size_t>(device_.channels);
    const int wantBytes = static_cast<int>(frames * devChannels * sizeof(float));
    mixBuffer_.resize(frames * devChannels);
    // Pull until the converter holds a full block, the source runs dry, or it ends.
    for (int guard = 0; guard < 64 && Sdl()->AudioStreamAvailable(s.converter) < wantBytes && !s.flushedAtEnd;
         ++guard) {
        const int missing = wantBytes - Sdl()->AudioStreamAvailable(s.converter);
        const auto missingFrames = static_cast<std::size_t>(missing) / (devChannels * sizeof(float));
        std::size_t ask = missingFrames * static_cast<std::size_t>(s.format.sampleRate) /
                              static_cast<std::size_t>(device_.sampleRate) + 64;
        ask = std::min(ask, kChunkFrames);
        const auto srcChannels = static_cast<std::size_t>(s.format.channels);
        pullBuffer_.resize(ask * srcChannels);
        const std::size_t got = std::min(s.source->read(pullBuffer_.data(), ask), ask);
        if (got > 0) {
            Sdl()->AudioStreamPut(s.converter, pullBuffer_.data(), static_cast<int>(got * srcChannels * sizeof(float)));
            s.pulled += static_cast<std::int64_t>(got);
            s.putSinceClear = true;
        } else if (s.source->atEnd()) {
            Sdl()->AudioStreamFlush(s.converter);
            s.flushedAtEnd = true;
        } else {
            break;  // underrun: the rest of the block is silence
        }
    }
    const int gotBytes = Sdl()->AudioStreamGet(s.converter, mixBuffer_.data(), wantBytes);
    if (gotBytes < wantBytes && !s.flushedAtEnd)
        underruns_.fetch_add(1, std::memory_order_relaxed);
    if (gotBytes <= 0)
        return;
    const std::size_t samples = static_cast<std::size_t>(gotBytes) / sizeof(float);
    for (std::size_t i = 0; i < samples; ++i)
        out[i] += mixBuffer_[i];
    s.consumed += static_cast<std::int64_t>(samples / devChannels);
    s.blockFrames = samples / devChannels;
}

// A source at the device's rate: read straight into the mix, spreading mono to both sides.
void Mixer::mixDirect(Stream& s, float* out, std::size_t frames, bool intoSilence)
{
    const auto srcChannels = static_cast<std::size_t>(s.format.channels);
    const auto devChannels = static_cast<std::size_t>(device_.channels);
    std::size_t done = 0;
    if (intoSilence && srcChannels == devChannels) {
        // The first source of the block reads straight into it.
        for (int guard = 0; guard < 64 && done < frames; ++guard) {
            const std::size_t got = std::min(s.source->read(out + done * devChannels, frames - done), frames - done);
            if (got == 0)
                break;
            done += got;
        }
    } else {
        pullBuffer_.resize(frames * srcChannels);
        for (int guard = 0; guard < 64 && done < frames; ++guard) {
            const std::size_t got = std::min(s.source->read(pullBuffer_.data(), frames - done), frames - done);
            if (got == 0)
                break;
            float* dst = out + done * devChannels;
            if (srcChannels == devChannels) {
                for (std::size_t i = 0; i < got * devChannels; ++i)
                    dst[i] += pullBuffer_[i];
            } else if (srcChannels == 1) {
                for (std::size_t i = 0; i < got; ++i)
                    for (std::size_t c = 0; c < devChannels; ++c)
                        dst[i * devChannels + c] += pullBuffer_[i];
            } else {  // stereo source, mono device
                for (std::size_t i = 0; i < got; ++i)
                    dst[i] += 0.5f * (pullBuffer_[2 * i] + pullBuffer_[2 * i + 1]);
            }
            done += got;
        }
    }
    if (done < frames && !s.source->atEnd())
        underruns_.fetch_add(1, std::memory_order_relaxed);
    s.pulled += static_cast<std::int64_t>(done);
    s.consumed += static_cast<std::int64_t>(done);
    s.blockFrames = done;
}

void Mixer::pump(std::size_t frames)
{
    std::vector<float> block;
    std::vector<std::shared_ptr<Stream>> waitOn;
    while (frames > 0) {
        std::size_t n = std::min(frames, kChunkFrames);
        waitOn.clear();
        {
            std::lock_guard lock(table_);
            for (const auto& [id, s] : streams_) {
                if (!s->paused.load())
                    waitOn.push_back(s);
            }
        }
        // A block no longer than every source can give at once (a small ring holds less than a
        // block); when a producer gave nothing in time, the block is mixed all the same.
        std::size_t ready = n;
        for (const auto& s : waitOn) {
            const auto rate = static_cast<std::size_t>(s->format.sampleRate);
            const auto deviceRate = static_cast<std::size_t>(device_.sampleRate);
            const std::size_t need = n * rate / deviceRate + 64;
            const std::size_t have = s->source->awaitFrames(need, kPumpWait);
            if (have != Source::kAll)
                ready = std::min(ready, have * deviceRate / rate);
        }
        waitOn.clear();
        if (ready > 0)
            n = ready;
        block.resize(n * static_cast<std::size_t>(device_.channels));
        mix(block.data(), n);
        frames -= n;
    }
}

void Mixer::setCapture(bool on)
{
    std::lock_guard lock(mix_);
    capturing_ = on;
    if (!on)
        capture_.clear();
}

std::vector<float> Mixer::takeCapture()
{
    std::lock_guard lock(mix_);
    std::vector<float> out;
    out.swap(capture_);
    return out;
}

} // namespace vspl::audio
