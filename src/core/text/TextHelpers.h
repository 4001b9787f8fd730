// The text helpers every layer uses: answer buffers and fixed text fields, file names (with
// FileNames.h: their bytes kept, and what the user reads of them) and
// extensions, the time label and the rounding of the progress bar.
#pragma once

#include "FileNames.h"

#include <QString>
#include <cstddef>
#include <cstdint>

namespace vspl {

// The text before the first NUL; the whole text when it holds none.
QString TrimAtNul(const QString& text);
// The same for a fixed-size byte field (a record's text field, an answer buffer), decoded as
// system text.
QString TrimAtNul(const char* bytes, std::size_t size);

// The part of a path after its last "/"; the whole path when it holds none.
QString FileNameOf(const QString& path);
// The title of a file that has none of its own: the part after the last "/", empty when the
// path holds none.
QString TitleFromPath(const QString& path);

// The extension the player goes by: the last three characters of a file name, in lower case.
inline QString ExtensionOf(const QString& name) { return name.right(3).toLower(); }
// MPEG audio, played by the MP3 engine: "mp3", "mp2", "mp1".
inline bool IsMpegExtension(const QString& ext)
{
    return ext == QLatin1String("mp3") || ext == QLatin1String("mp2") || ext == QLatin1String("mp1");
}

// The time label: "3 : 25 / 1 : 5" for a 205-second total at position 65.
QString TimeText(std::int32_t total, std::int32_t position);

// A number rounded to hundredths the way the number mask "##0.#0" rounds it: on its decimal
// text of 15 significant digits, halves away from zero (0.285 gives 0.29). Not a number gives 0.
double RoundHundredths(double value);

// The width in twips of the played part of the seek bar: the ratio rounded to hundredths the way
// the number mask "##0.#0" rounds it (decimally, halves away from zero), times the seek bar's
// width, as a single-precision number.
float ProgressWidth(double ratio, double seekBarWidth);

// How long the progress tick may sleep after showing `positionMs`. What it shows moves only at a
// whole second of the position (the time label and the bar count whole seconds), at the next
// lyric line (`lyricsChangeMs`; -1 when none comes, kEveryTick when it is not known) and at the
// end of the track (`lengthMs`; 0 when unknown): the tick sleeps until the first of them, a
// little past it, and never less than kTickMs (the tick's own pace, so nothing is shown later
// than it was) nor more than a second.
constexpr int kTickMs = 100;
constexpr std::int64_t kEveryTick = -2;
int NextProgressTickMs(std::int64_t positionMs, std::int64_t lengthMs, std::int64_t lyricsChangeMs);

} // namespace vspl
