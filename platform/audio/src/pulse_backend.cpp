#include "backend.h"

#include "pulse_api.h"

#include <sys/time.h>

#include <algorithm>

namespace vspl::audio {
namespace {

// How long a server may take to answer the connection and the stream before the output goes on
// without it.
constexpr pa_usec_t kAnswerUs = 3000000;
// While what was written plays out after the sources ended, the heard position is asked of the
// server this often, so the end of a track is reported when its last frame has been heard.
constexpr int kTailMs = 100;
// A played position between two of the server's reports runs on the wall clock; it is asked for
// anew at least this often while playing.
constexpr std::int64_t kTimingNs = 1000000000;

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

timeval After(pa_usec_t us)
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const pa_usec_t t = static_cast<pa_usec_t>(tv.tv_sec) * 1000000 + static_cast<pa_usec_t>(tv.tv_usec) + us;
    tv.tv_sec = static_cast<time_t>(t / 1000000);
    tv.tv_usec = static_cast<suseconds_t>(t % 1000000);
    return tv;
}

void Unref(pa_operation* op)
{
    if (op)
        Pulse()->operation_unref(op);
}

pa_cvolume Volume(double gain, int channels)
{
    pa_cvolume v{};
    Pulse()->cvolume_set(&v, static_cast<unsigned>(channels), Pulse()->sw_volume_from_linear(gain));
    return v;
}

} // namespace

struct PulseBackend::Loop {
    pa_threaded_mainloop* mainloop = nullptr;
    pa_mainloop_api* api = nullptr;
    pa_context* context = nullptr;
    pa_stream* stream = nullptr;
    pa_time_event* timer = nullptr;    // the sources asked again, the tail followed
    pa_time_event* timeout = nullptr;  // while connecting
    bool timerArmed = false;
    bool timedOut = false;
    bool ready = false;      // connected and the stream made: state changes from now on mean lost
    bool corked = false;
    bool started = false;    // the server has played the stream since it began or was flushed
    bool triggered = false;  // asked to start with less than the start amount (the sources ended)
    bool timingPending = false;
    std::int64_t lastTimingNs = 0;
    std::int64_t waitingSinceNs = 0;  // since when the sources have not all they are asked for
    // The last heard position given to the mixer, and when: the next may be ahead of it by no
    // more than the time between them.
    std::int64_t pacedIndex = 0;
    std::int64_t pacedAtNs = 0;
    std::size_t frameBytes = 8;
    int rate = 44100;
    int channels = 2;
    double gain = -1;  // the stream's volume on the server, as a gain

    std::size_t bytes(int ms) const
    {
        return static_cast<std::size_t>(rate) * static_cast<std::size_t>(ms) / 1000 * frameBytes;
    }
};

PulseBackend::PulseBackend(Mixer& mixer) : mixer_(mixer), loop_(std::make_unique<Loop>()) {}

