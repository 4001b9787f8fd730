// Measures the MCI service's own work:
//   mci_bench midi <file.mid>            render the whole song through the sequencer device as
//                                        fast as the audio output's manual pump allows
//   mci_bench avi <file.avi> <w> <h>     decode every picture and sound block, converting the
//                                        pictures as for a w x h picture box
//   mci_bench wave <file.wav>            play in real time through the audio device (CPU is
//                                        measured by the caller)
// Each prints "seconds=<wall> media=<media seconds>" on one line.
//   mci_bench open <file>                open the file once: "seconds=<the open> opened=<0|1>
//                                        peak_mb=<the process's peak resident memory>"
#include "picture.h"
#include "vsplmci.h"
#include "vspl/audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/resource.h>
#include <string>
#include <thread>
#include <vector>

namespace {

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ask(const std::string& command)
{
    char buffer[256] = {0};
    if (mciSendString(command.c_str(), buffer, 255, nullptr) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return buffer;
}

int midi(const char* path)
{
    auto& out = vspl::audio::Output::instance();
    out.setManualPump(true);
    ask(std::string("open \"") + path + "\" Alias MediaFile");
    const double length = std::stod(ask("status MediaFile length")) / 1000.0;
    const double start = now();
    ask("play MediaFile");
    while (ask("status MediaFile mode") != "stopped")
        out.pump(4096);
    const double seconds = now() - start;
    ask("close MediaFile");
    std::printf("seconds=%.3f media=%.3f\n", seconds, length);
    return 0;
}

// The decoding work of the AVI device without its clock: every packet decoded with the device's
// settings on this thread (as the device's decoding thread), each picture handed through a queue
// of 8 (the device's) to a second thread that converts it with the device's converter for the
// box (as the presenter; here every picture is due, none is skipped), the sound converted to
// float stereo at its own rate. Returns the number of pictures, -1 when the file does not open.
std::int64_t decodeAll(const char* path, int boxW, int boxH, std::int64_t& audioFrames)
{
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* fmt = nullptr;
    if (avformat_open_input(&fmt, path, nullptr, nullptr) < 0)
        return -1;
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return -1;
    }
    struct Dec {
        int index = -1;
        AVCodecContext* ctx = nullptr;
    } video, sound;
    const auto openDec = [&](Dec& d, AVMediaType type) {
        d.index = av_find_best_stream(fmt, type, -1, -1, nullptr, 0);
        if (d.index < 0)
            return;
        const AVCodec* codec = avcodec_find_decoder(fmt->streams[d.index]->codecpar->codec_id);
        d.ctx = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!d.ctx || avcodec_parameters_to_context(d.ctx, fmt->streams[d.index]->codecpar) < 0)
            return avcodec_free_context(&d.ctx);
        if (type == AVMEDIA_TYPE_VIDEO)
            vspl::mci::setPictureDecoderThreads(d.ctx);
        else
            d.ctx->thread_count = 1;
        if (avcodec_open2(d.ctx, codec, nullptr) < 0)
            avcodec_free_context(&d.ctx);
    };
    openDec(video, AVMEDIA_TYPE_VIDEO);
    openDec(sound, AVMEDIA_TYPE_AUDIO);
    SwrContext* swr = nullptr;
    std::vector<float> samples;
    std::int64_t pictures = 0;
    audioFrames = 0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();

