/*
 * Wraps the MP3 engine library, reached through one process-wide Vbmp3, as C++ calls. load opens
 * the library once and keeps the handle until unload. Each call looks up its entry point by name;
 * when the library or the symbol is missing, it does nothing and returns a fallback value. Paths
 * go to the engine as their file-name bytes. Text and pictures whose size the engine decides are
 * fetched with two calls: one for the length, then one into a buffer of that size.
 */
#include "Vbmp3.h"

#include "EngineLibrary.h"
#include "text/TextHelpers.h"

#include <QFileInfo>

#include <algorithm>
#include <dlfcn.h>

namespace vspl {

Vbmp3& Vbmp3::instance()
{
    static Vbmp3 engine;
    return engine;
}

bool Vbmp3::load(const QString& appFolder)
{
    // A second load does nothing, even with another appFolder: the first library found stays.
    if (handle_)
        return true;
    handle_ = openLibrary(appFolder);
    return handle_ != nullptr;
}

// Static, so the start-up thread can map the library before load; the later dlopen then finds it
// already mapped.
void* Vbmp3::openLibrary(const QString& appFolder)
{
    return OpenEngineLibrary(appFolder, QStringLiteral("libvbmp3.so"));
}

void Vbmp3::unload()
{
    if (handle_)
        dlclose(handle_);
    handle_ = nullptr;
}

void* Vbmp3::symbol(const char* name) const
{
    return handle_ ? dlsym(handle_, name) : nullptr;
}

namespace {
QByteArray Path(const QString& path) { return FileNameBytes(path); }
} // namespace

bool Vbmp3::init()
{
    auto f = fn<vbmp3_void_fn>("vbmp3_init");
    return f && f() != 0;
}

int Vbmp3::getVersion()
{
    auto f = fn<vbmp3_void_fn>("vbmp3_getVersion");
    return f ? f() : 0;
}

// Calls the entry point only when it is found; the result is dropped, so these calls report no
// failure.
#define VSPL_CALL(name, type, ...)                                                                 \
    do {                                                                                           \
        if (auto f = fn<type>(name))                                                               \
            f(__VA_ARGS__);                                                                        \
    } while (0)

void Vbmp3::free() { VSPL_CALL("vbmp3_free", vbmp3_void_fn); }
void Vbmp3::open(const QString& path, InputInfo& info)
{
    VSPL_CALL("vbmp3_open", vbmp3_open_fn, Path(path).constData(), &info);
}
void Vbmp3::close() { VSPL_CALL("vbmp3_close", vbmp3_void_fn); }
void Vbmp3::setDecodeOption(const DecodeOption& o)
{
    VSPL_CALL("vbmp3_setDecodeOption", vbmp3_setDecodeOption_fn, &o);
}
void Vbmp3::setVbmp3Option(const EngineOption& o)
{
    VSPL_CALL("vbmp3_setVbmp3Option", vbmp3_setVbmp3Option_fn, &o);
}
void Vbmp3::getTagInfo(TagInfo& t) { VSPL_CALL("vbmp3_getTagInfo", vbmp3_tag_fn, &t); }
void Vbmp3::getMpegInfo(MpegInfo& i) { VSPL_CALL("vbmp3_getMpegInfo", vbmp3_getMpegInfo_fn, &i); }
void Vbmp3::getFileTagInfo(const QString& path, TagInfo& t)
{
    VSPL_CALL("vbmp3_getFileTagInfo", vbmp3_getFileTagInfo_fn, Path(path).constData(), &t);
}
void Vbmp3::setTagInfo(const QString& path, const TagInfo& t)
{
    VSPL_CALL("vbmp3_setTagInfo", vbmp3_setTagInfo_fn, Path(path).constData(), &t, 1, 1);
}
void Vbmp3::getGenre(TagInfo& t) { VSPL_CALL("vbmp3_getGenre", vbmp3_tag_fn, &t); }
void Vbmp3::setLyricsFile(const QString& path)
{
    VSPL_CALL("vbmp3_setLyricsFile", vbmp3_path_fn, Path(path).constData());
}
void Vbmp3::getLyrics(LyricsLines& l) { VSPL_CALL("vbmp3_getLyrics", vbmp3_getLyrics_fn, &l); }
void Vbmp3::play() { VSPL_CALL("vbmp3_play", vbmp3_void_fn); }
void Vbmp3::stop() { VSPL_CALL("vbmp3_stop", vbmp3_void_fn); }
void Vbmp3::pause() { VSPL_CALL("vbmp3_pause", vbmp3_void_fn); }
void Vbmp3::restart() { VSPL_CALL("vbmp3_restart", vbmp3_void_fn); }
void Vbmp3::seek(int seconds) { VSPL_CALL("vbmp3_seek", vbmp3_seek_fn, seconds); }

#undef VSPL_CALL

bool Vbmp3::setLyricsFromTag()
{
    auto f = fn<vbmp3_void_fn>("vbmp3_setLyricsFromTag");
    // Only a result of exactly 1 counts as lyrics set; any other value, and a missing entry, give
    // false.
    return f && f() == 1;
}

QString Vbmp3::lyricsText()
{
    auto f = fn<vbmp3_getLyricsText_fn>("vbmp3_getLyricsText");
    if (!f)
        return {};
    // 4 MiB, the most text that is accepted.
    constexpr std::int32_t kMaxBytes = 4 << 20;
    QByteArray text;
    std::int32_t length = f(nullptr, 0);
    // The lyrics may change between the two calls (never here, where one thread drives the
    // engine): ask again while the text does not fit.
    for (int tries = 0; tries < 3 && length > 0; ++tries) {
        // One byte more than the length leaves room for the NUL. With a length of 10 the buffer is
        // 11 bytes, and an answer of 10 ends the loop; an answer of 11 or more means the text
        // grew, so the loop asks again, at most three times in all.
        text.resize(std::min(length, kMaxBytes) + 1);
        length = f(text.data(), static_cast<std::int32_t>(text.size()));
        if (length < text.size() || length > kMaxBytes)
            break;
    }
    return length > 0 ? QString::fromUtf8(text.constData()) : QString();
}

int Vbmp3::getState(std::int32_t& seconds)
{
    auto f = fn<vbmp3_getState_fn>("vbmp3_getState");
    // 0 when the entry is missing; `seconds` is then left as it was.
    return f ? f(&seconds) : 0;
}

int Vbmp3::fileTrackNumber(const QString& path)
{
    auto f = fn<vbmp3_path_fn>("vbmp3_getFileTrackNumber");
    // Negative answers become 0, the same as a missing entry.
    return f ? std::max(f(Path(path).constData()), 0) : 0;
}

QByteArray Vbmp3::filePicture(const QString& path, qint64 maxBytes)
{
    auto f = fn<vbmp3_getFilePicture_fn>("vbmp3_getFilePicture");
    if (!f)
        return {};
    const QByteArray file = Path(path);
    const std::int32_t length = f(file.constData(), nullptr, 0);
    // A picture over maxBytes is refused before any buffer is made.
    if (length <= 0 || length > maxBytes)
        return {};
    QByteArray picture(length, '\0');
    // The file may have changed between the two calls: what the second gives is kept.
    const std::int32_t again = f(file.constData(), picture.data(), length);
    // Clamped to 0..length: a shorter second answer trims the array, a longer one keeps length
    // bytes, and a negative one leaves it empty.
    picture.truncate(std::clamp(again, 0, length));
    return picture;
}

std::int64_t Vbmp3::nextLyricsMs()
{
    auto f = fn<vbmp3_void_fn>("vbmp3_getNextLyricsMs");
    return f ? f() : kEveryTick;
}

int Vbmp3::getPositionMs(std::int32_t& positionMs, std::int32_t& lengthMs)
{
    auto f = fn<vbmp3_getPositionMs_fn>("vbmp3_getPositionMs");
    return f ? f(&positionMs, &lengthMs) : 0;
}

} // namespace vspl
