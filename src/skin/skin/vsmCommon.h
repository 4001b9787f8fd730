// Small routines every window uses: colours, twips and the skin's boxes and lists (the text
// helpers come with it).
#pragma once

#include "text/TextHelpers.h"

#include <QColor>
#include <QRect>
#include <QString>

class QListWidget;
class QWidget;
#include <cstdint>

namespace vspl {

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
