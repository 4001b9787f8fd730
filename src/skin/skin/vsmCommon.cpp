#include "vsmCommon.h"

#include "vspl/codec.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace vspl {

QString TrimAtNul(const QString& text)
{
    const auto nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.left(nul);
}

QString TrimAtNul(const char* bytes, std::size_t size)
{
    const void* nul = std::memchr(bytes, 0, size);
    const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes) : size;
    return QString::fromStdString(codec::ToSystemText(std::string_view(bytes, n)));
}

QString FileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString TimeText(std::int32_t total, std::int32_t position)
{
    return QStringLiteral("%1 : %2 / %3 : %4")
        .arg(total / 60)
        .arg(total % 60)
        .arg(position / 60)
        .arg(position % 60);
}

double RoundHundredths(double ratio)
{
    // Round the decimal text of the number (15 significant digits, as the mask sees it), not its
    // binary value: 0.285 becomes 0.29.
    if (!std::isfinite(ratio))
        ratio = 0;
    char text[64];
    std::snprintf(text, sizeof text, "%.14e", std::fabs(ratio));
    // text is d.ddddddddddddddde[+-]xx; build the integer of hundredths by decimal rounding.
    const int exponent = std::atoi(std::strchr(text, 'e') + 1);
    std::string digits;
    for (const char* p = text; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits += *p;
    // value = 0.digits x 10^(exponent + 1); hundredths = digits shifted by exponent + 3 places.
    const int keep = exponent + 3; // how many leading digits make up the hundredths
    double hundredths = 0;
    if (keep > 0) {
        const std::string whole = digits.substr(0, std::min<std::size_t>(keep, digits.size()));
        hundredths = std::strtod(whole.c_str(), nullptr);
        for (int i = static_cast<int>(whole.size()); i < keep; ++i)
            hundredths *= 10;
        if (static_cast<std::size_t>(keep) < digits.size() && digits[keep] >= '5')
            hundredths += 1;
    } else if (keep == 0 && digits[0] >= '5') {
        hundredths = 1;
    }
    return (ratio < 0 ? -hundredths : hundredths) / 100.0;
}

float ProgressWidth(double ratio, double seekBarWidth)
{
    return static_cast<float>(RoundHundredths(ratio) * seekBarWidth);
}

QColor Colour(std::uint32_t c)
{
    return QColor(static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF),
                  static_cast<int>((c >> 16) & 0xFF));
}

namespace {
double DpiX()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchX() : 96.0;
}
double DpiY()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->logicalDotsPerInchY() : 96.0;
}
} // namespace

int TwipsToPxX(double twips) { return static_cast<int>(std::lround(twips * DpiX() / 1440.0)); }
int TwipsToPxY(double twips) { return static_cast<int>(std::lround(twips * DpiY() / 1440.0)); }
double PxToTwipsX(int px) { return px * 1440.0 / DpiX(); }
double PxToTwipsY(int px) { return px * 1440.0 / DpiY(); }

QRect TwipsRect(int left, int top, int width, int height)
{
    const int x = TwipsToPxX(left), y = TwipsToPxY(top);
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
    const char* kind = box->inherits("QLineEdit") ? "QLineEdit" : "QAbstractScrollArea";
    box->setStyleSheet(QStringLiteral("%1 { border: 1px solid %2; padding: 0px 1px; background: %3; color: %4; }")
                           .arg(QLatin1String(kind), Colour(kBoxEdgeColour).name(), Colour(kBackColour).name(),
                                Colour(textColour).name()));
}

void ShowWholeRows(QListWidget* list, int heightPx)
{
    const int frame = list->frameWidth();
    int row = list->count() > 0 ? list->sizeHintForRow(0) : 0;
    if (row <= 0)
        row = list->fontMetrics().height();
    const int rows = std::max(1, (heightPx - 2 * frame) / row);
    list->resize(list->width(), 2 * frame + rows * row);
}

int NudgePx(int twips) { return std::max(1, TwipsToPxX(twips)); }

} // namespace vspl
