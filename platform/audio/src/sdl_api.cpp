/*
 * Loads libSDL2 on the first call and looks up each function the output needs into one static
 * table, which is returned only when every symbol was found; otherwise the result is null.
 */
#include "sdl_api.h"

#include <dlfcn.h>

#include <type_traits>

namespace vspl::audio {

const SdlApi* Sdl()
{
    // A function-local static is initialised once, so the library is opened at most once and a
    // failed load is never retried: later calls return the same pointer, null or not.
    static const SdlApi* api = [] {
        void* h = dlopen("libSDL2-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            return static_cast<SdlApi*>(nullptr);
        static SdlApi a;
        bool complete = true;
        const auto get = [&](auto& fn, const char* name) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
            // One missing symbol is enough to make the whole table unusable.
            complete = complete && fn != nullptr;
        };
        get(a.InitSubSystem, "SDL_InitSubSystem");
        get(a.AudioInit, "SDL_AudioInit");
        get(a.GetCurrentAudioDriver, "SDL_GetCurrentAudioDriver");
        get(a.GetAudioDeviceStatus, "SDL_GetAudioDeviceStatus");
        get(a.SetHint, "SDL_SetHint");
        get(a.OpenAudioDevice, "SDL_OpenAudioDevice");
        get(a.PauseAudioDevice, "SDL_PauseAudioDevice");
        get(a.CloseAudioDevice, "SDL_CloseAudioDevice");
        get(a.NewAudioStream, "SDL_NewAudioStream");
        get(a.FreeAudioStream, "SDL_FreeAudioStream");
        get(a.AudioStreamPut, "SDL_AudioStreamPut");
        get(a.AudioStreamGet, "SDL_AudioStreamGet");
        get(a.AudioStreamAvailable, "SDL_AudioStreamAvailable");
        get(a.AudioStreamFlush, "SDL_AudioStreamFlush");
        get(a.AudioStreamClear, "SDL_AudioStreamClear");
        return complete ? &a : nullptr;
    }();
    return api;
}

} // namespace vspl::audio
