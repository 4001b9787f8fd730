// The waveaudio and avivideo devices: FFmpeg decoding, the shared audio output for sound, and
// for video the frame sink registered under the window handle.
#include "devices.h"
#include "ff_media.h"
#include "vsplmci.h"

namespace vspl::mci {
namespace {

class MediaDevice final : public PlaybackDevice {
public:
    MediaDevice(std::unique_ptr<FfMedia> media, const char* type) : media_(std::move(media)), type_(type)
    {
        setLength(media_->lengthMs());
    }

    bool start()
    {
        if (media_->hasAudio() && !attachAudio(media_->audioSource()))
            return false;
        media_->start([this](bool* playing) { return clockMs(playing); });
        return true;
    }

    ~MediaDevice() override
    {
        detachAudio();
        // The presenter reads our clock (and media_) until it has ended.
        media_->stop();
    }

    const char* typeName() const override { return type_; }

    int setWindow(std::intptr_t handle) override
    {
        if (!media_->hasVideo())
            return VSPLMCI_ERR_UNSUPPORTED_FUNCTION;
        media_->setWindow(handle);
        // Show the picture of the present position in the new window.
        repositionIfIdle();
        return 0;
    }

protected:
    void seekSource(std::int64_t ms) override { media_->seek(ms); }
    void sourceStarted() override { media_->clockStarted(); }
    bool restDone() override { return media_->videoDone(); }

private:
    std::unique_ptr<FfMedia> media_;
    const char* type_;
};

std::unique_ptr<Device> openMedia(const std::string& path, FfMedia::Kind kind, const char* type, int& error)
{
    std::unique_ptr<FfMedia> media = FfMedia::open(path, kind, error);
    if (!media)
        return nullptr;
    if (kind == FfMedia::Kind::Wave && !media->hasAudio()) {
        error = VSPLMCI_ERR_INVALID_FILE;
        return nullptr;
    }
    auto device = std::make_unique<MediaDevice>(std::move(media), type);
    if (!device->start()) {
        error = VSPLMCI_ERR_HARDWARE;
        return nullptr;
    }
    return device;
}

} // namespace

std::unique_ptr<Device> openWaveAudio(const std::string& path, int& error)
{
    return openMedia(path, FfMedia::Kind::Wave, "waveaudio", error);
}

std::unique_ptr<Device> openAviVideo(const std::string& path, int& error)
{
    return openMedia(path, FfMedia::Kind::Avi, "avivideo", error);
}

} // namespace vspl::mci