    std::mutex mutex;
    std::condition_variable cv;
    std::deque<AVFrame*> queue;
    bool done = false;
    std::thread presenter([&] {
        vspl::mci::PictureConverter converter;
        const vspl::mci::TargetSize box{boxW, boxH};
        std::unique_lock lock(mutex);
        while (true) {
            cv.wait(lock, [&] { return done || !queue.empty(); });
            if (queue.empty())
                return;
            AVFrame* picture = queue.front();
            queue.pop_front();
            lock.unlock();
            cv.notify_all();
            if (converter.convert(picture, box))
                ++pictures;
            av_frame_free(&picture);
            lock.lock();
        }
    });
    const auto drain = [&](Dec& d) {
        while (avcodec_receive_frame(d.ctx, f) >= 0) {
            if (&d == &video) {
                AVFrame* picture = av_frame_clone(f);
                if (picture) {
                    std::unique_lock lock(mutex);
                    cv.wait(lock, [&] { return queue.size() < 8; });
                    queue.push_back(picture);
                    lock.unlock();
                    cv.notify_all();
                }
            } else {
                if (!swr) {
                    AVChannelLayout out{};
                    av_channel_layout_default(&out, 2);
                    swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLT, f->sample_rate, &f->ch_layout,
                                        static_cast<AVSampleFormat>(f->format), f->sample_rate, 0, nullptr);
                    if (swr && swr_init(swr) < 0)
                        swr_free(&swr);
                }
                if (swr) {
                    const int maxOut = swr_get_out_samples(swr, f->nb_samples);
                    samples.resize(static_cast<std::size_t>(std::max(maxOut, 0)) * 2);
                    auto* outPtr = reinterpret_cast<std::uint8_t*>(samples.data());
                    const int got = swr_convert(swr, &outPtr, maxOut, const_cast<const std::uint8_t**>(f->extended_data),
                                                f->nb_samples);
                    audioFrames += std::max(got, 0);
                }
            }
            av_frame_unref(f);
        }
    };
    while (av_read_frame(fmt, pkt) >= 0) {
        Dec* d = nullptr;
        if (video.ctx && pkt->stream_index == video.index)
            d = &video;
        else if (sound.ctx && pkt->stream_index == sound.index)
            d = &sound;
        if (d && avcodec_send_packet(d->ctx, pkt) >= 0)
            drain(*d);
        av_packet_unref(pkt);
    }
    for (Dec* d : {&video, &sound})
        if (d->ctx && avcodec_send_packet(d->ctx, nullptr) >= 0)
            drain(*d);
    {
        std::lock_guard lock(mutex);
        done = true;
    }
    cv.notify_all();
    presenter.join();
    av_frame_free(&f);
    av_packet_free(&pkt);
    swr_free(&swr);
    avcodec_free_context(&video.ctx);
    avcodec_free_context(&sound.ctx);
    avformat_close_input(&fmt);
    return pictures;
}

int avi(const char* path, int w, int h)
{
    const double start = now();
    std::int64_t audioFrames = 0;
    const std::int64_t pictures = decodeAll(path, w, h, audioFrames);
    const double seconds = now() - start;
    if (pictures < 0)
        return 1;
    std::printf("seconds=%.3f pictures=%lld audio_frames=%lld\n", seconds, static_cast<long long>(pictures),
                static_cast<long long>(audioFrames));
    return 0;
}

int wave(const char* path)
{
    ask(std::string("open \"") + path + "\" Alias MediaFile");
    const double length = std::stod(ask("status MediaFile length")) / 1000.0;
    const double start = now();
    ask("play MediaFile");
    // Polled as the player polls: every 100 ms.
    while (ask("status MediaFile mode") != "stopped")
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const double seconds = now() - start;
    ask("close MediaFile");
    std::printf("seconds=%.3f media=%.3f\n", seconds, length);
    return 0;
}

int openOnce(const char* path)
{
    char buffer[256] = {0};
    const double start = now();
    const int error = mciSendString((std::string("open \"") + path + "\" Alias MediaFile").c_str(), buffer, 255, nullptr);
    const double seconds = now() - start;
    mciSendString("close MediaFile", buffer, 255, nullptr);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("seconds=%.3f opened=%d peak_mb=%.0f\n", seconds, error == 0 ? 1 : 0, usage.ru_maxrss / 1024.0);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "open") == 0)
        return openOnce(argv[2]);
    if (argc >= 3 && std::strcmp(argv[1], "midi") == 0)
        return midi(argv[2]);
    if (argc >= 5 && std::strcmp(argv[1], "avi") == 0)
        return avi(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc >= 3 && std::strcmp(argv[1], "wave") == 0)
        return wave(argv[2]);
    std::fprintf(stderr, "usage: mci_bench midi FILE | avi FILE W H | wave FILE | open FILE\n");
    return 2;
}
