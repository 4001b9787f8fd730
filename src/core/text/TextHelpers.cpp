#include "TextHelpers.h"

#include "vspl/codec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

QString TitleFromPath(const QString& path)
{
    return path.contains(u'/') ? DisplayName(FileNameOf(path)) : QString();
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

int NextProgressTickMs(std::int64_t positionMs, std::int64_t lengthMs, std::int64_t lyricsChangeMs)
{
    // Past the moment itself: the position read then has crossed it.
    constexpr std::int64_t kPast = 15;
    constexpr std::int64_t kLongest = 1000 + kPast;
    positionMs = std::max<std::int64_t>(positionMs, 0);
    // At or past the end, the engine is about to report it: the tick's own pace.
    if (lyricsChangeMs == kEveryTick || (lengthMs > 0 && positionMs >= lengthMs))
        return kTickMs;
    std::int64_t due = (positionMs / 1000 + 1) * 1000;
    if (lengthMs > 0)
        due = std::min(due, lengthMs);
    if (lyricsChangeMs > positionMs)
        due = std::min(due, lyricsChangeMs);
    return static_cast<int>(std::clamp<std::int64_t>(due - positionMs + kPast, kTickMs, kLongest));
}

} // namespace vspl
