#include "decoder.h"

#include "vspl/read_at.h"

#include <mpg123.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vbmp3 {
namespace {

// One-time library set-up; mpg123_init is a no-op on new versions but harmless.
struct Mpg123Library {
    Mpg123Library() { mpg123_init(); }
};

using vspl::ReadAt;

std::uint32_t Be32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}
std::uint32_t Le32(const unsigned char* p)
{
    return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
}

struct Header {
    int version = 0;  // 0: 2.5, 2: MPEG 2, 3: MPEG 1 (the header's own code)
    int layer = 0;    // 1..3
    int bitrate = 0;  // kbit/s, 0 for free format
    int rate = 0;
    int padding = 0;
    bool mono = false;
    int size = 0;     // 0 for free format
};

bool ParseHeader(const unsigned char* p, Header& h)
{
    static constexpr std::array<std::array<int, 15>, 5> kRates = {{
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG 1, I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG 1, II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG 1, III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG 2, I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG 2, II/III
    }};
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
        return false;
    h.version = (p[1] >> 3) & 3;
    const int layerCode = (p[1] >> 1) & 3;
    const int brIndex = p[2] >> 4;
    const int srIndex = (p[2] >> 2) & 3;
    if (h.version == 1 || layerCode == 0 || brIndex == 15 || srIndex == 3)
        return false;
    h.layer = 4 - layerCode;
    static constexpr int kBaseRates[3] = {44100, 48000, 32000};
    h.rate = kBaseRates[srIndex] >> (h.version == 3 ? 0 : h.version == 2 ? 1 : 2);
    const bool mpeg1 = h.version == 3;
    const int table = mpeg1 ? h.layer - 1 : (h.layer == 1 ? 3 : 4);
    h.bitrate = kRates[static_cast<std::size_t>(table)][static_cast<std::size_t>(brIndex)];
    h.padding = (p[2] >> 1) & 1;
    h.mono = ((p[3] >> 6) & 3) == 3;
    if (h.bitrate == 0) {
        h.size = 0;
    } else if (h.layer == 1) {
        h.size = (12 * h.bitrate * 1000 / h.rate + h.padding) * 4;
    } else if (h.layer == 3 && !mpeg1) {
        h.size = 72 * h.bitrate * 1000 / h.rate + h.padding;
    } else {
        h.size = 144 * h.bitrate * 1000 / h.rate + h.padding;
    }
    return true;
}

// The frame walks read the file in pieces of this size: a quarter of a MiB is as quick as larger
// pieces (the time is in the copying, not the calls), and what a track change adds to the
// player's memory for that moment.
constexpr std::size_t kWalkPiece = 256 * 1024;

// The seek index of a stream whose Info header was believed, from a walk over its frame headers
// (reading the file in large pieces, far quicker than libmpg123's own scan). The walk starts at
// the frame libmpg123 took as the first audio frame and must meet exactly as many frames as the
// header claims; anything else (junk between frames, free format, a change of stream) gives up,
// and libmpg123 scans instead.
bool WalkFrames(int fd, std::int64_t first, std::int64_t end, std::int64_t frames, std::int64_t step,
                std::vector<off_t>& index)
{
    std::vector<unsigned char> buf(kWalkPiece);
    std::int64_t bufStart = 0;
    std::int64_t bufLength = 0;
    Header head{};
    std::int64_t pos = first;
    std::int64_t count = 0;
    while (count < frames && pos + 4 <= end) {
        if (pos < bufStart || pos + 4 > bufStart + bufLength) {
            bufStart = pos;
            bufLength = ReadAt(fd, pos, buf.data(), buf.size());
            if (bufLength < 4)
                return false;
        }
        Header h;
        if (!ParseHeader(buf.data() + (pos - bufStart), h) || h.size == 0)
            return false;
        if (count == 0)
            head = h;
        else if (h.version != head.version || h.layer != head.layer || h.rate != head.rate)
            return false;
        if (pos + h.size > end)
            return false;
        if (count % step == 0)
            index.push_back(static_cast<off_t>(pos));
        ++count;
        pos += h.size;
    }
    return count == frames;
}


