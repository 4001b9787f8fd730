// Measures the MCI service's own work:
//   mci_bench midi <file.mid>            render the whole song through the sequencer device as
//                                        fast as the audio output's manual pump allows
//   mci_bench avi <file.avi> <w> <h>     decode every picture and sound block, converting the
//                                        pictures as for a w x h picture box
//   mci_bench wave <file.wav>            play in real time through the audio device (CPU is
//                                        measured by the caller)
// Each prints "seconds=<wall> media=<media seconds>" on one line.
#include "vsplmci.h"
#include "vspl/audio.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// The decoding work of the AVI device without its threads and clock: every packet decoded with
// the device's settings (two decoding threads for the picture), each picture scaled to fit the
// box as RGB32 (bilinear), the sound converted to float stereo at its own rate. Returns the
// number of pictures, -1 when the file does not open.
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
        d.ctx->thread_count = type == AVMEDIA_TYPE_VIDEO ? 2 : 1;
        if (avcodec_open2(d.ctx, codec, nullptr) < 0)
            avcodec_free_context(&d.ctx);
    };
    openDec(video, AVMEDIA_TYPE_VIDEO);
    openDec(sound, AVMEDIA_TYPE_AUDIO);
    SwsContext* sws = nullptr;
    SwrContext* swr = nullptr;
    std::vector<std::uint8_t> pixels;
    std::vector<float> samples;
    std::int64_t pictures = 0;
    audioFrames = 0;
    AVPacket* pkt = av_packet_alloc();
    AVFrame* f = av_frame_alloc();
    const auto drain = [&](Dec& d) {
        while (avcodec_receive_frame(d.ctx, f) >= 0) {
            if (&d == &video) {
                double dw = f->width;
                if (f->sample_aspect_ratio.num > 0 && f->sample_aspect_ratio.den > 0)
                    dw = dw * f->sample_aspect_ratio.num / f->sample_aspect_ratio.den;
                const double scale = std::min(boxW / dw, boxH / static_cast<double>(f->height));
                const int w = std::clamp(static_cast<int>(std::lround(dw * scale)), 1, 8192);
                const int h = std::clamp(static_cast<int>(std::lround(f->height * scale)), 1, 8192);
                sws = sws_getCachedContext(sws, f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h,
                                           AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
                pixels.resize(static_cast<std::size_t>(w) * 4 * static_cast<std::size_t>(h));
                std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
                int stride[4] = {w * 4, 0, 0, 0};
                if (sws && sws_scale(sws, f->data, f->linesize, 0, f->height, dst, stride) > 0)
                    ++pictures;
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
    av_frame_free(&f);
    av_packet_free(&pkt);
    sws_freeContext(sws);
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

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "midi") == 0)
        return midi(argv[2]);
    if (argc >= 5 && std::strcmp(argv[1], "avi") == 0)
        return avi(argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (argc >= 3 && std::strcmp(argv[1], "wave") == 0)
        return wave(argv[2]);
    std::fprintf(stderr, "usage: mci_bench midi FILE | avi FILE W H | wave FILE\n");
    return 2;
}
