#include "engine.h"

#include "text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vbmp3 {
namespace {

constexpr std::size_t kSamplesPerFrame = 1152;
constexpr std::int64_t kMaxLyricsBytes = 16 << 20;
// The ring's limit. Its float frames are all touched as it cycles, so this is memory the player
// holds for the whole track: 2 s is 690 KiB at 44.1 kHz stereo (10 s was 3.4 MiB, most of the
// heap while playing). The default options (32 frames a block, 16 blocks, 13 s) are cut to it,
// which still keeps more than a second decoded ahead of the output at all times. At the lowest
// output rates (2 kHz, say) 2 s is only a few of the output's pieces (up to 4096 frames), so the
// limit is never under 16384 frames, as for the media service's ring: 64 KiB at 2 kHz mono.
constexpr int kMaxBufferSeconds = 2;
constexpr std::size_t kMinBufferLimitFrames = 16384;

std::string FileNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ReadFileBytes(const std::string& path, std::int64_t limit)
{
    std::string out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return out;
    struct stat st{};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.resize(static_cast<std::size_t>(std::min<std::int64_t>(st.st_size, limit)));
        std::size_t done = 0;
        while (done < out.size()) {
            const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        out.resize(done);
    }
    ::close(fd);
    return out;
}

} // namespace

// --- Engine --------------------------------------------------------------------------------

Engine& Engine::instance()
{
    // Never destroyed: the player may still call in while the process exits.
    static Engine* const engine = new Engine;
    return *engine;
}

void Engine::setDecodeOption(const DecodeOption& option)
{
    std::lock_guard lock(api_);
    nextDecode_.reduction = std::clamp(option.reduction, 0, 2);
    nextDecode_.mono = option.convert == 1;
    nextDecode_.freqLimit = std::max(option.freqLimit, 0);
}

void Engine::setEngineOption(const EngineOption& option)
{
    std::lock_guard lock(api_);
    options_ = option;
}

void Engine::open(const std::string& path, InputInfo* info)
{
    std::lock_guard lock(api_);
    closeLocked();
    opened_ = true;
    path_ = path;
    auto decoder = std::make_unique<Decoder>();
    const bool decodable = decoder->open(path, nextDecode_);
    facts_ = decoder->facts();
    tag_ = ReadTags(path);
    if (decodable && facts_.outRate > 0 && facts_.outChannels > 0) {
        decoder_ = std::move(decoder);
        // Buffering: inputBlock MPEG frames a decode step, outputBlock steps of buffer, never
        // more than the limit above. The worker sleeps until a step fits and the output never
        // waits for it, so the two sleep options have nothing left to pace.
        const int inputBlock = std::clamp(options_.inputBlock, 1, 64);
        const int outputBlock = std::clamp(options_.outputBlock, 2, 64);
        const std::size_t frameOut = kSamplesPerFrame * static_cast<std::size_t>(facts_.outRate) /
                                     static_cast<std::size_t>(std::max(facts_.sampleRate, 1));
        blockFrames_ = std::max<std::size_t>(static_cast<std::size_t>(inputBlock) * std::max<std::size_t>(frameOut, 64), 256);
        const std::size_t maxFrames =
            std::max(static_cast<std::size_t>(kMaxBufferSeconds * facts_.outRate), kMinBufferLimitFrames);
        blockFrames_ = std::min(blockFrames_, maxFrames / 2);
        const std::size_t capacity = std::clamp(blockFrames_ * static_cast<std::size_t>(outputBlock),
                                                2 * blockFrames_, maxFrames);
        ring_ = std::make_shared<vspl::audio::PcmRing>(
            vspl::audio::StreamFormat{facts_.outRate, facts_.outChannels}, capacity);
        auto& output = vspl::audio::Output::instance();
        stream_ = output.add(ring_);
        stopWorker_ = false;
        worker_ = std::thread([this] { work(); });
    }
    if (info) {
        PutField(info->title, sizeof info->title, tag_.title);
        PutField(info->text2, sizeof info->text2, FileNameOf(path));
        info->number1 = facts_.outRate;
        info->number2 = facts_.outChannels;
        info->number3 = facts_.bitRate;
        info->totalSec = facts_.outRate > 0 ? static_cast<std::int32_t>(facts_.outFrames / facts_.outRate) : 0;
    }
}

void Engine::close()
{
    std::lock_guard lock(api_);
    closeLocked();
}

void Engine::closeLocked()
{
    if (stream_ != 0) {
        vspl::audio::Output::instance().remove(stream_);  // read() is not running after this
        stream_ = 0;
    }
    if (worker_.joinable()) {
        stopWorker_ = true;
        ring_->wake();
        worker_.join();
    }
    ring_.reset();
    decoder_.reset();
    opened_ = false;
    state_ = 0;
    facts_ = {};
    tag_ = {};
}

