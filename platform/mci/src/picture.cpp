/*
 * Turns decoded frames into RGB32 for the frame sinks. fitPicture derives the display size from
 * the sample aspect and the sink's box. PictureConverter::convert passes that size to a cached
 * swscale context and scales into a reused buffer. Its pixels, size and stride stay valid until
 * the next call.
 */
#include "picture.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>

namespace vspl::mci {

void setPictureDecoderThreads(AVCodecContext* ctx)
{
    ctx->thread_count = 2;
}

void fitPicture(int srcW, int srcH, int sarNum, int sarDen, TargetSize box, int& w, int& h)
{
    double dw = srcW;
    const double dh = srcH;
    // The sample aspect changes only the width; for example 720x576 at 16:15 shows 768 wide.
    if (sarNum > 0 && sarDen > 0)
        dw = dw * sarNum / sarDen;
    if (box.width > 0 && box.height > 0) {
        // The smaller scale keeps the whole picture inside the box at its aspect; for example
        // 768x576 into 640x480 gives min(0.833, 0.833), so 640x480.
        const double scale = std::min(box.width / dw, box.height / dh);
        w = static_cast<int>(std::lround(dw * scale));
        h = static_cast<int>(std::lround(dh * scale));
    } else {
        w = static_cast<int>(std::lround(dw));
        h = srcH;
    }
    // Keeps at least one pixel each way, so a tiny box never gives a zero-sized picture.
    w = std::clamp(w, 1, kMaxPicture);
    h = std::clamp(h, 1, kMaxPicture);
}

PictureConverter::~PictureConverter()
{
    sws_freeContext(sws_);
    av_free(buffer_);
}

bool PictureConverter::convert(const AVFrame* f, TargetSize box)
{
    if (f->width <= 0 || f->height <= 0 || f->width > kMaxPicture || f->height > kMaxPicture)
        return false;
    int w, h;
    fitPicture(f->width, f->height, f->sample_aspect_ratio.num, f->sample_aspect_ratio.den, box, w, h);
    // The context is reused when every parameter matches; otherwise a new one replaces it.
    sws_ = sws_getCachedContext(sws_, f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h,
                                AV_PIX_FMT_RGB32, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!sws_)
        return false;
    // Four bytes a pixel with no row padding, so the sink's stride is always width * 4.
    const int stride = w * 4;
    const std::size_t bytes = static_cast<std::size_t>(stride) * static_cast<std::size_t>(h);
    if (bytes > capacity_) {
        // Grown, never shrunk: a new size is rare and the old contents are not needed.
        av_free(buffer_);
        buffer_ = static_cast<std::uint8_t*>(av_malloc(bytes));
        // On failure capacity_ drops to 0, so the next call tries to allocate again.
        capacity_ = buffer_ ? bytes : 0;
        if (!buffer_)
            return false;
    }
    std::uint8_t* dst[4] = {buffer_, nullptr, nullptr, nullptr};
    int dstStride[4] = {stride, 0, 0, 0};
    if (sws_scale(sws_, f->data, f->linesize, 0, f->height, dst, dstStride) <= 0)
        return false;
    width_ = w;
    height_ = h;
    stride_ = stride;
    return true;
}

} // namespace vspl::mci
