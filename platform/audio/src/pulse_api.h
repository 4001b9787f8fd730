// The PulseAudio client functions the output uses, from libpulse loaded on first use: a program
// on a desktop without PulseAudio starts and plays all the same (through SDL, or its own clock).
#pragma once

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>
#include <pulse/volume.h>
#include <pulse/introspect.h>

namespace vspl::audio {

// Each member has the exact type of the libpulse function it is named after, so every call made
// through the table is checked against the headers. Pulse() fills a single instance of it.
struct PulseApi {
    decltype(&pa_threaded_mainloop_new) mainloop_new;
    decltype(&pa_threaded_mainloop_free) mainloop_free;
    decltype(&pa_threaded_mainloop_start) mainloop_start;
    decltype(&pa_threaded_mainloop_stop) mainloop_stop;
    decltype(&pa_threaded_mainloop_lock) mainloop_lock;
    decltype(&pa_threaded_mainloop_unlock) mainloop_unlock;
    decltype(&pa_threaded_mainloop_wait) mainloop_wait;
    decltype(&pa_threaded_mainloop_signal) mainloop_signal;
    decltype(&pa_threaded_mainloop_get_api) mainloop_get_api;
    decltype(&pa_threaded_mainloop_set_name) mainloop_set_name;  // may be null (older libpulse)
    decltype(&pa_proplist_new) proplist_new;
    decltype(&pa_proplist_free) proplist_free;
    decltype(&pa_proplist_sets) proplist_sets;
    decltype(&pa_context_new_with_proplist) context_new_with_proplist;
    decltype(&pa_context_set_state_callback) context_set_state_callback;
    decltype(&pa_context_connect) context_connect;
    decltype(&pa_context_disconnect) context_disconnect;
    decltype(&pa_context_unref) context_unref;
    decltype(&pa_context_get_state) context_get_state;
    decltype(&pa_stream_new_with_proplist) stream_new_with_proplist;
    decltype(&pa_stream_set_state_callback) stream_set_state_callback;
    decltype(&pa_stream_set_write_callback) stream_set_write_callback;
    decltype(&pa_stream_set_underflow_callback) stream_set_underflow_callback;
    decltype(&pa_stream_set_started_callback) stream_set_started_callback;
    decltype(&pa_stream_connect_playback) stream_connect_playback;
    decltype(&pa_stream_disconnect) stream_disconnect;
    decltype(&pa_stream_unref) stream_unref;
    decltype(&pa_stream_get_state) stream_get_state;
    decltype(&pa_stream_writable_size) stream_writable_size;
    decltype(&pa_stream_begin_write) stream_begin_write;
    decltype(&pa_stream_write) stream_write;
    decltype(&pa_stream_cork) stream_cork;
    decltype(&pa_stream_flush) stream_flush;
    decltype(&pa_stream_trigger) stream_trigger;
    // With libpulse, the latency reported by get_latency reflects the timing data most recently
    // fetched with update_timing_info.
    decltype(&pa_stream_update_timing_info) stream_update_timing_info;
    decltype(&pa_stream_get_latency) stream_get_latency;
    decltype(&pa_stream_get_timing_info) stream_get_timing_info;
    decltype(&pa_stream_set_name) stream_set_name;
    decltype(&pa_operation_unref) operation_unref;
    // The stream's sink-input index is what set_sink_input_volume addresses. sw_volume_from_linear
    // turns a linear factor into a PulseAudio volume, and cvolume_set spreads it over every
    // channel.
    decltype(&pa_stream_get_index) stream_get_index;
    decltype(&pa_context_set_sink_input_volume) context_set_sink_input_volume;
    decltype(&pa_cvolume_set) cvolume_set;
    decltype(&pa_sw_volume_from_linear) sw_volume_from_linear;
};

// Null when libpulse cannot be loaded. The library is never unloaded.
const PulseApi* Pulse();

} // namespace vspl::audio
