/*
 * Loads libpulse on first use and resolves every client function into one table. Any thread
 * calling Pulse() later gets the same table, or null when the library or any required symbol is
 * missing.
 */
#include "pulse_api.h"

#include <dlfcn.h>

#include <type_traits>

namespace vspl::audio {

const PulseApi* Pulse()
{
    // A function-local static is initialised once, even if several threads call at once, so the
    // library is opened only once.
    static const PulseApi* api = [] {
        // RTLD_LOCAL keeps libpulse's symbols out of the global namespace, so they are reached
        // only through this table.
        void* h = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!h)
            return static_cast<PulseApi*>(nullptr);
        // The table is static so the pointer returned outlives this lambda.
        static PulseApi a;
        bool complete = true;
        // dlsym's result is cast to the exact pointer type of the member it fills. A missing
        // optional symbol stays null without failing the whole load.
        const auto get = [&](auto& fn, const char* name, bool required = true) {
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(h, name));
            complete = complete && (fn != nullptr || !required);
        };
        get(a.mainloop_new, "pa_threaded_mainloop_new");
        get(a.mainloop_free, "pa_threaded_mainloop_free");
        get(a.mainloop_start, "pa_threaded_mainloop_start");
        get(a.mainloop_stop, "pa_threaded_mainloop_stop");
        get(a.mainloop_lock, "pa_threaded_mainloop_lock");
        get(a.mainloop_unlock, "pa_threaded_mainloop_unlock");
        get(a.mainloop_wait, "pa_threaded_mainloop_wait");
        get(a.mainloop_signal, "pa_threaded_mainloop_signal");
        get(a.mainloop_get_api, "pa_threaded_mainloop_get_api");
        get(a.mainloop_set_name, "pa_threaded_mainloop_set_name", false);
        get(a.proplist_new, "pa_proplist_new");
        get(a.proplist_free, "pa_proplist_free");
        get(a.proplist_sets, "pa_proplist_sets");
        get(a.context_new_with_proplist, "pa_context_new_with_proplist");
        get(a.context_set_state_callback, "pa_context_set_state_callback");
        get(a.context_connect, "pa_context_connect");
        get(a.context_disconnect, "pa_context_disconnect");
        get(a.context_unref, "pa_context_unref");
        get(a.context_get_state, "pa_context_get_state");
        get(a.stream_new_with_proplist, "pa_stream_new_with_proplist");
        get(a.stream_set_state_callback, "pa_stream_set_state_callback");
        get(a.stream_set_write_callback, "pa_stream_set_write_callback");
        get(a.stream_set_underflow_callback, "pa_stream_set_underflow_callback");
        get(a.stream_set_started_callback, "pa_stream_set_started_callback");
        get(a.stream_connect_playback, "pa_stream_connect_playback");
        get(a.stream_disconnect, "pa_stream_disconnect");
        get(a.stream_unref, "pa_stream_unref");
        get(a.stream_get_state, "pa_stream_get_state");
        get(a.stream_writable_size, "pa_stream_writable_size");
        get(a.stream_begin_write, "pa_stream_begin_write");
        get(a.stream_write, "pa_stream_write");
        get(a.stream_cork, "pa_stream_cork");
        get(a.stream_flush, "pa_stream_flush");
        get(a.stream_trigger, "pa_stream_trigger");
        get(a.stream_update_timing_info, "pa_stream_update_timing_info");
        get(a.stream_get_latency, "pa_stream_get_latency");
        get(a.stream_get_timing_info, "pa_stream_get_timing_info");
        get(a.stream_set_name, "pa_stream_set_name");
        get(a.operation_unref, "pa_operation_unref");
        get(a.stream_get_index, "pa_stream_get_index");
        get(a.context_set_sink_input_volume, "pa_context_set_sink_input_volume");
        get(a.cvolume_set, "pa_cvolume_set");
        get(a.sw_volume_from_linear, "pa_sw_volume_from_linear");
        // A table missing any required function is never handed out, and callers then see the same
        // null as when libpulse is absent.
        return complete ? &a : nullptr;
    }();
    return api;
}

} // namespace vspl::audio
