// The sequencer device: our own parsed event list drives a FluidSynth synthesizer, which renders
// into the shared audio output from the source's read(). Positions and the end come from the
// file's tempo map, not from FluidSynth.
#include "devices.h"
#include "media_file.h"
#include "midi_file.h"
#include "vsplmci.h"

#include <fluidsynth.h>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace vspl::mci {
namespace {

// The rate of the synthesizer and of the source's format; usToFrames(1,500,000) gives 66150
// frames.
constexpr int kRate = 44100;
constexpr std::size_t kMaxFileBytes = 64u << 20;

std::mutex g_soundFontMutex;
// Empty means the standard list is searched; setSoundFontCandidates replaces it.
std::vector<std::string> g_candidates;

const std::vector<std::string>& standardSoundFonts()
{
    // Tried in this order; openSequencer uses the first one that exists and loads.
    static const std::vector<std::string> paths = {
        "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/sounds/sf2/TimGM6mb.sf2",   "/usr/share/soundfonts/default.sf2",
        "/usr/share/soundfonts/FluidR3_GM.sf2", "/usr/share/sounds/sf2/FluidR3_GS.sf2",
    };
    return paths;
}

bool isRegularFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

void quietLog(int, const char*, void*) {}

// The log functions are set once in the process, each to a function that drops the message.
void silenceFluidLog()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, quietLog, nullptr);
    });
}

// A synthesizer with the SoundFont loaded. Loading a large SoundFont takes a while, so the last
// one is kept for the next file.
struct Synth {
    fluid_settings_t* settings = nullptr;
    fluid_synth_t* synth = nullptr;
    std::string soundFont;

    ~Synth()
    {
        if (synth)
            delete_fluid_synth(synth);
        if (settings)
            delete_fluid_settings(settings);
    }

    // Returns null when the settings, synthesizer or SoundFont fail; the destructor frees whatever
    // was built.
    static std::unique_ptr<Synth> create(const std::string& soundFont)
    {
        silenceFluidLog();
        auto s = std::make_unique<Synth>();
        s->soundFont = soundFont;
        s->settings = new_fluid_settings();
        if (!s->settings)
            return nullptr;
        fluid_settings_setnum(s->settings, "synth.sample-rate", kRate);
        // FluidSynth's own locking is off because SequencerSource makes every call under its
        // mutex.
        fluid_settings_setint(s->settings, "synth.threadsafe-api", 0);  // the source locks
        s->synth = new_fluid_synth(s->settings);
        if (!s->synth || fluid_synth_sfload(s->synth, soundFont.c_str(), 1) == FLUID_FAILED)
            return nullptr;
        return s;
    }
};

std::mutex g_spareMutex;
std::unique_ptr<Synth> g_spare;

// Only one spare is kept, and a matching spare is moved out, so two songs never share a
// synthesizer. On a mismatch the spare stays and a new one is built.
std::unique_ptr<Synth> takeSynth(const std::string& soundFont)
{
    {
        std::lock_guard lock(g_spareMutex);
        if (g_spare && g_spare->soundFont == soundFont)
            return std::move(g_spare);
    }
    return Synth::create(soundFont);
}

void giveBackSynth(std::unique_ptr<Synth> s)
{
    if (!s)
        return;
    // Reset before it is kept, so the next song starts from default programs. Any earlier spare is
    // destroyed by the assignment.
    fluid_synth_system_reset(s->synth);
    std::lock_guard lock(g_spareMutex);
    g_spare = std::move(s);
}

std::int64_t usToFrames(std::int64_t us) { return us * kRate / 1000000; }

class SequencerSource final : public audio::Source {
public:
    SequencerSource(MidiSong song, std::unique_ptr<Synth> synth)
        : song_(std::move(song)), synth_(std::move(synth)), endFrame_(usToFrames(song_.lengthUs))
    {
    }

    ~SequencerSource() override { giveBackSynth(std::move(synth_)); }

    audio::StreamFormat format() const override { return {kRate, 2}; }