std::unique_ptr<PulseBackend> PulseBackend::open(Mixer& mixer, const Identity& identity,
                                                 const std::string& streamName, std::function<void()> wake)
{
    const PulseApi* pa = Pulse();
    if (!pa)
        return nullptr;
    std::unique_ptr<PulseBackend> b(new PulseBackend(mixer));
    b->wake_ = std::move(wake);
    b->streamName_ = streamName;
    Loop& L = *b->loop_;
    const StreamFormat format = mixer.deviceFormat();
    L.rate = format.sampleRate;
    L.frameBytes = static_cast<std::size_t>(format.channels) * sizeof(float);
    L.channels = format.channels;

    L.mainloop = pa->mainloop_new();
    if (!L.mainloop)
        return nullptr;
    if (pa->mainloop_set_name)
        pa->mainloop_set_name(L.mainloop, "vspl-pulse");
    L.api = pa->mainloop_get_api(L.mainloop);

    // The application's name and icon go with the connection (the server gives them to each of
    // its streams); the role with the stream. A PULSE_PROP_* value in the environment wins.
    pa_proplist* props = pa->proplist_new();
    if (!identity.appName.empty())
        pa->proplist_sets(props, PA_PROP_APPLICATION_NAME, identity.appName.c_str());
    if (!identity.iconName.empty())
        pa->proplist_sets(props, PA_PROP_APPLICATION_ICON_NAME, identity.iconName.c_str());
    L.context = pa->context_new_with_proplist(L.api, identity.appName.empty() ? nullptr : identity.appName.c_str(), props);
    pa->proplist_free(props);
    if (!L.context)
        return nullptr;

    pa->context_set_state_callback(
        L.context,
        [](pa_context* c, void* userdata) {
            auto* self = static_cast<PulseBackend*>(userdata);
            const pa_context_state_t state = Pulse()->context_get_state(c);
            if (self->loop_->ready && !PA_CONTEXT_IS_GOOD(state))
                self->markLost();
            Pulse()->mainloop_signal(self->loop_->mainloop, 0);
        },
        b.get());
    if (pa->context_connect(L.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return nullptr;
    if (pa->mainloop_start(L.mainloop) < 0)
        return nullptr;

    pa->mainloop_lock(L.mainloop);
    const timeval deadline = After(kAnswerUs);
    L.timeout = L.api->time_new(
        L.api, &deadline,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
            auto* self = static_cast<PulseBackend*>(userdata);
            self->loop_->timedOut = true;
            Pulse()->mainloop_signal(self->loop_->mainloop, 0);
        },
        b.get());
    const auto fail = [&] {
        pa->mainloop_unlock(L.mainloop);
        return nullptr;
    };
    for (;;) {
        const pa_context_state_t state = pa->context_get_state(L.context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state) || L.timedOut)
            return fail();
        pa->mainloop_wait(L.mainloop);
    }

    pa_proplist* streamProps = pa->proplist_new();
    if (!identity.role.empty())
        pa->proplist_sets(streamProps, PA_PROP_MEDIA_ROLE, identity.role.c_str());
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(format.sampleRate),
                              static_cast<std::uint8_t>(format.channels)};
    L.stream = pa->stream_new_with_proplist(L.context, streamName.empty() ? "Playback" : streamName.c_str(), &spec,
                                            nullptr, streamProps);
    pa->proplist_free(streamProps);
    if (!L.stream)
        return fail();
    pa->stream_set_state_callback(
        L.stream,
        [](pa_stream* s, void* userdata) {
            auto* self = static_cast<PulseBackend*>(userdata);
            const pa_stream_state_t state = Pulse()->stream_get_state(s);
            if (self->loop_->ready && !PA_STREAM_IS_GOOD(state))
                self->markLost();
            Pulse()->mainloop_signal(self->loop_->mainloop, 0);
        },
        b.get());
    pa->stream_set_write_callback(
        L.stream, [](pa_stream*, std::size_t, void* userdata) { static_cast<PulseBackend*>(userdata)->fill(); },
        b.get());
    pa->stream_set_started_callback(
        L.stream,
        [](pa_stream*, void* userdata) {
            auto* self = static_cast<PulseBackend*>(userdata);
            self->loop_->started = true;
            self->publishHeard();
            self->requestTiming();
        },
        b.get());
    pa->stream_set_underflow_callback(
        L.stream,
        [](pa_stream*, void* userdata) {
            // Ran dry (the end of a track): the sink still plays what it took, so the heard
            // position runs on, up to what was written.
            auto* self = static_cast<PulseBackend*>(userdata);
            self->requestTiming();
            self->fill();
        },
        b.get());
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(L.bytes(kTargetMs));
    attr.prebuf = static_cast<std::uint32_t>(L.bytes(kStartMs));
    attr.minreq = static_cast<std::uint32_t>(L.bytes(kRequestMs));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING);
    // The output's gain is the stream's volume on the server: a change of it is heard at once,
    // not after the second the server holds has played.
    L.gain = Gain();
    const pa_cvolume volume = Volume(L.gain, L.channels);
    if (pa->stream_connect_playback(L.stream, nullptr, &attr, flags, &volume, nullptr) < 0)
        return fail();
    for (;;) {
        const pa_stream_state_t state = pa->stream_get_state(L.stream);
        if (state == PA_STREAM_READY)
            break;
        if (!PA_STREAM_IS_GOOD(state) || L.timedOut)
            return fail();
        pa->mainloop_wait(L.mainloop);
    }
    L.api->time_free(L.timeout);
    L.timeout = nullptr;
    // From here on the mixer learns from this stream what has been heard.
    mixer.claimHeard(b.get());
    b->restartPace();
    mixer.setGainInDevice(true);
    L.ready = true;
    b->fill();
    pa->mainloop_unlock(L.mainloop);
    return b;
}