// Where the audio can end: before the tags at the end of a file (ID3v1, APEv2 with or without
// its header, Lyrics3 v1 and v2, in any order).
std::int64_t AudioEnd(int fd, std::int64_t end)
{
    unsigned char tail[32];
    if (end >= 128 && ReadAt(fd, end - 128, tail, 3) == 3 && std::memcmp(tail, "TAG", 3) == 0)
        end -= 128;
    for (int round = 0; round < 8; ++round) {
        if (end >= 32 && ReadAt(fd, end - 32, tail, 32) == 32 && std::memcmp(tail, "APETAGEX", 8) == 0) {
            std::int64_t apeSize = Le32(tail + 12);
            if (Le32(tail + 20) & 0x80000000u)
                apeSize += 32;
            if (apeSize < 32 || apeSize > end)
                break;
            end -= apeSize;
            continue;
        }
        if (end >= 15 && ReadAt(fd, end - 15, tail, 15) == 15 && std::memcmp(tail + 6, "LYRICS200", 9) == 0) {
            std::int64_t size = 0;
            bool digits = true;
            for (int i = 0; i < 6; ++i) {
                digits = digits && tail[i] >= '0' && tail[i] <= '9';
                size = size * 10 + (tail[i] - '0');
            }
            unsigned char begin[11];
            const std::int64_t at = end - 15 - size;
            if (!digits || at < 0 || ReadAt(fd, at, begin, 11) != 11 || std::memcmp(begin, "LYRICSBEGIN", 11) != 0)
                break;
            end = at;
            continue;
        }
        if (end >= 9 && ReadAt(fd, end - 9, tail, 9) == 9 && std::memcmp(tail, "LYRICSEND", 9) == 0) {
            // Lyrics3 v1: up to 5100 bytes after "LYRICSBEGIN".
            const std::int64_t span = std::min<std::int64_t>(end, 5100 + 20);
            std::vector<unsigned char> block(static_cast<std::size_t>(span));
            if (ReadAt(fd, end - span, block.data(), block.size()) != span)
                break;
            const std::string_view text(reinterpret_cast<const char*>(block.data()), block.size());
            const auto at = text.rfind("LYRICSBEGIN");
            if (at == std::string_view::npos)
                break;
            end = end - span + static_cast<std::int64_t>(at);
            continue;
        }
        break;
    }
    return end;
}

int SamplesPerFrame(const Header& h) { return h.layer == 1 ? 384 : h.layer == 2 || h.version == 3 ? 1152 : 576; }

// The audio frames between `first` and `end`: their bytes and count, and whether they all share
// one bit rate. Junk between frames is skipped (up to 64 KB at a time, where the next frame
// header must be followed by another); junk after the last frame is not counted.
struct AudioFrames {
    std::int64_t bytes = 0;
    std::int64_t frames = 0;
    std::int64_t samples = 0;
    int rate = 0;
    int bitrate = 0;
    bool constant = true;
};

AudioFrames CountAudioFrames(int fd, std::int64_t first, std::int64_t end)
{
    AudioFrames a;
    std::vector<unsigned char> buf(kWalkPiece);
    std::int64_t bufStart = 0, bufLength = 0;
    std::int64_t pos = first;
    Header head{};
    const auto at = [&](std::int64_t p, std::int64_t n) -> const unsigned char* {
        if (p < bufStart || p + n > bufStart + bufLength) {
            bufStart = p;
            bufLength = ReadAt(fd, p, buf.data(), buf.size());
        }
        return p + n <= bufStart + bufLength ? buf.data() + (p - bufStart) : nullptr;
    };
    const auto frameAt = [&](std::int64_t p, Header& h, bool needNext) {
        const unsigned char* b = at(p, 4);
        if (!b || !ParseHeader(b, h) || h.size == 0 || p + h.size > end)
            return false;
        if (a.frames > 0 && (h.version != head.version || h.layer != head.layer || h.rate != head.rate))
            return false;
        if (!needNext)
            return true;
        Header next;
        const unsigned char* n = at(p + h.size, 4);
        return n && ParseHeader(n, next) && next.version == h.version && next.layer == h.layer && next.rate == h.rate;
    };
    while (pos + 4 <= end) {
        Header h;
        if (!frameAt(pos, h, false)) {
            // Junk: the next pair of frames within reach, or the end of the audio.
            std::int64_t found = -1;
            for (std::int64_t p = pos + 1; p + 4 <= end && p < pos + (64 << 10); ++p) {
                Header probe;
                if (frameAt(p, probe, true)) {
                    found = p;
                    break;
                }
            }
            if (found < 0)
                break;
            pos = found;
            continue;
        }
        if (a.frames == 0) {
            head = h;
            a.rate = h.rate;
            a.bitrate = h.bitrate;
        } else if (h.bitrate != a.bitrate) {
            a.constant = false;
        }
        ++a.frames;
        a.bytes += h.size;
        a.samples += SamplesPerFrame(h);
        pos += h.size;
    }
    return a;
}

} // namespace

