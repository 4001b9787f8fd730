/*
 * Turns 0x00BBGGRR values into QColor, converts twips to pixels and back through the primary
 * screen's logical dpi, and styles the skin's boxes and lists through their palette, a style sheet
 * or their height.
 */
#include "vsmCommon.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace vspl {

QColor Colour(std::uint32_t c)
{
    // The low byte is red, the next green, the third blue, and the top byte is dropped: 0x0080C0FF
    // gives red 0xFF, green 0xC0, blue 0x80.
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

namespace {
double DpiX()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    // Without a screen, 96 dpi stands in, so conversions still give numbers.
    return s ? s->logicalDotsPerInchX() : 96.0;
}
double DpiY()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
} // namespace

// At 96 dpi, 1440 twips round to 96 pixels and 15 twips to one.
int TwipsToPxX(double twips) { return static_cast<int>(std::lround(twips * DpiX() / 1440.0)); }
int TwipsToPxY(double twips) { return static_cast<int>(std::lround(twips * DpiY() / 1440.0)); }
double PxToTwipsX(int px) { return px * 1440.0 / DpiX(); }
double PxToTwipsY(int px) { return px * 1440.0 / DpiY(); }

QRect TwipsRect(int left, int top, int width, int height)
{
    const int x = TwipsToPxX(left), y = TwipsToPxY(top);
    // Each edge is rounded from its absolute twips and the size taken as the difference, so
    // rectangles that meet in twips meet in pixels.
    return QRect(x, y, TwipsToPxX(left + width) - x, TwipsToPxY(top + height) - y);
}

void StyleOnSkin(QWidget* w, std::uint32_t textColour)
{
    QPalette p = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        for (auto role : {QPalette::Base, QPalette::Window, QPalette::Button})
            p.setColor(group, role, Colour(kBackColour));
        for (auto role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
            p.setColor(group, role, Colour(textColour));
    }
    w->setPalette(p);
}

void EdgeTextBox(QWidget* box, std::uint32_t textColour)
{
    // Anything that is not a QLineEdit gets the rule under the QAbstractScrollArea selector.
    const char* kind = box->inherits("QLineEdit") ? "QLineEdit" : "QAbstractScrollArea";
    box->setStyleSheet(QStringLiteral("%1 { border: 1px solid %2; padding: 0px 1px; background: %3; color: %4; }")
                           .arg(QLatin1String(kind), Colour(kBoxEdgeColour).name(), Colour(kBackColour).name(),
                                Colour(textColour).name()));
}

void ShowWholeRows(QListWidget* list, int heightPx)
{
    const int frame = list->frameWidth();
    // With no rows, or a zero row hint, the font's line height is the row height.
    int row = list->count() > 0 ? list->sizeHintForRow(0) : 0;
    if (row <= 0)
        row = list->fontMetrics().height();
    // A height of 100 with a frame of 1 and rows of 16 fits (98 / 16) = 6 rows, so the list
    // becomes 98 pixels.
    const int rows = std::max(1, (heightPx - 2 * frame) / row);
    list->resize(list->width(), 2 * frame + rows * row);
}

// At 96 dpi a 10-twip nudge rounds to one pixel; anything that rounds to zero is raised to one.
int NudgePx(int twips) { return std::max(1, TwipsToPxX(twips)); }

} // namespace vspl