void Engine::work()
{
    while (!stopWorker_) {
        ring_->waitForSpace(blockFrames_, stopWorker_);
        if (stopWorker_)
            break;
        std::lock_guard decode(decodeMutex_);
        if (ring_->ended() || ring_->space() < blockFrames_)
            continue;
        // One block, in at most two runs where it wraps around the ring's end.
        std::size_t left = blockFrames_;
        while (left > 0) {
            std::size_t room = 0;
            float* region = ring_->writeRegion(room);
            const std::size_t want = std::min(left, room);
            const std::size_t n = decoder_->read(region, want);
            ring_->commit(n);
            left -= n;
            if (n < want) {
                ring_->setEnded();
                break;
            }
        }
        // With the first block ready to play, fill the seek index where the open could not (a
        // header's length whose frames the open's own walk did not confirm).
        if (decoder_->indexPending())
            decoder_->buildIndex();
    }
}

void Engine::tagInfo(TagInfo* tag)
{
    if (!tag)
        return;
    std::lock_guard lock(api_);
    // Read again: the tag may have been written since the open (the tag editor writes, then
    // asks for the open file's tag).
    if (opened_)
        tag_ = ReadTags(path_);
    FillTagInfo(tag_, *tag);
}

void Engine::mpegInfo(MpegInfo* info)
{
    if (!info)
        return;
    std::lock_guard lock(api_);
    const StreamFacts& f = facts_;
    info->version = f.version;
    info->layer = f.layer;
    info->crc = f.crc ? 1 : 0;
    info->extension = f.privateBit ? 1 : 0;
    info->mode = f.mode;
    info->copyright = f.copyrighted ? 0 : 1;
    info->original = f.original ? 1 : 0;
    info->emphasis = f.emphasis;
    info->channels = f.channels;
    info->bitRate = f.bitRate;
    info->samplingRate = f.sampleRate;
    info->fileSize = static_cast<std::int32_t>(std::min<std::int64_t>(f.fileSize, INT32_MAX));
    info->flames = static_cast<std::int32_t>(std::min<std::int64_t>(f.frames, INT32_MAX));
    info->totalSec = f.outRate > 0 ? static_cast<std::int32_t>(f.outFrames / f.outRate) : 0;
}

void Engine::setLyricsFile(const std::string& path)
{
    std::string bytes = path.empty() ? std::string() : ReadFileBytes(path, kMaxLyricsBytes);
    Lyrics parsed;
    parsed.parse(bytes);
    std::lock_guard lock(api_);
    lyrics_ = std::move(parsed);
}

bool Engine::setLyricsFromTag()
{
    std::string path;
    StreamFacts facts;
    {
        std::lock_guard lock(api_);
        if (opened_) {
            path = path_;
            facts = facts_;
        }
    }
    Lyrics parsed;
    if (!path.empty()) {
        Id3v2Lyrics tag = ReadTagLyrics(path);
        if (tag.synced) {
            // Stamps in MPEG frames count the stream's frames: 384 samples in Layer I, 1152 in
            // Layer II and in MPEG-1 Layer III, 576 in MPEG-2 and 2.5 Layer III.
            const std::int64_t samples = facts.layer == 1 ? 384 : facts.layer == 3 && facts.version != 1 ? 576 : 1152;
            const std::int64_t rate = std::max(facts.sampleRate, 1);
            // A lyrics frame may give each syllable its own stamp, a new line beginning with a
            // newline; without any newline each entry is a line.
            const bool syllables = std::any_of(tag.entries.begin(), tag.entries.end(), [](const auto& e) {
                return !e.text.empty() && (e.text[0] == '\n' || e.text[0] == '\r');
            });
            std::vector<std::pair<std::int64_t, std::string>> lines;
            for (auto& e : tag.entries) {
                const std::int64_t ms = tag.frames ? std::int64_t{e.time} * samples * 1000 / rate : std::int64_t{e.time};
                const bool fresh = !e.text.empty() && (e.text[0] == '\n' || e.text[0] == '\r');
                if (syllables && !fresh && !lines.empty())
                    lines.back().second += e.text;
                else
                    lines.emplace_back(ms, std::move(e.text));
            }
            parsed.setTimed(std::move(lines));
        } else if (tag.unsynced) {
            parsed.parse(tag.text);
        }
    }
    const bool found = !parsed.empty();
    std::lock_guard lock(api_);
    lyrics_ = std::move(parsed);
    return found;
}