// libmpg123 reads a frame header and a frame body at a time; through a plain descriptor that is
// two system calls a frame. This reader serves them from a large buffer.
struct BufferedFile {
    int fd = -1;
    std::int64_t size = 0;
    std::int64_t pos = 0;
    std::vector<unsigned char> buffer = std::vector<unsigned char>(128 * 1024);
    std::int64_t bufferStart = 0;
    std::size_t bufferLength = 0;

    static mpg123_ssize_t Read(void* handle, void* dst, std::size_t n)
    {
        auto* f = static_cast<BufferedFile*>(handle);
        auto* out = static_cast<unsigned char*>(dst);
        std::size_t done = 0;
        while (done < n) {
            if (f->pos >= f->bufferStart && f->pos < f->bufferStart + static_cast<std::int64_t>(f->bufferLength)) {
                const auto at = static_cast<std::size_t>(f->pos - f->bufferStart);
                const std::size_t run = std::min(n - done, f->bufferLength - at);
                std::memcpy(out + done, f->buffer.data() + at, run);
                done += run;
                f->pos += static_cast<std::int64_t>(run);
                continue;
            }
            const std::int64_t got = ReadAt(f->fd, f->pos, f->buffer.data(), f->buffer.size());
            if (got <= 0)
                return got < 0 && done == 0 ? -1 : static_cast<mpg123_ssize_t>(done);
            f->bufferStart = f->pos;
            f->bufferLength = static_cast<std::size_t>(got);
        }
        return static_cast<mpg123_ssize_t>(done);
    }

    static off_t Seek(void* handle, off_t offset, int whence)
    {
        auto* f = static_cast<BufferedFile*>(handle);
        std::int64_t to = offset;
        if (whence == SEEK_CUR)
            to += f->pos;
        else if (whence == SEEK_END)
            to += f->size;
        else if (whence != SEEK_SET)
            return -1;
        if (to < 0)
            return -1;
        f->pos = to;
        return static_cast<off_t>(to);
    }
};

