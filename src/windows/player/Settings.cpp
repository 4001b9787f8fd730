// ReadSettings and WriteSettings: the main window's keys of vspl.ini, read once at start-up and
// written once at shut-down. (The media controls keep the volume in the same file, and start-up
// reads the saved entry early to warm the media service.)
#include "frmMain.h"

#include "skin/vsmCommon.h"
#include "text/FileNames.h"
#include "vspl/FileListBox.h"
#include "vspl/codec.h"
#include "vspl/profile.h"

#include <QGuiApplication>
#include <QScreen>
#include <charconv>
#include <cstring>
#include <limits>

namespace vspl {

namespace {

// A decimal number as the classic conversion reads it: blanks around it allowed, a sign, digits;
// anything else (and a number that does not fit) gives the fallback.
template <typename Int> Int ToInt(const QString& text, Int fallback)
{
    const QByteArray b = text.trimmed().toLatin1();
    const char* first = b.constData();
    const char* last = first + b.size();
    if (first != last && *first == '+')
        ++first;
    long long v = 0;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || end != last || first == last)
        return fallback;
    if (v < std::numeric_limits<Int>::min() || v > std::numeric_limits<Int>::max())
        return fallback;
    return static_cast<Int>(v);
}

// A flag: "True"/"False" in any letter case, or a number (nonzero is True).
bool ToFlag(const QString& text, bool fallback)
{
    const QString t = text.trimmed();
    if (t.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QStringLiteral("False"), Qt::CaseInsensitive) == 0)
        return false;
    const long long n = ToInt<long long>(t, fallback ? 1 : 0);
    return n != 0;
}

QString FlagText(bool f) { return f ? QStringLiteral("True") : QStringLiteral("False"); }

int ScreenTwipsH()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? static_cast<int>(PxToTwipsY(s->geometry().height())) : 0;
}
int ScreenTwipsW()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? static_cast<int>(PxToTwipsX(s->geometry().width())) : 0;
}

} // namespace

void frmMain::ReadSettings()
{
    const std::string file = paths_.settingsFile.toStdString();
    // One load of the file for all 21 keys; each answer goes through the 255-byte buffer.
    const profile::ProfileFile ini(file);
    MciBuffer& answer = Playback::instance().answer();
    auto& buffer = answer.bytes;
    // Each answer goes through the 255-byte buffer: cut to 254 bytes (never inside a character)
    // and read back up to its first NUL.
    const auto get = [&](const char* section, const char* key, const QString& def) {
        const std::string value = ini.get(section, key, def.toStdString());
        const std::size_t n = codec::Utf8PrefixLength(value, 254);
        buffer.fill('\0', 255);
        std::memcpy(buffer.data(), value.data(), n);
        return answer.text();
    };
    // A folder or file name keeps its bytes (they name the file, UTF-8 or not), cut as above.
    const auto getName = [&](const char* section, const char* key, const QString& def) {
        get(section, key, def);
        return FileNameFromBytes(QByteArrayView(buffer.constData()));
    };
    auto& P = Program();

    state.FormTop = ToInt<std::int16_t>(get("frmPosition", "frmTop", QStringLiteral("-999")), -999);
    state.FormLeft = ToInt<std::int16_t>(get("frmPosition", "frmLeft", QStringLiteral("-999")), -999);
    P.FolderPath = getName("AppSetting", "FPath", QStringLiteral("NoFolderName"));
    state.CurrentIndex = ToInt<std::int32_t>(get("AppSetting", "ListIndex", QStringLiteral("0")), 0);
    state.CurrentFile = getName("AppSetting", "PlayFile", QStringLiteral("NoFileName"));
    state.OneRepeat = ToFlag(get("AppSetting", "OneRepeat", QStringLiteral("0")), false);
    state.AllRepeat = ToFlag(get("AppSetting", "AllRepeat", QStringLiteral("0")), false);
    // The two repeat modes are never both on.
    if (state.OneRepeat && state.AllRepeat)
        state.AllRepeat = false;
    state.ShowTitle = ToFlag(get("AppSetting", "ShowTitle", QStringLiteral("True")), true);
    P.DecodeOption.reduction = ToInt<std::int32_t>(get("MP3Engine", "reduction", QStringLiteral("0")), 0);
    P.DecodeOption.convert = ToInt<std::int32_t>(get("MP3Engine", "convert", QStringLiteral("0")), 0);
    P.DecodeOption.freqLimit = ToInt<std::int32_t>(get("MP3Engine", "freqLimit", QStringLiteral("25000")), 25000);
    P.EngineOption.inputBlock = ToInt<std::int32_t>(get("MP3Option", "inputBlock", QStringLiteral("32")), 32);
    P.EngineOption.inputSleep = ToInt<std::int32_t>(get("MP3Option", "inputSleep", QStringLiteral("30")), 30);
    P.EngineOption.outputBlock = ToInt<std::int32_t>(get("MP3Option", "outputBlock", QStringLiteral("16")), 16);
    P.EngineOption.outputSleep = ToInt<std::int32_t>(get("MP3Option", "outputSleep", QStringLiteral("10")), 10);
    P.InTaskTray = ToInt<std::int16_t>(get("GlobalOption", "InTaskTray", QStringLiteral("0")), 0) != 0 ? 1 : 0;
    P.UserFolder1 = get("GlobalOption", "UserFolder1", QStringLiteral("(unknown)"));
    P.UserFolder2 = get("GlobalOption", "UserFolder2", QStringLiteral("(unknown)"));
    P.ShowLyrics = ToInt<std::int16_t>(get("GlobalOption", "ShowLyrics", QStringLiteral("0")), 0) != 0 ? 1 : 0;
    const int lyricsTop = ScreenTwipsH() / 2 - heightTwips() / 2;
    const int lyricsLeft = ScreenTwipsW() / 2 - widthTwips() / 2;
    P.LyricsTop = ToInt<std::int32_t>(get("GlobalOption", "LyricsTop", QString::number(lyricsTop)), lyricsTop);
    P.LyricsLeft = ToInt<std::int32_t>(get("GlobalOption", "LyricsLeft", QString::number(lyricsLeft)), lyricsLeft);
}

