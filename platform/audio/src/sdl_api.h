// The SDL functions the output uses, from libSDL2 loaded on first use (not with this library: SDL
// brings some thirty libraries of its own, and a program that only opens a file should not wait
// for them).
#pragma once

#include <SDL.h>

namespace vspl::audio {

struct SdlApi {
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_AudioInit) AudioInit;
    decltype(&SDL_GetCurrentAudioDriver) GetCurrentAudioDriver;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_NewAudioStream) NewAudioStream;
    decltype(&SDL_FreeAudioStream) FreeAudioStream;
    decltype(&SDL_AudioStreamPut) AudioStreamPut;
    decltype(&SDL_AudioStreamGet) AudioStreamGet;
    decltype(&SDL_AudioStreamAvailable) AudioStreamAvailable;
    decltype(&SDL_AudioStreamFlush) AudioStreamFlush;
    decltype(&SDL_AudioStreamClear) AudioStreamClear;
};

// Null when SDL cannot be loaded: then no converter can be made and the output keeps time with
// its own clock, as without a sound device. The library is never unloaded.
const SdlApi* Sdl();

} // namespace vspl::audio
