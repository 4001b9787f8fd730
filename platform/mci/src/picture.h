// Decoded pictures as the frame sinks take them: RGB32, fitted into the sink's box. Shared by the
// AVI device's presenter and the throughput benchmark, so the figure is this code's.
#pragma once

#include "frame_sink.h"

#include <cstddef>
#include <cstdint>

extern "C" {
struct AVCodecContext;
struct AVFrame;
struct SwsContext;
}

namespace vspl::mci {

constexpr int kMaxPicture = 8192;

// Decoder settings for the picture stream: two frame threads, so the next pictures decode while
// the presenter converts the current one.
void setPictureDecoderThreads(AVCodecContext* ctx);

// The size a picture of srcW x srcH with sample aspect sarNum:sarDen takes inside `box` (its own
// display size when the box is not known).
void fitPicture(int srcW, int srcH, int sarNum, int sarDen, TargetSize box, int& w, int& h);

// Converts pictures into one buffer that is reused from picture to picture (valid until the
// next convert), with one scaler kept while the sizes and formats stay the same.
class PictureConverter {
public:
    PictureConverter() = default;
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    // False when the picture cannot be converted (bad size, unknown format).
    bool convert(const AVFrame* f, TargetSize box);

    const std::uint8_t* pixels() const { return buffer_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }

private:
    SwsContext* sws_ = nullptr;
    std::uint8_t* buffer_ = nullptr;  // av_malloc'ed: aligned for the scaler's vector code
    std::size_t capacity_ = 0;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
};

} // namespace vspl::mci