InfoHeader FindInfoHeader(int fd, std::int64_t fileSize)
{
    InfoHeader info;
    info.streamEnd = AudioEnd(fd, fileSize);

    std::int64_t start = 0;
    unsigned char id3[10];
    if (ReadAt(fd, 0, id3, 10) == 10 && std::memcmp(id3, "ID3", 3) == 0) {
        start = 10 + ((std::int64_t{id3[6] & 0x7F} << 21) | (std::int64_t{id3[7] & 0x7F} << 14) |
                      (std::int64_t{id3[8] & 0x7F} << 7) | (id3[9] & 0x7F));
        if (id3[5] & 0x10)
            start += 10;
    }
    if (start >= info.streamEnd)
        return info;

    std::vector<unsigned char> buf(64 * 1024 + 8);
    const std::int64_t got = ReadAt(fd, start, buf.data(), buf.size());
    for (std::int64_t i = 0; i + 4 <= got; ++i) {
        Header h;
        const auto* p = buf.data() + i;
        if (!ParseHeader(p, h) || h.size == 0)
            continue;
        const std::int64_t avail = got - i;
        // A frame header must be followed by another one, or hold an Info header itself.
        Header next;
        const bool chained = h.size + 4 <= avail && ParseHeader(p + h.size, next) &&
                             next.version == h.version && next.layer == h.layer && next.rate == h.rate;
        const bool mpeg1 = h.version == 3;
        const std::int64_t xing = 4 + (mpeg1 ? (h.mono ? 17 : 32) : (h.mono ? 9 : 17));
        const bool hasXing = xing + 16 <= avail && h.layer == 3 &&
                             (std::memcmp(p + xing, "Xing", 4) == 0 || std::memcmp(p + xing, "Info", 4) == 0);
        const bool hasVbri = 36 + 18 <= avail && h.layer == 3 && std::memcmp(p + 36, "VBRI", 4) == 0;
        if (!chained && !hasXing && !hasVbri)
            continue;
        info.streamStart = start + i;
        if (hasXing) {
            info.present = true;
            const std::uint32_t flags = Be32(p + xing + 4);
            std::int64_t at = xing + 8;
            if (flags & 1) {
                info.frames = Be32(p + at);
                at += 4;
            }
            if ((flags & 2) && at + 4 <= avail)
                info.bytes = Be32(p + at);
        } else if (hasVbri) {
            info.present = true;
            info.bytes = Be32(p + 36 + 10);
            info.frames = Be32(p + 36 + 14);
        }
        break;
    }
    return info;
}

Decoder::Decoder()
{
    static Mpg123Library library;
}

Decoder::~Decoder() { close(); }