std::string Engine::lyricsText()
{
    std::lock_guard lock(api_);
    return lyrics_.allText();
}

void Engine::lyrics(LyricsLines* lines)
{
    if (!lines)
        return;
    std::lock_guard lock(api_);
    const std::int64_t rate = std::max(facts_.outRate, 1);
    const std::int64_t ms = positionFrames() * 1000 / rate;
    const std::int64_t totalMs = facts_.outFrames * 1000 / rate;
    const std::ptrdiff_t cur = lyrics_.current(ms, totalMs);
    const auto line = [&](std::ptrdiff_t i) -> std::string {
        if (i < 0 || static_cast<std::size_t>(i) >= lyrics_.size())
            return {};
        return lyrics_.text(static_cast<std::size_t>(i));
    };
    lines->head = static_cast<std::int32_t>(lyrics_.size());
    PutField(lines->line1, sizeof lines->line1, line(cur + 2));
    PutField(lines->line2, sizeof lines->line2, line(cur + 1));
    PutField(lines->line3, sizeof lines->line3, line(cur));
    PutField(lines->line4, sizeof lines->line4, line(cur - 1));
    PutField(lines->line5, sizeof lines->line5, line(cur - 2));
}

std::int64_t Engine::nextLyricsMs()
{
    std::lock_guard lock(api_);
    const std::int64_t rate = std::max(facts_.outRate, 1);
    return lyrics_.nextChange(positionFrames() * 1000 / rate, facts_.outFrames * 1000 / rate);
}

std::int64_t Engine::positionFrames() const
{
    return stream_ != 0 ? vspl::audio::Output::instance().playedFrames(stream_) : 0;
}

void Engine::updateEnd()
{
    if (state_ == 1 && stream_ != 0 && vspl::audio::Output::instance().finished(stream_)) {
        vspl::audio::Output::instance().setPaused(stream_, true);
        state_ = 0;
    }
}

void Engine::play()
{
    std::lock_guard lock(api_);
    if (!opened_)
        return;
    updateEnd();
    if (state_ == 1)
        return;
    if (stream_ == 0) {
        state_ = 0;  // nothing decodable: the track is over at once
        return;
    }
    auto& output = vspl::audio::Output::instance();
    if (state_ == 0 && (output.finished(stream_) || positionFrames() >= facts_.outFrames))
        seekLocked(0);  // a track that ended plays again from its start
    output.setPaused(stream_, false);
    state_ = 1;
}

void Engine::stop()
{
    std::lock_guard lock(api_);
    if (stream_ != 0)
        vspl::audio::Output::instance().setPaused(stream_, true);
    state_ = 0;
}

void Engine::pause()
{
    std::lock_guard lock(api_);
    updateEnd();
    if (state_ != 1)
        return;
    vspl::audio::Output::instance().setPaused(stream_, true);
    state_ = 2;
}

void Engine::restart()
{
    std::lock_guard lock(api_);
    if (state_ != 2 || stream_ == 0)
        return;
    vspl::audio::Output::instance().setPaused(stream_, false);
    state_ = 1;
}

void Engine::seek(std::int64_t seconds)
{
    std::lock_guard lock(api_);
    if (stream_ == 0)
        return;
    seekLocked(std::clamp<std::int64_t>(seconds, 0, INT32_MAX) * facts_.outRate);
}

void Engine::seekLocked(std::int64_t frame)
{
    frame = std::clamp<std::int64_t>(frame, 0, facts_.outFrames);
    ring_->setSeeking(true);
    {
        std::lock_guard decode(decodeMutex_);
        decoder_->seek(frame);
        ring_->clear();
        vspl::audio::Output::instance().flush(stream_, frame);
        ring_->setSeeking(false);
    }
    ring_->wake();
}

int Engine::state(std::int32_t* seconds)
{
    std::lock_guard lock(api_);
    updateEnd();
    if (seconds) {
        const std::int64_t rate = std::max(facts_.outRate, 1);
        *seconds = static_cast<std::int32_t>(positionFrames() / rate);
    }
    return state_;
}

int Engine::positionMs(std::int32_t* position, std::int32_t* length)
{
    std::lock_guard lock(api_);
    updateEnd();
    const std::int64_t rate = std::max(facts_.outRate, 1);
    const auto ms = [rate](std::int64_t frames) {
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(frames * 1000 / rate, 0, INT32_MAX));
    };
    if (position)
        *position = opened_ ? ms(positionFrames()) : 0;
    if (length)
        *length = opened_ ? ms(facts_.outFrames) : 0;
    return state_;
}

} // namespace vbmp3
