#include "ff_media.h"

#include "frame_sink.h"
#include "media_file.h"
#include "picture.h"
#include "vsplmci.h"
#include "vspl/pcm_ring.h"
#include "vspl/read_at.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace vspl::mci {
namespace {

constexpr int kIoBuffer = 64 * 1024;
constexpr std::size_t kVideoQueue = 8;       // frames decoded ahead
constexpr std::size_t kVideoQueueBytes = 48u << 20;  // ... but no more than this (at least 2)
constexpr std::size_t kVideoHardCap = 64;    // beyond this, frames are dropped rather than kept
constexpr std::size_t kVideoHardCapBytes = 256u << 20;
constexpr std::int64_t kScanLimitBytes = 256LL << 20;  // measure by reading packets up to this size
constexpr int kMaxSampleRate = 768000;      // the highest rate of any real recording

void quietFfmpeg()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// Reads the one file through our own descriptor, so no part of the path is ever taken as a
// protocol or an option, and the demuxer cannot open any other file. Reads go by position
// (pread), so two readers may share one open file.
struct FileIo {
    int fd = -1;
    std::int64_t size = 0;
    std::int64_t pos = 0;
    AVIOContext* avio = nullptr;

    ~FileIo()
    {
        if (avio) {
            av_freep(&avio->buffer);
            avio_context_free(&avio);
        }
        if (fd >= 0)
            ::close(fd);
    }

    static int readPacket(void* opaque, std::uint8_t* buf, int size)
    {
        auto* io = static_cast<FileIo*>(opaque);
        const std::int64_t n = ReadAt(io->fd, io->pos, buf, static_cast<std::size_t>(size));
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR_EOF;
        io->pos += n;
        return static_cast<int>(n);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence)
    {
        auto* io = static_cast<FileIo*>(opaque);
        if (whence & AVSEEK_SIZE)
            return io->size;
        std::int64_t to;
        switch (whence & ~AVSEEK_FORCE) {
        case SEEK_SET: to = offset; break;
        case SEEK_CUR: to = io->pos + offset; break;
        case SEEK_END: to = io->size + offset; break;
        default: return AVERROR(EINVAL);
        }
        if (to < 0)
            return AVERROR(EINVAL);
        io->pos = to;
        return to;
    }

    // Takes over `descriptor` (a regular file of `bytes` bytes). 0 or an MCI error.
    int adopt(int descriptor, std::int64_t bytes)
    {
        fd = descriptor;
        size = bytes;
        if (size == 0)
            return VSPLMCI_ERR_INVALID_FILE;
        auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBuffer));
        if (!buffer)
            return VSPLMCI_ERR_OUT_OF_MEMORY;
        avio = avio_alloc_context(buffer, kIoBuffer, 0, this, &FileIo::readPacket, nullptr, &FileIo::seek);
        if (!avio) {
            av_free(buffer);
            return VSPLMCI_ERR_OUT_OF_MEMORY;
        }
        return 0;
    }
};

// A demuxer over one file, limited to the container the device plays.
struct Demuxer {
    FileIo io;
    AVFormatContext* fmt = nullptr;

    ~Demuxer()
    {
        if (fmt)
            avformat_close_input(&fmt);
    }

    // Opens the regular file named `path`; never waits on a FIFO or device of that name.
    int open(const std::string& path, FfMedia::Kind kind)
    {
        std::int64_t bytes = 0;
        int error = 0;
        const int fd = openMediaFile(path, bytes, error);
        if (fd < 0)
            return error;
        return open(fd, bytes, kind);
    }

