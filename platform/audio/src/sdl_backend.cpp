#include "backend.h"

#include "sdl_api.h"

#include <cstdlib>
#include <cstring>

namespace vspl::audio {
namespace {

bool IsReal(const char* driver) { return driver && std::strcmp(driver, "dummy") != 0; }

} // namespace

bool PrepareSdl(const std::string& appName, const std::string& iconName, const std::string& role)
{
    static bool prepared = false;  // under the output's control lock
    if (!Sdl())
        return false;
    if (prepared)
        return true;
    prepared = true;
    // SDL keeps its hands off the process's signals: the program ends itself in order on
    // SIGTERM and SIGINT.
    Sdl()->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!appName.empty())
        Sdl()->SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, appName.c_str());
    if (!role.empty())
        Sdl()->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_ROLE, role.c_str());
    // SDL's PulseAudio driver takes no hint for the icon nor the role (its PipeWire driver takes
    // the role): PulseAudio's client library adds properties from the environment when it
    // connects, and the server gives the client's to each of its streams. One the user set stays.
    if (!iconName.empty())
        ::setenv("PULSE_PROP_application.icon_name", iconName.c_str(), 0);
    if (!role.empty())
        ::setenv("PULSE_PROP_media.role", role.c_str(), 0);
    // When no driver starts (no sound server at all), SDL_AudioInit is tried again at each open,
    // which is where the output learns that a server has come.
    Sdl()->InitSubSystem(SDL_INIT_AUDIO);
    return true;
}

std::int64_t SdlBackend::NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::unique_ptr<SdlBackend> SdlBackend::open(Mixer& mixer, const std::string& driver, const std::string& streamName)
{
    if (!Sdl())
        return nullptr;
    std::unique_ptr<SdlBackend> b(new SdlBackend(mixer));
    const StreamFormat format = mixer.deviceFormat();
    const auto openDevice = [&]() -> SDL_AudioDeviceID {
        SDL_AudioSpec want{};
        want.freq = format.sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = kBlockFrames;
        want.callback = &SdlBackend::callback;
        want.userdata = b.get();
        SDL_AudioSpec have{};
        Sdl()->SetHint(SDL_HINT_AUDIO_DEVICE_STREAM_NAME, streamName.empty() ? nullptr : streamName.c_str());
        return Sdl()->OpenAudioDevice(nullptr, 0, &want, &have, 0);
    };
    const char* current = Sdl()->GetCurrentAudioDriver();
    SDL_AudioDeviceID id = 0;
    if (IsReal(current) && (driver.empty() || driver == current))
        id = openDevice();
    if (id == 0) {
        if (Sdl()->AudioInit(driver.empty() ? nullptr : driver.c_str()) != 0 ||
            !IsReal(Sdl()->GetCurrentAudioDriver()))
            return nullptr;
        id = openDevice();
    }
    if (id == 0)
        return nullptr;
    b->device_ = id;
    b->driver_ = Sdl()->GetCurrentAudioDriver() ? Sdl()->GetCurrentAudioDriver() : "";
    b->streamName_ = streamName;
    b->since_ = NowNs();
    b->lastCallback_ = b->since_;
    Sdl()->PauseAudioDevice(id, 0);
    return b;
}

SdlBackend::~SdlBackend()
{
    // Joins SDL's audio thread: the callback takes only the mixer's lock, which nobody holds
    // while waiting for anything.
    if (device_ != 0)
        Sdl()->CloseAudioDevice(device_);
}

bool SdlBackend::lost() const
{
    if (Sdl()->GetAudioDeviceStatus(device_) == SDL_AUDIO_STOPPED)
        return true;  // SDL disabled it: the server or the device went away
    const std::int64_t now = NowNs();
    const std::int64_t stalled = std::chrono::nanoseconds(kStalled).count();
    return now - since_ > stalled && now - lastCallback_.load() > stalled;
}

void SdlBackend::callback(void* self, std::uint8_t* stream, int len)
{
    auto* b = static_cast<SdlBackend*>(self);
    b->lastCallback_ = NowNs();
    const auto channels = static_cast<std::size_t>(b->mixer_.deviceFormat().channels);
    const std::size_t frames = static_cast<std::size_t>(len) / (channels * sizeof(float));
    b->mixer_.mix(reinterpret_cast<float*>(stream), frames);
}

} // namespace vspl::audio