PulseBackend::~PulseBackend()
{
    Loop& L = *loop_;
    if (L.mainloop) {
        const PulseApi* pa = Pulse();
        pa->mainloop_lock(L.mainloop);
        L.ready = false;
        if (L.timer)
            L.api->time_free(L.timer);
        if (L.timeout)
            L.api->time_free(L.timeout);
        if (L.stream) {
            pa->stream_set_state_callback(L.stream, nullptr, nullptr);
            pa->stream_set_write_callback(L.stream, nullptr, nullptr);
            pa->stream_set_started_callback(L.stream, nullptr, nullptr);
            pa->stream_set_underflow_callback(L.stream, nullptr, nullptr);
            pa->stream_disconnect(L.stream);
            pa->stream_unref(L.stream);
        }
        if (L.context) {
            pa->context_set_state_callback(L.context, nullptr, nullptr);
            pa->context_disconnect(L.context);
            pa->context_unref(L.context);
        }
        pa->mainloop_unlock(L.mainloop);
        pa->mainloop_stop(L.mainloop);
        pa->mainloop_free(L.mainloop);
    }
    // Whatever the server still held is gone.
    mixer_.releaseHeard(this);
    mixer_.setGainInDevice(false);
}

void PulseBackend::markLost()
{
    if (!lost_.exchange(true) && wake_)
        wake_();
}

bool PulseBackend::streaming() const
{
    const Loop& L = *loop_;
    return L.ready && !lost_.load() && Pulse()->stream_get_state(L.stream) == PA_STREAM_READY;
}