void frmMain::WriteSettings()
{
    auto& P = Program();
    profile::ProfileFile ini(paths_.settingsFile.toStdString());
    const auto put = [&](const char* section, const char* key, const QString& value) {
        // A value that cannot be written safely (a line break inside) is left out; the key keeps
        // the line it had.
        ini.set(section, key, value.toStdString());
    };
    const auto putName = [&](const char* section, const char* key, const QString& name) {
        ini.set(section, key, FileNameBytes(name).toStdString());
    };
    put("frmPosition", "frmTop", QString::number(state.FormTop));
    put("frmPosition", "frmLeft", QString::number(state.FormLeft));
    putName("AppSetting", "FPath", P.FolderPath);
    // Closed before the saved entry was loaded (right after start-up): it stays the saved one.
    put("AppSetting", "ListIndex", QString::number(savedEntryPending_ ? state.CurrentIndex : File1->listIndex()));
    putName("AppSetting", "PlayFile", state.CurrentFile);
    put("AppSetting", "OneRepeat", FlagText(state.OneRepeat));
    put("AppSetting", "AllRepeat", FlagText(state.AllRepeat));
    put("AppSetting", "ShowTitle", FlagText(state.ShowTitle));
    put("MP3Engine", "reduction", QString::number(P.DecodeOption.reduction));
    put("MP3Engine", "convert", QString::number(P.DecodeOption.convert));
    put("MP3Engine", "freqLimit", QString::number(P.DecodeOption.freqLimit));
    put("MP3Option", "inputBlock", QString::number(P.EngineOption.inputBlock));
    put("MP3Option", "inputSleep", QString::number(P.EngineOption.inputSleep));
    put("MP3Option", "outputBlock", QString::number(P.EngineOption.outputBlock));
    put("MP3Option", "outputSleep", QString::number(P.EngineOption.outputSleep));
    put("GlobalOption", "InTaskTray", QString::number(P.InTaskTray));
    put("GlobalOption", "ShowLyrics", QString::number(P.ShowLyrics));
    put("GlobalOption", "UserFolder1", P.UserFolder1);
    put("GlobalOption", "UserFolder2", P.UserFolder2);
    put("GlobalOption", "LyricsTop", QString::number(P.LyricsTop));
    put("GlobalOption", "LyricsLeft", QString::number(P.LyricsLeft));
    ini.save();
}

} // namespace vspl
