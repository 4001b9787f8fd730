// The MP3 engine library, loaded by name at start-up: the program's folder first, then the
// system's library path. Each routine is looked up by name; a routine that is missing makes its
// call fail (return 0) without doing anything.
#pragma once

#include "vbmp3.h"

#include <QByteArray>
#include <QString>

namespace vspl {

class Vbmp3 {
public:
    static Vbmp3& instance();

    // Loads libvbmp3.so from `appFolder` (with its trailing "/") or else by name. False when the
    // library cannot be loaded.
    bool load(const QString& appFolder);
    // Opens the library load() would open, without making it this engine (a reference that is
    // never let go); null when there is none.
    static void* openLibrary(const QString& appFolder);
    bool loaded() const { return handle_ != nullptr; }
    // Unloads (for tests that load another stand-in).
    void unload();

    // True when vbmp3_init could be called and returned nonzero.
    bool init();
    // 0 when the routine is missing.
    int getVersion();
    void free();
    void open(const QString& path, InputInfo& info);
    void close();
    void setDecodeOption(const DecodeOption& option);
    void setVbmp3Option(const EngineOption& option);
    void getTagInfo(TagInfo& tag);
    void getMpegInfo(MpegInfo& info);
    void getFileTagInfo(const QString& path, TagInfo& tag);
    void setTagInfo(const QString& path, const TagInfo& tag);
    void getGenre(TagInfo& tag);
    void setLyricsFile(const QString& path);
    void getLyrics(LyricsLines& lines);
    // The open file's tag lyrics as the lyrics; false when the tag has none or the engine is too
    // old to read them.
    bool setLyricsFromTag();
    // The present lyrics as text, a line each, without time stamps; empty from an engine too old
    // to give it.
    QString lyricsText();
    void play();
    void stop();
    void pause();
    void restart();
    void seek(int seconds);
    // The state (0 stopped, 1 playing, 2 paused) and the position in whole seconds; a missing
    // routine reports 0 and leaves `seconds` alone.
    int getState(std::int32_t& seconds);
    // The same, with the position heard and the stream's length in milliseconds; a missing
    // routine reports 0 and leaves both alone.
    int getPositionMs(std::int32_t& positionMs, std::int32_t& lengthMs);
    // A file's track number (0: none) and its picture's bytes (empty: none, or larger than
    // `maxBytes`), from its tag; none from an engine too old to give them. Safe on any thread.
    int fileTrackNumber(const QString& path);
    QByteArray filePicture(const QString& path, qint64 maxBytes);
    // The position heard (ms) at which the lyric lines next change, -1 when they no longer do;
    // kEveryTick from an engine too old to tell.
    std::int64_t nextLyricsMs();

private:
    Vbmp3() = default;
    void* symbol(const char* name) const;
    template <typename Fn> Fn fn(const char* name) const { return reinterpret_cast<Fn>(symbol(name)); }

    void* handle_ = nullptr;
};

} // namespace vspl
