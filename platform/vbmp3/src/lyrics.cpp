/*
 * Turns lyrics file bytes into display lines for the Lyrics class. Decode picks the text encoding,
 * parse splits the text into lines and takes leading [mm:ss] stamps and ID tags off each one, and
 * Clean removes word stamps and control characters from what is left. When any line carries a
 * stamp, lines keep their times, shifted by an [offset:] tag, floored at zero and stably sorted;
 * otherwise the plain lines are kept and time spreads them evenly over the track. current
 * binary-searches these times and nextChange builds on current, so both rely on the ascending
 * order that parse and setTimed leave in lines_.
 */
#include "lyrics.h"

#include "vspl/codec.h"

#include <algorithm>
#include <cctype>

namespace vbmp3 {
namespace {

// parse stops reading once either its timed or its plain list reaches this count; setTimed cuts
// its input to it.
constexpr std::size_t kMaxLines = 20000;     // more than any song has
// Clean stops copying once its output reaches this many bytes.
constexpr std::size_t kMaxLineBytes = 1024;  // a line is shown in 128 bytes anyway

// A lyrics file's text: UTF-16 by its byte order mark; otherwise (a UTF-8 mark dropped) UTF-8 when
// valid, the locale's multibyte code page when valid in it, else Windows-1252.
std::string Decode(std::string_view bytes)
{
    using vspl::codec::Unmarked;
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return vspl::codec::DecodeUnmarked(bytes.substr(3), Unmarked::kTextFile);
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
        return vspl::codec::FromLegacy(bytes.substr(2), "UTF-16LE");
    if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
        return vspl::codec::FromLegacy(bytes.substr(2), "UTF-16BE");
    return vspl::codec::DecodeUnmarked(bytes, Unmarked::kTextFile);
}

// Reads at most maxDigits decimal digits at pos and leaves pos after them; false when pos holds no
// digit. With the callers' limits of 9 or fewer digits, value cannot overflow.
bool Digits(std::string_view s, std::size_t& pos, std::int64_t& value, std::size_t maxDigits)
{
    const std::size_t start = pos;
    value = 0;
    while (pos < s.size() && pos - start < maxDigits && std::isdigit(static_cast<unsigned char>(s[pos]))) {
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos > start;
}

// Parses "mm:ss", "mm:ss.xx", "mm:ss:xx" (xx hundredths, or thousandths with three digits)
// from s[pos] up to `close`; true with the time in ms when the whole of it is a stamp.
bool Stamp(std::string_view s, std::size_t pos, char close, std::size_t& end, std::int64_t& ms)
{
    std::int64_t minutes = 0;
    std::int64_t seconds = 0;
    if (!Digits(s, pos, minutes, 4) || pos >= s.size() || s[pos] != ':')
        return false;
    ++pos;
    // Seconds take one or two digits and must not exceed 59, so "1:75" is not a stamp.
    if (!Digits(s, pos, seconds, 2) || seconds > 59)
        return false;
    std::int64_t fraction = 0;
    if (pos < s.size() && (s[pos] == '.' || s[pos] == ':')) {
        ++pos;
        const std::size_t start = pos;
        if (!Digits(s, pos, fraction, 3))
            return false;
        const std::size_t digits = pos - start;
        // One digit means tenths, two hundredths, three ms: ".5" gives 500, ".05" gives 50, ".005"
        // gives 5. So "01:02.5]" yields (60+2)*1000+500 = 62500.
        fraction = digits == 1 ? fraction * 100 : digits == 2 ? fraction * 10 : fraction;
    }
    // The close character must follow at once: "01:02 ]" fails.
    if (pos >= s.size() || s[pos] != close)
        return false;
    end = pos + 1;
    ms = (minutes * 60 + seconds) * 1000 + fraction;
    return true;
}

std::string Clean(std::string_view text)
{
    // Enhanced (word) stamps <mm:ss.xx> come out; control characters become blanks.
    std::string out;
    // The limit counts output bytes, so a multibyte character can be cut at the end.
    for (std::size_t i = 0; i < text.size() && out.size() < kMaxLineBytes;) {
        std::size_t end = 0;
        std::int64_t ms = 0;
        if (text[i] == '<' && Stamp(text, i + 1, '>', end, ms)) {
            i = end;
            continue;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        out.push_back(c < 0x20 || c == 0x7F ? ' ' : static_cast<char>(c));
        ++i;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    std::size_t lead = 0;
    while (lead < out.size() && out[lead] == ' ')
        ++lead;
    out.erase(0, lead);
    return out.substr(0, vspl::codec::Utf8PrefixLength(out, out.size()));
}

} // namespace

void Lyrics::parse(std::string_view bytes)
{
    // Cleared first, so input with no lines leaves nothing from an earlier file.
    clear();
    const std::string text = Decode(bytes);
    std::vector<Line> timed;
    std::vector<std::string> plain;
    std::int64_t offset = 0;
    std::size_t pos = 0;
    while (pos < text.size() && timed.size() < kMaxLines && plain.size() < kMaxLines) {
        std::size_t eol = text.find_first_of("\r\n", pos);
        if (eol == std::string::npos)
            eol = text.size();
        const std::string_view line(text.data() + pos, eol - pos);
        pos = eol + 1;
        // CRLF counts as one break; a lone CR or LF each ends a line, so "a\r\n\r\nb" gives "a",
        // "", "b".
        if (eol < text.size() && text[eol] == '\r' && pos < text.size() && text[pos] == '\n')
            ++pos;

        std::vector<std::int64_t> stamps;
        std::size_t i = 0;
        bool idTag = false;
        // Several leading stamps, as in "[00:10][00:20]chorus", each add an entry sharing the same
        // text.
        while (i < line.size() && line[i] == '[') {
            std::size_t end = 0;
            std::int64_t ms = 0;
            if (Stamp(line, i + 1, ']', end, ms)) {
                stamps.push_back(ms);
                i = end;
                continue;
            }
            const std::size_t close = line.find(']', i);
            const std::size_t colon = line.find(':', i);
            // A bracket that is not a stamp and has no colon before its close ends the scan; the
            // rest, bracket included, becomes the text.
            if (close == std::string_view::npos || colon == std::string_view::npos || colon > close)
                break;
            // An ID tag such as [ar:...]; [offset:+/-ms] shifts every stamp.
            std::string key(line.substr(i + 1, colon - i - 1));
            std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
            if (key == "offset") {
                std::string_view v = line.substr(colon + 1, close - colon - 1);
                while (!v.empty() && v.front() == ' ')
                    v.remove_prefix(1);
                bool negative = false;
                if (!v.empty() && (v.front() == '+' || v.front() == '-')) {
                    negative = v.front() == '-';
                    v.remove_prefix(1);
                }
                std::size_t p = 0;
                std::int64_t value = 0;
                // A later offset tag overrides an earlier one; it applies to every stamp once all
                // lines are read, wherever the tag stands in the file.
                if (Digits(v, p, value, 9))
                    offset = negative ? -value : value;
            }
            idTag = true;
            i = close + 1;
        }
        if (!stamps.empty()) {
            const std::string body = Clean(line.substr(i));
            for (std::int64_t ms : stamps)
                timed.push_back({ms, body});
        } else if (!idTag) {
            plain.push_back(Clean(line));
        }
    }
    if (!timed.empty()) {
        timed_ = true;
        // A positive offset shows the lines earlier.
        for (Line& l : timed)
            l.ms = std::max<std::int64_t>(0, l.ms - offset);
        // Stable, so lines with equal times keep their file order.
        std::stable_sort(timed.begin(), timed.end(), [](const Line& a, const Line& b) { return a.ms < b.ms; });
        lines_ = std::move(timed);
    } else {
        // Trailing blank lines are dropped so they take no share of the track length.
        while (!plain.empty() && plain.back().empty())
            plain.pop_back();
        for (auto& t : plain)
            lines_.push_back({0, std::move(t)});
    }
}

void Lyrics::setTimed(std::vector<std::pair<std::int64_t, std::string>> lines)
{
    clear();
    // Cut before sorting: the first entries given are kept, not the earliest times.
    if (lines.size() > kMaxLines)
        lines.resize(kMaxLines);
    for (auto& [ms, text] : lines)
        lines_.push_back({std::max<std::int64_t>(0, ms), Clean(text)});
    std::stable_sort(lines_.begin(), lines_.end(), [](const Line& a, const Line& b) { return a.ms < b.ms; });
    timed_ = !lines_.empty();
}

std::string Lyrics::allText() const
{
    std::string out;
    for (const Line& l : lines_) {
        out += l.text;
        out += '\n';
    }
    return out;
}

std::int64_t Lyrics::time(std::size_t i, std::int64_t totalMs) const
{
    if (timed_)
        return lines_[i].ms;
    return static_cast<std::int64_t>(i) * std::max<std::int64_t>(totalMs, 0) /
           static_cast<std::int64_t>(lines_.size());
}

std::int64_t Lyrics::nextChange(std::int64_t ms, std::int64_t totalMs) const
{
    if (lines_.empty() || (!timed_ && totalMs <= 0))
        return -1;
    // current gives -1 before the first line, so next is then 0 and the first line's time is
    // returned.
    const std::size_t next = static_cast<std::size_t>(current(ms, totalMs) + 1);
    return next < lines_.size() ? time(next, totalMs) : -1;
}

std::ptrdiff_t Lyrics::current(std::int64_t ms, std::int64_t totalMs) const
{
    if (lines_.empty())
        return -1;
    if (!timed_ && totalMs <= 0)
        return 0;  // no length to spread the lines over: the first line
    // The last line whose time has come.
    std::size_t lo = 0;
    std::size_t hi = lines_.size();
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        // Finds the first line whose time is past ms; the one before it is shown. With times 0,
        // 5000, 9000 and ms 6000, lo ends at 2 and 1 is returned; when every time is past ms, -1.
        if (time(mid, totalMs) <= ms)
            lo = mid + 1;
        else
            hi = mid;
    }
    return static_cast<std::ptrdiff_t>(lo) - 1;
}

} // namespace vbmp3