    std::size_t read(float* out, std::size_t frames) override
    {
        std::lock_guard lock(mutex_);
        std::size_t done = 0;
        // Renders in pieces split at event frames. For example, with cursor_ at 0, the next event
        // at frame 100 and 256 frames asked for, it renders 100 frames, sends the event, then
        // renders 156. It returns fewer than asked for only at the end of the song.
        while (done < frames && cursor_ < endFrame_) {
            while (next_ < song_.events.size() && frameOf(next_) <= cursor_)
                send(song_.events[next_++], true);
            const std::int64_t until = next_ < song_.events.size() ? std::min(frameOf(next_), endFrame_) : endFrame_;
            const auto n = static_cast<int>(
                std::min<std::int64_t>(static_cast<std::int64_t>(frames - done), until - cursor_));
            if (n > 0) {
                float* p = out + 2 * done;
                // Interleaved stereo: left from offset 0 and right from offset 1 of the same
                // buffer, each advancing by 2.
                fluid_synth_write_float(synth_->synth, n, p, 0, 2, p, 1, 2);
                done += static_cast<std::size_t>(n);
                cursor_ += n;
            }
        }
        // Stored so that atEnd() can read it without the mutex.
        atEnd_.store(cursor_ >= endFrame_);
        return done;
    }

    bool atEnd() const override { return atEnd_.load(); }

    // Resets the synthesizer and replays the state (programs, controllers, pitch bends, system
    // exclusives) of everything before `ms`, without notes.
    void seek(std::int64_t ms)
    {
        std::lock_guard lock(mutex_);
        // Cut every voice, then let the effects (reverb, chorus) run dry: their tail from before
        // the seek (or from the previous song on this synthesizer) must not sound after it.
        fluid_synth_all_sounds_off(synth_->synth, -1);
        float scratch[2 * 1024];
        // kRate / 1024 + 1 = 44 blocks, about one second, rendered into a scratch buffer and
        // thrown away.
        for (int i = 0; i < kRate / 1024 + 1; ++i)
            fluid_synth_write_float(synth_->synth, 1024, scratch, 0, 2, scratch, 1, 2);
        // Clears programs and controllers so that the replay below starts from defaults.
        fluid_synth_system_reset(synth_->synth);
        // ms * 1000 gives microseconds; a position past the end is clamped to endFrame_.
        cursor_ = std::min(endFrame_, usToFrames(ms * 1000));
        next_ = 0;
        // Only events strictly before the cursor are replayed here; those at the cursor sound with
        // their notes on the next read.
        while (next_ < song_.events.size() && frameOf(next_) < cursor_)
            send(song_.events[next_++], false);
        atEnd_.store(cursor_ >= endFrame_);
    }

    void allSoundsOff()
    {
        std::lock_guard lock(mutex_);
        fluid_synth_all_sounds_off(synth_->synth, -1);
    }

private:
    std::int64_t frameOf(std::size_t i) const { return usToFrames(song_.events[i].us); }

    // With withNotes false, note on, note off and key pressure are skipped, so a replay restores
    // state without sounding anything.
    void send(const MidiEvent& e, bool withNotes)
    {
        fluid_synth_t* s = synth_->synth;
        const int ch = e.status & 0x0F;
        switch (e.status & 0xF0) {
        case 0x80:
            if (withNotes)
                fluid_synth_noteoff(s, ch, e.data1);
            break;
        case 0x90:
            if (withNotes) {
                // A note-on with velocity 0 is a note-off.
                if (e.data2 == 0)
                    fluid_synth_noteoff(s, ch, e.data1);
                else
                    fluid_synth_noteon(s, ch, e.data1, e.data2);
            }
            break;
        case 0xA0:
            if (withNotes)
                fluid_synth_key_pressure(s, ch, e.data1, e.data2);
            break;
        case 0xB0:
            fluid_synth_cc(s, ch, e.data1, e.data2);
            break;
        case 0xC0:
            fluid_synth_program_change(s, ch, e.data1);
            break;
        case 0xD0:
            fluid_synth_channel_pressure(s, ch, e.data1);
            break;
        case 0xE0:
            // A 14-bit value, data1 the low seven bits; for example 00 40 gives 64 << 7 = 8192,
            // the centre.
            fluid_synth_pitch_bend(s, ch, e.data1 | (e.data2 << 7));
            break;
        case 0xF0: {
            std::size_t length = 0;
            const std::uint8_t* data = sysexData(song_, e, length);
            fluid_synth_sysex(s, reinterpret_cast<const char*>(data), static_cast<int>(length), nullptr, nullptr,
                              nullptr, 0);
            break;
        }
        default:
            break;
        }
    }

