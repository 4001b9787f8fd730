// Small routines every window uses: answer buffers, paths, the time label, the progress bar's
// width, colours and twips.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QRect>
#include <QString>

class QListWidget;
class QWidget;
#include <cstdint>

namespace vspl {

// The text before the first NUL; the whole text when it holds none.
QString TrimAtNul(const QString& text);
// The same for a fixed-size byte field (a record's text field, an answer buffer), decoded as
// system text.
QString TrimAtNul(const char* bytes, std::size_t size);

// The part of a path after its last "/"; the whole path when it holds none.
QString FileNameOf(const QString& path);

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

// A colour written as 0x00BBGGRR.
QColor Colour(std::uint32_t colorref);

// Twips to pixels on the primary screen: round(twips x logical dpi / 1440), always from absolute
// twips.
int TwipsToPxX(double twips);
int TwipsToPxY(double twips);
double PxToTwipsX(int px);
double PxToTwipsY(int px);
QRect TwipsRect(int left, int top, int width, int height);
// The pixels of a small nudge of `twips` (at least one pixel).
int NudgePx(int twips);

// Paints a box or list of the skin: the dark blue ground and `textColour` for its text, in
// every state of the widget.
void StyleOnSkin(QWidget* widget, std::uint32_t textColour);

// The one edge of every text box of the skin (the tag boxes, the buffer boxes, the help text):
// a thin line in kBoxEdgeColour, on the dark blue ground, text in `textColour`. `box` is a
// QLineEdit or a QAbstractScrollArea (its scroll bars keep their look).
void EdgeTextBox(QWidget* box, std::uint32_t textColour);

// A list box that shows whole rows only, as a classic list box does: its height shrinks from
// `heightPx` to its frame and the rows that fit whole (at least one).
void ShowWholeRows(QListWidget* list, int heightPx);

// Colours of the skin.
inline constexpr std::uint32_t kBackColour = 0x00400000;
inline constexpr std::uint32_t kCaptionColour = 0x0080FF80;
inline constexpr std::uint32_t kPressedColour = 0x0080C0FF;
inline constexpr std::uint32_t kChosenColour = 0x0080FFFF;
inline constexpr std::uint32_t kNotChosenColour = 0x00808080;
inline constexpr std::uint32_t kBorderColour = 0x00808000;
inline constexpr std::uint32_t kBoxEdgeColour = 0x00808080;

} // namespace vspl