void Decoder::close()
{
    if (mh_) {
        mpg123_close(mh_);
        mpg123_delete(mh_);
        mh_ = nullptr;
    }
    file_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool Decoder::open(const std::string& path, const DecodeSettings& settings)
{
    close();
    facts_ = {};
    ended_ = false;
    indexed_ = true;

    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        return false;
    struct stat st{};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return false;
    }
    facts_.fileSize = st.st_size;
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) & ~O_NONBLOCK);

    // Two passes: the first learns the stream's rate, the second sets the output rate from it.
    long nativeRate = 0;
    int nativeChannels = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (mh_) {
            mpg123_close(mh_);
            mpg123_delete(mh_);
            mh_ = nullptr;
        }
        int err = MPG123_OK;
        mh_ = mpg123_new(nullptr, &err);
        if (!mh_)
            return false;
        // Tags are read by our own reader: libmpg123 only skips them. Parsing them, it would
        // allocate whatever size a tag header declares (up to 256 MB for a few bytes of file).
        mpg123_param(mh_, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0);
        mpg123_param(mh_, MPG123_REMOVE_FLAGS, MPG123_FUZZY, 0);
        // After a seek, Layer III needs the frames whose bytes the first frame's bit reservoir
        // reaches back into: up to 511 bytes, which at the lowest bit rates spans up to eleven
        // frames. libmpg123's default is too few for low-rate VBR (a seek then plays a few
        // wrong frames); twelve makes every seek give exactly what playing through gives.
        mpg123_param(mh_, MPG123_PREFRAMES, 12, 0);
        // Junk before the first frame (or between frames) is skipped up to 4 MB: far more than
        // any real file holds, and a large file that is no MPEG audio is given up on quickly.
        mpg123_param(mh_, MPG123_RESYNC_LIMIT, 4 << 20, 0);
        // A fixed-size seek index: libmpg123 thins it out as a long file fills it, so seeking
        // never reads more than a few frames and the memory stays bounded whatever the file.
        mpg123_param(mh_, MPG123_INDEX_SIZE, 1 << 16, 0);
        mpg123_format_none(mh_);
        const long* rates = nullptr;
        std::size_t count = 0;
        mpg123_rates(&rates, &count);
        for (std::size_t i = 0; i < count; ++i)
            mpg123_format(mh_, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
        if (pass == 1 && settings.reduction > 0) {
            const int r = std::min(settings.reduction, 2);
            const long target = nativeRate >> r;
            if (target >= 8000) {
                mpg123_param(mh_, MPG123_DOWN_SAMPLE, r, 0);
            } else {
                // libmpg123 offers no rate under 8 kHz by itself: force it.
                mpg123_param(mh_, MPG123_FORCE_RATE, target, 0);
                mpg123_format(mh_, target, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
            }
        }
        file_ = std::make_unique<BufferedFile>();
        file_->fd = fd_;
        file_->size = facts_.fileSize;
        if (mpg123_replace_reader_handle(mh_, &BufferedFile::Read, &BufferedFile::Seek, nullptr) != MPG123_OK ||
            mpg123_open_handle(mh_, file_.get()) != MPG123_OK)
            return false;
        long rate = 0;
        int channels = 0;
        int encoding = 0;
        if (mpg123_getformat(mh_, &rate, &channels, &encoding) != MPG123_OK || rate <= 0 || channels < 1)
            return false;
        if (pass == 0) {
            mpg123_frameinfo2 fi{};
            mpg123_info2(mh_, &fi);
            nativeRate = fi.rate > 0 ? fi.rate : rate;
            nativeChannels = fi.mode == MPG123_M_MONO ? 1 : 2;
            if (settings.reduction <= 0)
                pass = 1;  // the first open already has the right format
            else
                continue;
        }
        facts_.outRate = static_cast<int>(rate);
        decodeChannels_ = channels;
    }
    facts_.outChannels = settings.mono ? 1 : decodeChannels_;

    mpg123_frameinfo2 fi{};
    mpg123_info2(mh_, &fi);
    facts_.version = fi.version == MPG123_1_0 ? 1 : 2;
    facts_.layer = fi.layer;
    facts_.crc = (fi.flags & MPG123_CRC) != 0;
    facts_.privateBit = (fi.flags & MPG123_PRIVATE) != 0;
    facts_.copyrighted = (fi.flags & MPG123_COPYRIGHT) != 0;
    facts_.original = (fi.flags & MPG123_ORIGINAL) != 0;
    facts_.mode = fi.mode == MPG123_M_STEREO ? 0 : fi.mode == MPG123_M_JOINT ? 1 : fi.mode == MPG123_M_DUAL ? 3 : 2;
    facts_.emphasis = fi.emphasis;
    facts_.channels = nativeChannels;
    facts_.sampleRate = static_cast<int>(nativeRate);

    // The length: an Info/Xing/VBRI header only when the bytes it claims are the bytes the file
    // has; otherwise every frame is counted (which also fills the seek index).
    const InfoHeader info = FindInfoHeader(fd_, facts_.fileSize);
    const std::int64_t streamBytes = info.streamEnd - info.streamStart;
    facts_.headerTrusted = info.present && info.frames > 0 && info.bytes > 0 &&
                           std::llabs(info.bytes - streamBytes) <= 1024;
    indexed_ = true;
    if (!facts_.headerTrusted) {
        mpg123_scan(mh_);
    } else {
        // The index, from the frame headers; failing that, the worker has libmpg123 fill it.
        std::int64_t step = 1;
        while (info.frames / step > (1 << 16))
            step *= 2;
        std::vector<off_t> index;
        index.reserve(static_cast<std::size_t>(info.frames / step + 1));
        const off_t first = mpg123_framepos(mh_);
        indexed_ = first > 0 && WalkFrames(fd_, first, info.streamEnd, info.frames, step, index) &&
                   mpg123_set_index(mh_, index.data(), static_cast<off_t>(step), index.size()) == MPG123_OK;
    }
    const off_t length = mpg123_length(mh_);
    const off_t frames = mpg123_framelength(mh_);
    facts_.outFrames = length > 0 ? length : 0;
    facts_.frames = frames > 0 ? frames : 0;
    facts_.samples = facts_.outRate > 0 ? facts_.outFrames * facts_.sampleRate / facts_.outRate : 0;
    const double seconds = facts_.sampleRate > 0 ? static_cast<double>(facts_.samples) / facts_.sampleRate : 0;
    // The bit rate: of the frames when they all share one, else their average. Only audio frames
    // count: not junk after them, nor the tags at the end.
    // The frame that holds an Info/Xing/VBRI header carries no audio.
    std::int64_t firstFrame = info.streamStart;
    unsigned char infoFrame[4];
    Header infoHeader;
    if (info.present && ReadAt(fd_, firstFrame, infoFrame, 4) == 4 && ParseHeader(infoFrame, infoHeader))
        firstFrame += infoHeader.size;
    const AudioFrames audio = CountAudioFrames(fd_, firstFrame, info.streamEnd);
    if (audio.frames > 0 && audio.rate > 0) {
        facts_.bitRate = audio.constant ? audio.bitrate
                                        : static_cast<int>(static_cast<double>(audio.bytes) * 8 * audio.rate /
                                                               static_cast<double>(audio.samples) / 1000 + 0.5);
    } else {
        // Free format: the average over the stream's bytes.
        const int average = seconds > 0 ? static_cast<int>(static_cast<double>(streamBytes) * 8 / seconds / 1000 + 0.5) : 0;
        facts_.bitRate = fi.bitrate > 0 && std::abs(average - fi.bitrate) <= std::max(2, fi.bitrate / 50) ? fi.bitrate
                                                                                                     : average;
    }

    // The low-pass: the equalizer's 32 bands split the stream's own 0..rate/2.
    const int nyquist = facts_.outRate / 2;
    if (settings.freqLimit > 0 && settings.freqLimit < nyquist) {
        const double width = nativeRate / 64.0;
        for (int band = 0; band < 32; ++band) {
            if ((band + 0.5) * width >= settings.freqLimit)
                mpg123_eq(mh_, MPG123_LR, band, 0.0);
        }
    }
    return true;
}