    // A second reader of the file another demuxer has open (its own descriptor, same file).
    int openSame(const Demuxer& other, FfMedia::Kind kind)
    {
        const int fd = ::fcntl(other.io.fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0)
            return VSPLMCI_ERR_OUT_OF_MEMORY;
        return open(fd, other.io.size, kind);
    }

private:
    int open(int fd, std::int64_t bytes, FfMedia::Kind kind)
    {
        quietFfmpeg();
        if (const int err = io.adopt(fd, bytes))
            return err;
        fmt = avformat_alloc_context();
        if (!fmt)
            return VSPLMCI_ERR_OUT_OF_MEMORY;
        fmt->pb = io.avio;
        fmt->flags |= AVFMT_FLAG_CUSTOM_IO;
        fmt->format_whitelist = av_strdup(kind == FfMedia::Kind::Wave ? "wav,w64" : "avi");
        fmt->protocol_whitelist = av_strdup("none");
        if (avformat_open_input(&fmt, "", nullptr, nullptr) < 0) {
            fmt = nullptr;  // freed by the failed call
            return VSPLMCI_ERR_INVALID_FILE;
        }
        if (avformat_find_stream_info(fmt, nullptr) < 0)
            return VSPLMCI_ERR_INVALID_FILE;
        return 0;
    }
};

struct Decoder {
    AVCodecContext* ctx = nullptr;
    AVStream* stream = nullptr;
    int index = -1;

    ~Decoder()
    {
        if (ctx)
            avcodec_free_context(&ctx);
    }

    bool open(AVFormatContext* fmt, AVMediaType type)
    {
        const int i = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
        if (i < 0)
            return false;
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[i]->codecpar->codec_id);
        if (!codec)
            return false;
        ctx = avcodec_alloc_context3(codec);
        if (!ctx || avcodec_parameters_to_context(ctx, fmt->streams[i]->codecpar) < 0) {
            avcodec_free_context(&ctx);
            return false;
        }
        if (type == AVMEDIA_TYPE_VIDEO)
            setPictureDecoderThreads(ctx);
        else
            ctx->thread_count = 1;
        if (avcodec_open2(ctx, codec, nullptr) < 0) {
            avcodec_free_context(&ctx);
            return false;
        }
        stream = fmt->streams[i];
        index = i;
        return true;
    }
};

std::int64_t toMs(std::int64_t ts, AVRational tb)
{
    return av_rescale_q(ts, tb, AVRational{1, 1000});
}