    std::mutex mutex_;
    MidiSong song_;
    std::unique_ptr<Synth> synth_;
    const std::int64_t endFrame_;
    std::int64_t cursor_ = 0;
    std::size_t next_ = 0;
    std::atomic<bool> atEnd_{false};
};

class Sequencer final : public PlaybackDevice {
public:
    explicit Sequencer(std::shared_ptr<SequencerSource> source, std::int64_t lengthMs) : source_(std::move(source))
    {
        setLength(lengthMs);
    }
    bool start() { return attachAudio(source_); }
    ~Sequencer() override { detachAudio(); }
    const char* typeName() const override { return "sequencer"; }

protected:
    void seekSource(std::int64_t ms) override { source_->seek(ms); }
    void silence() override { source_->allSoundsOff(); }

private:
    std::shared_ptr<SequencerSource> source_;
};

} // namespace

std::vector<std::string> findSoundFonts()
{
    std::vector<std::string> candidates;
    {
        std::lock_guard lock(g_soundFontMutex);
        // The list is copied under the mutex, and the files are checked after it is released.
        candidates = g_candidates.empty() ? standardSoundFonts() : g_candidates;
    }
    std::vector<std::string> found;
    for (const std::string& p : candidates)
        if (isRegularFile(p))
            found.push_back(p);
    return found;
}

void setSoundFontCandidates(std::vector<std::string> paths)
{
    std::lock_guard lock(g_soundFontMutex);
    g_candidates = std::move(paths);
}

std::unique_ptr<Device> openSequencer(const std::string& path, int& error)
{
    // Read from our own descriptor of the regular file: FluidSynth is never given the name.
    std::int64_t size = 0;
    const int fd = openMediaFile(path, size, error);
    if (fd < 0)
        return nullptr;
    std::vector<std::uint8_t> bytes;
    const bool read = readWholeFile(fd, kMaxFileBytes, bytes);
    ::close(fd);
    if (!read) {
        error = VSPLMCI_ERR_INVALID_FILE;
        return nullptr;
    }
    MidiSong song;
    if (!parseMidi(bytes.data(), bytes.size(), song)) {
        error = VSPLMCI_ERR_INVALID_FILE;
        return nullptr;
    }
    // The first SoundFont that loads (one may be damaged).
    std::unique_ptr<Synth> synth;
    for (const std::string& soundFont : findSoundFonts()) {
        // A SoundFont that fails to load is passed over for the next one.
        if ((synth = takeSynth(soundFont)))
            break;
    }
    if (!synth) {
        error = VSPLMCI_ERR_SEQ_NOMIDIPRESENT;
        return nullptr;
    }
    // Truncated to whole milliseconds.
    const std::int64_t lengthMs = song.lengthUs / 1000;
    auto source = std::make_shared<SequencerSource>(std::move(song), std::move(synth));
    // Silences and resets a synthesizer that may be a reused spare before any audio is pulled. No
    // event lies before frame 0, so nothing is replayed.
    source->seek(0);
    auto device = std::make_unique<Sequencer>(source, lengthMs);
    // On failure the device and the local pointer are both released, and the source's destructor
    // hands the synthesizer back as the spare.
    if (!device->start()) {
        error = VSPLMCI_ERR_HARDWARE;
        return nullptr;
    }
    return device;
}

} // namespace vspl::mci