void PulseBackend::fill()
{
    Loop& L = *loop_;
    if (!streaming() || L.corked)
        return;
    const PulseApi* pa = Pulse();
    if (!mixer_.anyToMix()) {
        L.waitingSinceNs = 0;
        // The sources are over and what was written plays out: a stream that never reached its
        // start amount (a short sound) starts now, and what is heard is followed to its end.
        if (mixer_.anyPlaying() && mixer_.heardFrames() < mixer_.mixedFrames()) {
            if (!L.started && !L.triggered) {
                Unref(pa->stream_trigger(L.stream, nullptr, nullptr));
                L.triggered = true;
            }
            requestTiming();
            armRetry(kTailMs);
        }
        return;
    }
    const std::size_t frames = pa->stream_writable_size(L.stream) / L.frameBytes;
    if (frames == 0)
        return;
    std::size_t n = frames;
    const std::size_t ready = mixer_.ready(frames);
    const std::int64_t now = NowNs();
    if (ready < frames) {
        // A source cannot give its share yet (a decoder refilling after a seek or at the start):
        // what the sources have is written and they are asked again shortly. Only a stream that
        // is about to run dry, or has waited long enough to start, gets silence.
        if (L.waitingSinceNs == 0)
            L.waitingSinceNs = now;
        const std::int64_t queued = mixer_.mixedFrames() - mixer_.heardFrames();
        const std::int64_t lowWater = static_cast<std::int64_t>(L.rate) * kLowWaterMs / 1000;
        const bool urgent = queued < lowWater &&
                            (L.started || now - L.waitingSinceNs >= std::int64_t{kPatienceMs} * 1000000);
        if (urgent) {
            // Silence only up to twice the low water: the source may well catch up meanwhile.
            n = static_cast<std::size_t>(std::clamp<std::int64_t>(2 * lowWater - queued, static_cast<std::int64_t>(ready),
                                                                  static_cast<std::int64_t>(frames)));
            armRetry(kRetryMs);
        } else {
            // A video's sound comes no faster than its pictures are shown, and its decoder
            // decodes pictures ahead while the sound it has buffered runs low: a source that
            // cannot keep up is not drained into the server beyond kShortTarget, and asked
            // again less often while plenty is held.
            const std::int64_t room = static_cast<std::int64_t>(L.rate) * kShortTargetMs / 1000 - queued;
            n = static_cast<std::size_t>(std::clamp<std::int64_t>(room, 0, static_cast<std::int64_t>(ready)));
            armRetry(queued > 3 * lowWater ? kRetryMs * 5 : kRetryMs);
        }
    } else {
        L.waitingSinceNs = 0;
    }
    bool wrote = false;
    while (n > 0) {
        void* data = nullptr;
        std::size_t bytes = n * L.frameBytes;
        if (pa->stream_begin_write(L.stream, &data, &bytes) < 0 || !data)
            break;
        const std::size_t chunk = std::min(bytes / L.frameBytes, n);
        if (chunk == 0)
            break;
        mixer_.mix(static_cast<float*>(data), chunk);
        if (pa->stream_write(L.stream, data, chunk * L.frameBytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            break;
        n -= chunk;
        wrote = true;
    }
    if (wrote) {
        L.triggered = false;
        publishHeard();
        if (now - L.lastTimingNs >= kTimingNs)
            requestTiming();
    }
}

void PulseBackend::publishHeard()
{
    Loop& L = *loop_;
    if (!streaming())
        return;
    const bool running = L.started && !L.corked;
    const pa_timing_info* t = Pulse()->stream_get_timing_info(L.stream);
    if (!t || t->write_index_corrupt || t->read_index_corrupt) {
        // No report since the stream began or was flushed: what was said stands.
        pace(mixer_.heardFrames());
        mixer_.publishHeard(this, L.pacedIndex, running);
        return;
    }
    // The report, not libpulse's latency: once the stream has run dry (the end of a track) its
    // clock stands still and the latency it gives stays at what the sink held then, forever,
    // though the sink plays that out in real time. So, from the report: the server had passed
    // the sink everything up to its read index, of which the sink's latency was not heard yet;
    // since then the sink has played on, in real time, unless the stream is corked. What the
    // server has not passed on yet is heard only while it reads the stream (`playing`): a stream
    // that ran dry or waits for its start amount stops at its read index.
    const std::int64_t unread =
        std::max<std::int64_t>(t->write_index - t->read_index, 0) / static_cast<std::int64_t>(L.frameBytes);
    const std::int64_t read = mixer_.mixedFrames() - unread;
    const auto frames = [&](std::int64_t us) { return us * L.rate / 1000000; };
    std::int64_t heard = read - frames(static_cast<std::int64_t>(t->sink_usec));
    if (!L.corked) {
        timeval now{};
        gettimeofday(&now, nullptr);
        const std::int64_t age = (static_cast<std::int64_t>(now.tv_sec) - t->timestamp.tv_sec) * 1000000 +
                                 (static_cast<std::int64_t>(now.tv_usec) - t->timestamp.tv_usec) +
                                 static_cast<std::int64_t>(t->transport_usec);
        heard += frames(std::max<std::int64_t>(age, 0));
    }
    const std::int64_t limit = t->playing ? mixer_.mixedFrames() : read;
    pace(std::min(heard, limit));
    mixer_.publishHeard(this, L.pacedIndex, !L.corked, limit);
}

void PulseBackend::pace(std::int64_t heard)
{
    // Nothing is heard faster than it plays: a sink that takes a burst of frames at once (a
    // virtual sink catching up after a rewind renders a second in a few milliseconds and says it
    // has played it) would otherwise end a track early and cut its tail at the next one. The
    // count runs at most at the device's rate since the last report, and 1 % more for a sink
    // whose clock runs a little fast.
    Loop& L = *loop_;
    const std::int64_t now = NowNs();
    const std::int64_t most = L.pacedIndex + (now - L.pacedAtNs) * L.rate / 990000000;
    L.pacedIndex = std::max(L.pacedIndex, std::min(heard, most));
    L.pacedAtNs = now;
}

void PulseBackend::restartPace()
{
    Loop& L = *loop_;
    L.pacedIndex = mixer_.heardFrames();
    L.pacedAtNs = NowNs();
}

void PulseBackend::requestTiming()
{
    Loop& L = *loop_;
    if (L.timingPending || !streaming())
        return;
    pa_operation* op = Pulse()->stream_update_timing_info(
        L.stream,
        [](pa_stream*, int, void* userdata) {
            auto* self = static_cast<PulseBackend*>(userdata);
            self->loop_->timingPending = false;
            self->loop_->lastTimingNs = NowNs();
            self->publishHeard();
        },
        this);
    if (op) {
        L.timingPending = true;
        Unref(op);
    }
}

void PulseBackend::armRetry(int ms)
{
    Loop& L = *loop_;
    if (L.timerArmed)
        return;
    const timeval at = After(static_cast<pa_usec_t>(ms) * 1000);
    if (!L.timer) {
        L.timer = L.api->time_new(
            L.api, &at,
            [](pa_mainloop_api*, pa_time_event*, const timeval*, void* userdata) {
                auto* self = static_cast<PulseBackend*>(userdata);
                self->loop_->timerArmed = false;
                self->fill();
            },
            this);
    } else {
        L.api->time_restart(L.timer, &at);
    }
    L.timerArmed = L.timer != nullptr;
}

void PulseBackend::setPlaying(bool playing)
{
    Loop& L = *loop_;
    const PulseApi* pa = Pulse();
    pa->mainloop_lock(L.mainloop);
    if (streaming() && playing == L.corked) {
        // The position stops (or goes on) from what has been heard now; the server's report
        // once the cork is done corrects it.
        const std::int64_t heard = mixer_.heardFrames();
        L.corked = !playing;
        mixer_.publishHeard(this, heard, playing && L.started);
        restartPace();
        Unref(pa->stream_cork(
            L.stream, playing ? 0 : 1,
            [](pa_stream*, int, void* userdata) { static_cast<PulseBackend*>(userdata)->requestTiming(); }, this));
    }
    if (playing)
        fill();
    pa->mainloop_unlock(L.mainloop);
}

bool PulseBackend::rename(const std::string& name)
{
    Loop& L = *loop_;
    const PulseApi* pa = Pulse();
    pa->mainloop_lock(L.mainloop);
    const bool done = streaming();
    if (done) {
        Unref(pa->stream_set_name(L.stream, name.empty() ? "Playback" : name.c_str(), nullptr, nullptr));
        streamName_ = name;
    }
    pa->mainloop_unlock(L.mainloop);
    return done;
}

bool PulseBackend::applyGain(double gain)
{
    Loop& L = *loop_;
    const PulseApi* pa = Pulse();
    pa->mainloop_lock(L.mainloop);
    const bool live = streaming();
    if (live && gain != L.gain) {
        const pa_cvolume volume = Volume(gain, L.channels);
        Unref(pa->context_set_sink_input_volume(L.context, pa->stream_get_index(L.stream), &volume, nullptr,
                                                nullptr));
        L.gain = gain;
    }
    pa->mainloop_unlock(L.mainloop);
    return live;
}

void PulseBackend::hold(bool drop, const std::function<void()>& change)
{
    Loop& L = *loop_;
    const PulseApi* pa = Pulse();
    pa->mainloop_lock(L.mainloop);
    if (drop) {
        if (streaming()) {
            Unref(pa->stream_flush(
                L.stream,
                [](pa_stream*, int, void* userdata) { static_cast<PulseBackend*>(userdata)->requestTiming(); },
                this));
            // The server waits for its start amount again.
            L.started = false;
            L.triggered = false;
            L.waitingSinceNs = 0;
        }
        mixer_.dropUnheard(this);
    }
    change();
    restartPace();
    fill();
    pa->mainloop_unlock(L.mainloop);
}

} // namespace vspl::audio