std::size_t Decoder::decodeInto(unsigned char* dst, std::size_t bytes)
{
    // libmpg123 fills exactly what is asked and keeps the rest of a frame for the next call.
    std::size_t total = 0;
    for (int idle = 0; total < bytes && !ended_ && idle < 64;) {
        std::size_t done = 0;
        const int rc = mpg123_read(mh_, dst + total, bytes - total, &done);
        if (rc == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            mpg123_getformat(mh_, &rate, &channels, &encoding);
            if (rate != facts_.outRate || channels != decodeChannels_)
                ended_ = true;  // a stream stuck onto another: stop at the seam
        } else if (rc != MPG123_OK) {
            ended_ = true;
        }
        total += done;
        idle = done == 0 ? idle + 1 : 0;
    }
    if (total < bytes)
        ended_ = true;
    return total;
}

std::size_t Decoder::read(float* out, std::size_t frames)
{
    if (!mh_ || ended_)
        return 0;
    const auto dch = static_cast<std::size_t>(decodeChannels_);
    const std::size_t frameBytes = dch * sizeof(float);
    if (!(facts_.outChannels == 1 && dch == 2))
        return decodeInto(reinterpret_cast<unsigned char*>(out), frames * frameBytes) / frameBytes;
    // The mono mix: (L+R)/2 for every layer, from stereo frames decoded into a buffer made for
    // the first mix.
    if (raw_.empty())
        raw_.resize(std::max<std::size_t>(mpg123_outblock(mh_), 1 << 16));
    std::size_t written = 0;
    while (written < frames && !ended_) {
        const std::size_t n = std::min(frames - written, raw_.size() / frameBytes);
        const std::size_t got = decodeInto(raw_.data(), n * frameBytes) / frameBytes;
        const float* src = reinterpret_cast<const float*>(raw_.data());
        for (std::size_t i = 0; i < got; ++i)
            out[written + i] = 0.5f * (src[2 * i] + src[2 * i + 1]);
        written += got;
    }
    return written;
}

void Decoder::buildIndex()
{
    if (!mh_ || indexed_)
        return;
    indexed_ = true;
    mpg123_scan(mh_);
}

bool Decoder::seek(std::int64_t frame)
{
    if (!mh_)
        return false;
    frame = std::clamp<std::int64_t>(frame, 0, facts_.outFrames);
    const off_t r = mpg123_seek(mh_, static_cast<off_t>(frame), SEEK_SET);
    ended_ = r < 0;
    return r >= 0;
}

} // namespace vbmp3
