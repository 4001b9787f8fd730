// The C entry points. Each one checks its pointers and hands over to the engine; no C++
// exception crosses the boundary.
#include "engine.h"
#include "tags.h"
#include "text.h"
#include "vbmp3.h"
#include "vspl/audio.h"
#include "vspl/codec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>

namespace {

constexpr std::int32_t kVersion = 200;  // 2.00

// Turns any exception into 0, the failure value of every entry point, so nothing escapes across
// the C boundary.
template <typename F>
std::int32_t Guarded(F&& f)
{
    try {
        return f();
    } catch (const std::exception&) {
        return 0;
    } catch (...) {
        return 0;
    }
}

vbmp3::Engine& E() { return vbmp3::Engine::instance(); }

} // namespace

extern "C" {

int32_t vbmp3_init(void)
{
    return Guarded([] {
        // Calling E() builds the engine on first use; a throw during construction makes vbmp3_init
        // return 0.
        E();
        return 1;
    });
}

int32_t vbmp3_getVersion(void) { return kVersion; }

int32_t vbmp3_free(void)
{
    return Guarded([] {
        // Only closes the open stream; the engine object itself stays alive.
        E().close();
        return 1;
    });
}

int32_t vbmp3_open(const char* path, InputInfo* info)
{
    return Guarded([&] {
        E().open(vbmp3::ArgText(path), info);
        return 1;
    });
}

int32_t vbmp3_close(void)
{
    return Guarded([] {
        E().close();
        return 1;
    });
}

int32_t vbmp3_setDecodeOption(const DecodeOption* option)
{
    if (!option)
        return 0;
    return Guarded([&] {
        E().setDecodeOption(*option);
        return 1;
    });
}

int32_t vbmp3_setVbmp3Option(const EngineOption* option)
{
    if (!option)
        return 0;
    return Guarded([&] {
        E().setEngineOption(*option);
        return 1;
    });
}

int32_t vbmp3_getTagInfo(TagInfo* tag)
{
    return Guarded([&] {
        E().tagInfo(tag);
        // The engine is called even with a null record; the entry point then reports 0.
        return tag ? 1 : 0;
    });
}

int32_t vbmp3_getMpegInfo(MpegInfo* info)
{
    return Guarded([&] {
        E().mpegInfo(info);
        return info ? 1 : 0;
    });
}

int32_t vbmp3_getFileTagInfo(const char* path, TagInfo* tag)
{
    if (!tag)
        return 0;
    return Guarded([&] {
        const vbmp3::TagText text = vbmp3::ReadTags(vbmp3::ArgText(path));
        // Returns 1 only when a tag was found, though the record is filled either way.
        vbmp3::FillTagInfo(text, *tag);  // an untagged file gives a blank record
        return text.found ? 1 : 0;
    });
}

int32_t vbmp3_getFileTrackNumber(const char* path)
{
    // Gives 0 for no track number and also when reading throws.
    return Guarded([&] { return static_cast<int32_t>(vbmp3::ReadTagExtras(vbmp3::ArgText(path)).trackNumber); });
}

int32_t vbmp3_getFilePicture(const char* path, char* data, int32_t size)
{
    return Guarded([&] {
        const std::string picture = vbmp3::ReadTagExtras(vbmp3::ArgText(path)).picture;
        // A picture too long to report as int32 is reported as absent.
        if (picture.size() > static_cast<std::size_t>(INT32_MAX))
            return int32_t{0};
        if (data && size > 0)
            std::memcpy(data, picture.data(), std::min(picture.size(), static_cast<std::size_t>(size)));
        return static_cast<int32_t>(picture.size());
    });
}

// The two trailing integer arguments are ignored.
int32_t vbmp3_setTagInfo(const char* path, const TagInfo* tag, int32_t, int32_t)
{
    if (!tag)
        return 0;
    return Guarded([&] { return vbmp3::WriteTags(vbmp3::ArgText(path), *tag) ? 1 : 0; });
}

int32_t vbmp3_getGenre(TagInfo* tag)
{
    if (!tag)
        return 0;
    return Guarded([&] {
        const std::string name = vbmp3::GenreName(tag->genreIndex);
        vbmp3::PutField(tag->genreText, sizeof tag->genreText, name);
        // 0 when the genre index has no name, after the empty name has been written into
        // genreText.
        return name.empty() ? 0 : 1;
    });
}

int32_t vbmp3_setLyricsFile(const char* path)
{
    return Guarded([&] {
        E().setLyricsFile(vbmp3::ArgText(path));
        return 1;
    });
}

int32_t vbmp3_setLyricsFromTag(void)
{
    return Guarded([] { return E().setLyricsFromTag() ? 1 : 0; });
}

int32_t vbmp3_getLyricsText(char* text, int32_t size)
{
    return Guarded([&] {
        const std::string all = E().lyricsText();
        if (text && size > 0) {
            // One byte is kept for the NUL, and the prefix never cuts a UTF-8 sequence; with size
            // 1 only the NUL is written.
            const std::size_t n = vspl::codec::Utf8PrefixLength(all, static_cast<std::size_t>(size) - 1);
            std::memcpy(text, all.data(), n);
            text[n] = '\0';
        }
        return static_cast<int32_t>(std::min<std::size_t>(all.size(), INT32_MAX));
    });
}

int32_t vbmp3_getLyrics(LyricsLines* lines)
{
    return Guarded([&] {
        E().lyrics(lines);
        return lines ? 1 : 0;
    });
}

int32_t vbmp3_play(void)
{
    return Guarded([] {
        E().play();
        return 1;
    });
}

int32_t vbmp3_stop(void)
{
    return Guarded([] {
        E().stop();
        return 1;
    });
}

int32_t vbmp3_pause(void)
{
    return Guarded([] {
        E().pause();
        return 1;
    });
}

int32_t vbmp3_restart(void)
{
    return Guarded([] {
        E().restart();
        return 1;
    });
}

int32_t vbmp3_seek(int32_t seconds)
{
    return Guarded([&] {
        E().seek(seconds);
        return 1;
    });
}

int32_t vbmp3_getState(int32_t* seconds)
{
    // The engine's state is returned directly; a throw gives 0, which reads as
    // VBMP3_STATE_STOPPED.
    return Guarded([&] { return E().state(seconds); });
}

int32_t vbmp3_getPositionMs(int32_t* positionMs, int32_t* lengthMs)
{
    return Guarded([&] { return E().positionMs(positionMs, lengthMs); });
}

int32_t vbmp3_getNextLyricsMs(void)
{
    return Guarded([] {
        const std::int64_t ms = E().nextLyricsMs();
        // Clamped so any value below -1 reads as -1 and one past INT32_MAX reads as INT32_MAX.
        return static_cast<int32_t>(std::clamp<std::int64_t>(ms, -1, INT32_MAX));
    });
}

int32_t vbmp3_setManualPump(int32_t manual)
{
    return Guarded([&] {
        vspl::audio::Output::instance().setManualPump(manual != 0);
        return 1;
    });
}

int32_t vbmp3_pump(int32_t milliseconds)
{
    return Guarded([&] {
        auto& output = vspl::audio::Output::instance();
        const auto rate = static_cast<std::size_t>(output.deviceFormat().sampleRate);
        // The time is clamped to between 0 and one hour before it is turned into the count passed
        // to pump, ms × device rate / 1000: 250 ms at 48000 Hz gives 12000.
        const auto ms = static_cast<std::size_t>(std::clamp(milliseconds, 0, 3600 * 1000));
        output.pump(ms * rate / 1000);
        return 1;
    });
}

} // extern "C"
