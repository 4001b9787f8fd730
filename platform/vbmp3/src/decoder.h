// MPEG audio decoding for the engine: libmpg123 with the engine's decode options, an exact
// length, sample-accurate seeking and float output at the output rate and channel count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct mpg123_handle_struct;

namespace vbmp3 {

struct BufferedFile;

struct DecodeSettings {
    int reduction = 0;      // 0 full rate, 1 half, 2 quarter
    bool mono = false;      // mix to one channel as (L+R)/2
    int freqLimit = 0;      // low-pass in Hz; 0 or at/above the output's Nyquist: none
};

// Facts of the stream, as the first frame header and the length tell them.
struct StreamFacts {
    int version = 0;        // 1 or 2 (MPEG 2.5 reports 2)
    int layer = 0;
    bool crc = false;
    bool privateBit = false;
    int mode = 0;           // 0 stereo, 1 joint, 3 dual, 2 single channel
    bool copyrighted = false;
    bool original = false;
    int emphasis = 0;
    int channels = 0;       // of the stream
    int bitRate = 0;        // kbit/s, the average for VBR
    int sampleRate = 0;     // of the stream
    std::int64_t fileSize = 0;
    std::int64_t frames = 0;
    std::int64_t samples = 0;   // at the stream's rate
    int outRate = 0;
    int outChannels = 0;
    std::int64_t outFrames = 0; // length at the output rate
    bool headerTrusted = false; // the length came from an Info/Xing/VBRI header
};

// What an Info/Xing/VBRI header at the start of the stream claims, found by our own parse.
struct InfoHeader {
    bool present = false;
    std::int64_t frames = -1;
    std::int64_t bytes = -1;
    std::int64_t streamStart = 0;  // offset of the frame that holds it
    std::int64_t streamEnd = 0;    // where the audio ends (before ID3v1/APE tags)
};
InfoHeader FindInfoHeader(int fd, std::int64_t fileSize);

class Decoder {
public:
    Decoder();
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    // Opens a regular file. False when it holds no MPEG audio libmpg123 can decode; facts()
    // then still holds the file size.
    bool open(const std::string& path, const DecodeSettings& settings);
    const StreamFacts& facts() const { return facts_; }
    // Decodes up to `frames` output frames (interleaved float, outChannels). 0: the end.
    std::size_t read(float* out, std::size_t frames);
    // Moves to an output frame; the next read starts exactly there.
    bool seek(std::int64_t frame);
    // A length taken from the stream's header leaves the seek index to be filled as frames are
    // read; indexPending() says so, and buildIndex() fills it (reading every frame header)
    // while keeping the read position.
    bool indexPending() const { return mh_ && !indexed_; }
    void buildIndex();

private:
    void close();
    std::size_t decodeInto(unsigned char* dst, std::size_t bytes);

    mpg123_handle_struct* mh_ = nullptr;
    int fd_ = -1;
    std::unique_ptr<BufferedFile> file_;
    StreamFacts facts_;
    int decodeChannels_ = 0;
    bool ended_ = false;
    bool indexed_ = false;
    std::vector<unsigned char> raw_;
};

} // namespace vbmp3