// The end of the streams we play, measured from their packets: a header can claim anything.
std::int64_t measureLength(const Demuxer& file, FfMedia::Kind kind, int audioIndex, int videoIndex,
                           std::int64_t fallbackMs)
{
    Demuxer dm;
    if (dm.openSame(file, kind) != 0)
        return fallbackMs;
    if (dm.io.size > kScanLimitBytes)
        return fallbackMs;
    AVPacket* pkt = av_packet_alloc();
    std::int64_t endMs = 0;
    std::int64_t sumMs[2] = {0, 0};
    while (av_read_frame(dm.fmt, pkt) >= 0) {
        const int si = pkt->stream_index;
        if (si == audioIndex || si == videoIndex) {
            const AVRational tb = dm.fmt->streams[si]->time_base;
            const std::int64_t dur = pkt->duration > 0 ? pkt->duration : 0;
            const std::int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
            std::int64_t& sum = sumMs[si == audioIndex ? 0 : 1];
            if (ts != AV_NOPTS_VALUE) {
                endMs = std::max(endMs, toMs(ts + dur, tb));
            } else {
                sum += toMs(dur, tb);
                endMs = std::max(endMs, sum);
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return endMs;
}

std::int64_t streamEndMs(const AVStream* st)
{
    if (st->duration <= 0)
        return 0;
    const std::int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    return toMs(start + st->duration, st->time_base);
}

// The length without reading the file through, where the header cannot lie about it:
//  - plain PCM-like codecs (fixed bits a sample): the demuxer's duration comes from the data
//    size, and is estimated from the file size when the data size claims more than the file has;
//    bounded by the file size here all the same;
//  - an AVI whose index entries all lie inside the file: the durations come from the index.
// 0 when the packets must be counted.
std::int64_t trustedLength(const Demuxer& dm, AVStream* audio, AVStream* video)
{
    if (audio && !video) {
        const AVCodecParameters* par = audio->codecpar;
        if (av_get_exact_bits_per_sample(par->codec_id) <= 0 || par->bit_rate <= 0)
            return 0;
        const std::int64_t bound = dm.io.size * 8 * 1000 / par->bit_rate;
        const std::int64_t ms = streamEndMs(audio);
        return ms > 0 ? std::min(ms, bound) : 0;
    }
    std::int64_t end = 0;
    for (AVStream* st : {audio, video}) {
        if (!st)
            continue;
        const int n = avformat_index_get_entries_count(st);
        if (n <= 0 || std::string_view(dm.fmt->iformat->name) != "avi")
            return 0;
        const AVIndexEntry* last = avformat_index_get_entry(st, n - 1);
        if (!last || last->pos < 0 || last->pos + last->size > dm.io.size)
            return 0;
        const std::int64_t ms = streamEndMs(st);
        if (ms <= 0)
            return 0;
        end = std::max(end, ms);
    }
    return end;
}

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

// A decoded picture waiting for its time, as the decoder made it: the presenter converts only
// the pictures it shows, at the sink's size of that moment.
struct VideoFrame {
    std::unique_ptr<AVFrame, FrameFree> picture;
    std::size_t bytes = 0;
    std::int64_t ptsMs = 0;
    bool preview = false;  // shown as soon as it is ready, whatever the clock says
};

std::size_t pictureBytes(const AVFrame* f)
{
    std::size_t n = 0;
    for (const AVBufferRef* b : f->buf)
        if (b)
            n += b->size;
    return n;
}

} // namespace

struct FfMedia::Shared {
    std::mutex m;
    std::condition_variable cv;
    bool quit = false;
    std::uint64_t generation = 0;
    bool seekPending = false;
    std::int64_t seekTarget = 0;
    bool eof = false;
    std::uint64_t wakes = 0;  // the playing clock may have started: the presenter looks again
    // The sound the output plays (interleaved float); null without audio. Written under `m`, so
    // nothing of a generation a seek abandoned reaches it.
    int channels = 2;
    std::shared_ptr<audio::PcmRing> ring;
    std::size_t starvingBelow = 0;  // frames
    // A full ring wakes its decoder once this much room is free (frames): a quarter of the ring
    // for sound alone, so the decoder refills it in a few large steps a second rather than one
    // packet at every read of the output; with pictures, at any room, since the same thread
    // decodes the pictures and a short picture queue must not wait on the sound.
    std::size_t refillAt = 1;
    std::deque<VideoFrame> video;
    std::size_t videoBytes = 0;

    bool audioStarving() const { return ring && ring->size() < starvingBelow; }
    bool videoRoom() const
    {
        return video.size() < 2 || (video.size() < kVideoQueue && videoBytes < kVideoQueueBytes);
    }
    void pushVideo(VideoFrame f)
    {
        videoBytes += f.bytes;
        video.push_back(std::move(f));
    }
    VideoFrame popVideo()
    {
        VideoFrame f = std::move(video.front());
        video.pop_front();
        videoBytes -= f.bytes;
        return f;
    }
    void clearBuffers()
    {
        if (ring)
            ring->clear();
        video.clear();
        videoBytes = 0;
    }
};

struct FfMedia::Impl {
    Kind kind = Kind::Wave;
    Demuxer demux;
    Decoder audio;
    Decoder video;
    std::int64_t lengthMs = 0;
    audio::StreamFormat audioFormat;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    std::atomic<std::intptr_t> window{0};
    std::function<std::int64_t(bool*)> clock;
    std::thread worker;
    std::thread presenter;

    // Worker state.
    AVPacket* pkt = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* swr = nullptr;
    AVChannelLayout swrInLayout{};
    int swrInRate = 0;
    int swrInFormat = -1;
    std::vector<float> convertBuffer;
    std::uint64_t gen = 0;
    std::int64_t target = 0;
    bool trimAudio = false;
    std::int64_t audioNextSample = 0;  // running count when timestamps are missing
    bool previewPending = false;
    AVFrame* candidate = nullptr;  // the last picture at or before the seek target
    bool haveCandidate = false;
    bool firstSeek = true;

    // Presenter state.
    PictureConverter converter;

    void stopThreads()
    {
        {
            std::lock_guard lock(shared->m);
            shared->quit = true;
        }
        shared->cv.notify_all();
        if (worker.joinable())
            worker.join();
        if (presenter.joinable())
            presenter.join();
    }

    ~Impl()
    {
        stopThreads();
        av_packet_free(&pkt);
        av_frame_free(&frame);
        av_frame_free(&candidate);
        swr_free(&swr);
        av_channel_layout_uninit(&swrInLayout);
    }

    // ---- audio -------------------------------------------------------------------------------
    bool pushAudio(const float* data, std::size_t frames)
    {
        Shared& s = *shared;
        const auto ch = static_cast<std::size_t>(s.channels);
        std::unique_lock lock(s.m);
        const auto abandoned = [&] { return s.quit || s.generation != gen || s.seekPending; };
        while (!abandoned()) {
            const std::size_t n = s.ring->write(data, frames);
            data += n * ch;
            frames -= n;
            if (frames == 0)
                return true;
            // Full: sleep until there is room for a refill (the ring's reader notifies `cv`).
            s.cv.wait(lock, [&] { return abandoned() || s.ring->space() >= s.refillAt; });
        }
        return false;
    }

    bool ensureResampler(const AVFrame* f)
    {
        if (swr && swrInRate == f->sample_rate && swrInFormat == f->format &&
            av_channel_layout_compare(&swrInLayout, &f->ch_layout) == 0)
            return true;
        swr_free(&swr);
        av_channel_layout_uninit(&swrInLayout);
        if (av_channel_layout_copy(&swrInLayout, &f->ch_layout) < 0)
            return false;
        AVChannelLayout in{};
        if (swrInLayout.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&in, swrInLayout.nb_channels);
        else
            av_channel_layout_copy(&in, &swrInLayout);
        AVChannelLayout out{};
        av_channel_layout_default(&out, shared->channels);
        const int r = swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, audioFormat.sampleRate, &in,
                                          static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || swr_init(swr) < 0) {
            swr_free(&swr);
            return false;
        }
        swrInRate = f->sample_rate;
        swrInFormat = f->format;
        return true;
    }

    // Returns false when the work was abandoned (seek or quit).
    bool takeAudioFrame(AVFrame* f)
    {
        if (f->sample_rate <= 0 || f->sample_rate > kMaxSampleRate || f->ch_layout.nb_channels <= 0 ||
            f->nb_samples <= 0)
            return true;
        if (!ensureResampler(f))
            return true;
        const int rate = audioFormat.sampleRate;
        const int maxOut = swr_get_out_samples(swr, f->nb_samples);
        if (maxOut <= 0)
            return true;
        convertBuffer.resize(static_cast<std::size_t>(maxOut) * static_cast<std::size_t>(shared->channels));
        auto* outPtr = reinterpret_cast<std::uint8_t*>(convertBuffer.data());
        const int got = swr_convert(swr, &outPtr, maxOut, const_cast<const std::uint8_t**>(f->extended_data),
                                    f->nb_samples);
        if (got <= 0)
            return true;
        // Where this block starts, in output samples.
        std::int64_t start = audioNextSample;
        if (f->best_effort_timestamp != AV_NOPTS_VALUE)
            start = av_rescale_q(f->best_effort_timestamp, audio.stream->time_base, AVRational{1, rate});
        audioNextSample = start + got;
        std::size_t skip = 0;
        if (trimAudio) {
            const std::int64_t targetSample = target * rate / 1000;
            if (start + got <= targetSample)
                return true;
            if (start < targetSample)
                skip = static_cast<std::size_t>(targetSample - start);
            trimAudio = false;
        }
        const auto ch = static_cast<std::size_t>(shared->channels);
        return pushAudio(convertBuffer.data() + skip * ch, static_cast<std::size_t>(got) - skip);
    }

    // ---- video -------------------------------------------------------------------------------
    std::int64_t framePtsMs(const AVFrame* f) const
    {
        const std::int64_t ts = f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
        return ts == AV_NOPTS_VALUE ? 0 : toMs(ts, video.stream->time_base);
    }

    bool queueFrame(const AVFrame* f, bool preview)
    {
        if (!FrameSinks::instance().lookup(window.load(), nullptr))
            return true;  // nobody shows it
        if (f->width <= 0 || f->height <= 0 || f->width > kMaxPicture || f->height > kMaxPicture)
            return true;
        VideoFrame vf;
        vf.picture.reset(av_frame_clone(f));
        if (!vf.picture)
            return true;
        vf.bytes = pictureBytes(f);
        vf.ptsMs = framePtsMs(f);
        vf.preview = preview;
        Shared& s = *shared;
        std::unique_lock lock(s.m);
        s.cv.wait(lock, [&] {
            if (s.quit || s.generation != gen || s.seekPending || s.videoRoom() || preview)
                return true;
            // The audio is running dry: keep decoding, so its clock can reach these frames.
            return audio.ctx && s.audioStarving();
        });
        if (s.quit || s.generation != gen || s.seekPending)
            return false;
        if (s.video.size() >= kVideoHardCap || s.videoBytes >= kVideoHardCapBytes)
            return true;
        s.pushVideo(std::move(vf));
        lock.unlock();
        s.cv.notify_all();
        return true;
    }

    bool takeVideoFrame(AVFrame* f)
    {
        if (previewPending) {
            const bool atOrBefore = framePtsMs(f) <= target;
            if (atOrBefore || !haveCandidate) {
                // Keep the latest picture at or before the target (or the first one after it,
                // when none came before).
                if (!candidate)
                    candidate = av_frame_alloc();
                if (!candidate)
                    return true;
                av_frame_unref(candidate);
                haveCandidate = av_frame_ref(candidate, f) == 0;
                if (atOrBefore)
                    return true;
                return flushPreview();  // this picture is the one shown
            }
            if (!flushPreview())
                return false;
        }
        return queueFrame(f, false);
    }

    // Queues the kept picture as the one to show at once. False when abandoned.
    bool flushPreview()
    {
        bool ok = true;
        if (previewPending && haveCandidate)
            ok = queueFrame(candidate, true);
        previewPending = false;
        haveCandidate = false;
        if (candidate)
            av_frame_unref(candidate);
        return ok;
    }

    // ---- decoding loop -----------------------------------------------------------------------
    bool receive(Decoder& dec)
    {
        while (true) {
            const int r = avcodec_receive_frame(dec.ctx, frame);
            if (r < 0)
                return true;
            const bool ok = &dec == &audio ? takeAudioFrame(frame) : takeVideoFrame(frame);
            av_frame_unref(frame);
            if (!ok)
                return false;
        }
    }

    bool decodePacket(Decoder& dec, const AVPacket* p)
    {
        if (avcodec_send_packet(dec.ctx, p) < 0 && p)
            return true;  // damaged data: go on with the next packet
        return receive(dec);
    }

    void doSeek()
    {
        if (!firstSeek) {
            const std::int64_t ts = target * (AV_TIME_BASE / 1000);
            if (av_seek_frame(demux.fmt, -1, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
                av_seek_frame(demux.fmt, -1, 0, AVSEEK_FLAG_BACKWARD) < 0)
                av_seek_frame(demux.fmt, -1, 0, AVSEEK_FLAG_BYTE);
        }
        firstSeek = false;
        if (audio.ctx)
            avcodec_flush_buffers(audio.ctx);
        if (video.ctx)
            avcodec_flush_buffers(video.ctx);
        swr_free(&swr);
        trimAudio = true;
        audioNextSample = target * audioFormat.sampleRate / 1000;
        previewPending = video.ctx != nullptr;
        haveCandidate = false;
        if (candidate)
            av_frame_unref(candidate);
    }

    // Reads and decodes one packet; false at the end of the file or when abandoned.
    bool step()
    {
        if (av_read_frame(demux.fmt, pkt) < 0) {
            if (audio.ctx && !decodePacket(audio, nullptr))
                return false;
            if (video.ctx && !decodePacket(video, nullptr))
                return false;
            flushPreview();
            return false;
        }
        bool ok = true;
        if (audio.ctx && pkt->stream_index == audio.index)
            ok = decodePacket(audio, pkt);
        else if (video.ctx && pkt->stream_index == video.index)
            ok = decodePacket(video, pkt);
        av_packet_unref(pkt);
        return ok;
    }

    void workerLoop()
    {
        Shared& s = *shared;
        std::unique_lock lock(s.m);
        while (!s.quit) {
            if (s.seekPending) {
                s.seekPending = false;
                gen = s.generation;
                target = s.seekTarget;
                lock.unlock();
                doSeek();
                lock.lock();
                continue;
            }
            if (s.eof) {
                s.cv.wait(lock);
                continue;
            }
            lock.unlock();
            const bool more = step();
            lock.lock();
            if (!more && s.generation == gen && !s.seekPending) {
                s.eof = true;
                if (s.ring)
                    s.ring->setEnded();
                lock.unlock();
                s.cv.notify_all();
                lock.lock();
            }
        }
    }

    // Converts the picture for the sink's current box and hands it over (no lock held).
    void present(VideoFrame& f)
    {
        const std::intptr_t handle = window.load();
        TargetSize box;
        if (!FrameSinks::instance().lookup(handle, &box))
            return;
        if (!converter.convert(f.picture.get(), box))
            return;
        f.picture.reset();  // back to the decoder's pool before the sink runs
        FrameSinks::instance().deliver(handle, converter.pixels(), converter.width(), converter.height(),
                                       converter.stride(), f.ptsMs);
    }

    void presenterLoop()
    {
        Shared& s = *shared;
        std::unique_lock lock(s.m);
        while (!s.quit) {
            if (s.video.empty()) {
                s.cv.wait(lock);  // a frame, a seek or the end notifies
                continue;
            }
            if (!s.video.front().preview) {
                const std::uint64_t wakes = s.wakes;
                lock.unlock();
                bool playing = false;
                const std::int64_t now = clock(&playing);
                lock.lock();
                if (s.quit || s.video.empty() || s.video.front().preview)
                    continue;
                const std::int64_t due = s.video.front().ptsMs;
                if (!playing) {
                    // Paused or stopped: nothing is due until the clock starts again (wake()),
                    // a seek empties the queue or a picture to show at once comes.
                    s.cv.wait(lock, [&] {
                        return s.quit || s.wakes != wakes || s.video.empty() || s.video.front().preview;
                    });
                    continue;
                }
                if (due > now) {
                    s.cv.wait_for(lock, std::chrono::milliseconds(std::clamp<std::int64_t>(due - now, 1, 20)));
                    continue;
                }
            }
            VideoFrame f = s.popVideo();
            if (!f.preview) {
                // Late: skip to the newest frame that is due. (The clock was read above.)
                lock.unlock();
                bool playing = false;
                const std::int64_t now = clock(&playing);
                lock.lock();
                while (!s.video.empty() && !s.video.front().preview && s.video.front().ptsMs <= now)
                    f = s.popVideo();
            }
            lock.unlock();
            s.cv.notify_all();
            present(f);
            lock.lock();
        }
    }
};

FfMedia::FfMedia() : d(std::make_unique<Impl>()) {}
FfMedia::~FfMedia() = default;

std::unique_ptr<FfMedia> FfMedia::open(const std::string& path, Kind kind, int& error)
{
    std::unique_ptr<FfMedia> media(new FfMedia);
    Impl& d = *media->d;
    d.kind = kind;
    if ((error = d.demux.open(path, kind)) != 0)
        return nullptr;
    const bool hasAudio = d.audio.open(d.demux.fmt, AVMEDIA_TYPE_AUDIO);
    const bool hasVideo = kind == Kind::Avi && d.video.open(d.demux.fmt, AVMEDIA_TYPE_VIDEO);
    if (!hasAudio && !hasVideo) {
        error = VSPLMCI_ERR_INVALID_FILE;
        return nullptr;
    }
    std::int64_t fallback = 0;
    if (d.demux.fmt->duration > 0)
        fallback = d.demux.fmt->duration / (AV_TIME_BASE / 1000);
    d.lengthMs = trustedLength(d.demux, d.audio.stream, d.video.stream);
    if (d.lengthMs <= 0)
        d.lengthMs = measureLength(d.demux, kind, d.audio.index, d.video.index, fallback);
    if (d.lengthMs <= 0) {
        error = VSPLMCI_ERR_INVALID_FILE;
        return nullptr;
    }
    if (hasAudio) {
        const int channels = d.audio.ctx->ch_layout.nb_channels;
        const int rate = d.audio.ctx->sample_rate;
        // A rate past any real one is a broken header: converting from it would take a filter
        // of hundreds of megabytes.
        if (channels <= 0 || rate <= 0 || rate > kMaxSampleRate) {
            error = VSPLMCI_ERR_INVALID_FILE;
            return nullptr;
        }
        d.audioFormat.channels = channels == 1 ? 1 : 2;
        d.audioFormat.sampleRate = std::clamp(rate, 1000, kMaxSampleRate);
        Shared& s = *d.shared;
        s.channels = d.audioFormat.channels;
        // A second of sound buffered ahead (at least 16k frames).
        s.ring = std::make_shared<audio::PcmRing>(
            d.audioFormat, static_cast<std::size_t>(std::max(d.audioFormat.sampleRate, 16384)));
        s.starvingBelow = static_cast<std::size_t>(d.audioFormat.sampleRate / 4);
        if (!hasVideo)
            s.refillAt = std::max<std::size_t>(1, s.ring->capacity() / 4);
        // Frames taken: a decoder waiting for room, or holding pictures back while the sound
        // runs dry, looks again. The ring may outlive the media in the output: a weak hold (the
        // ring itself outlives its own callback).
        s.ring->setOnRead([weak = std::weak_ptr<Shared>(d.shared), ring = s.ring.get(), at = s.refillAt] {
            if (at > 1 && ring->space() < at)
                return;  // the decoder sleeps on until it has room to refill
            if (auto shared = weak.lock())
                shared->cv.notify_all();
        });
    }
    d.pkt = av_packet_alloc();
    d.frame = av_frame_alloc();
    if (!d.pkt || !d.frame) {
        error = VSPLMCI_ERR_OUT_OF_MEMORY;
        return nullptr;
    }
    error = 0;
    return media;
}

std::int64_t FfMedia::lengthMs() const { return d->lengthMs; }
bool FfMedia::hasAudio() const { return d->audio.ctx != nullptr; }
bool FfMedia::hasVideo() const { return d->video.ctx != nullptr; }
std::shared_ptr<audio::Source> FfMedia::audioSource() const { return d->shared->ring; }

void FfMedia::start(std::function<std::int64_t(bool*)> clock)
{
    d->clock = std::move(clock);
    seek(0);
    d->worker = std::thread([impl = d.get()] { impl->workerLoop(); });
    if (d->video.ctx)
        d->presenter = std::thread([impl = d.get()] { impl->presenterLoop(); });
}

void FfMedia::seek(std::int64_t ms)
{
    Shared& s = *d->shared;
    {
        std::lock_guard lock(s.m);
        ++s.generation;
        s.seekPending = true;
        s.seekTarget = ms;
        s.eof = false;
        s.clearBuffers();
    }
    s.cv.notify_all();
}

void FfMedia::setWindow(std::intptr_t handle) { d->window.store(handle); }

void FfMedia::clockStarted()
{
    Shared& s = *d->shared;
    {
        std::lock_guard lock(s.m);
        ++s.wakes;
    }
    s.cv.notify_all();
}

void FfMedia::stop() { d->stopThreads(); }

bool FfMedia::videoDone() const
{
    if (!d->video.ctx)
        return true;
    std::lock_guard lock(d->shared->m);
    return d->shared->eof && d->shared->video.empty();
}

} // namespace vspl::mci
