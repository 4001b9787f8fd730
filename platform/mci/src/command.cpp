/*
 * Turns an MCI command string into a Command. parseCommand resets `out`, reads the verb, and then
 * takes one of two paths. For "open" it takes the path as a whole and hands what follows to
 * splitWords and parseOpenFlags. For any other verb it splits the rest into a device name and its
 * argument words. Failures come back as VSPLMCI_ERR_ numbers, with `out` holding whatever was
 * filled before the failure. toLower, equalsNoCase and parseDecimal are ASCII-only helpers that
 * the command's users share.
 */
#include "command.h"

#include "vsplmci.h"

namespace vspl::mci {
namespace {

// The six C-locale space characters, tested directly so the process locale never changes how words
// split.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits on blanks; a word that starts with a double quote runs to the next double quote.
int splitWords(std::string_view text, std::vector<std::string>& words)
{
    // Words are appended to `words`, which is not cleared. Only a quote at the start of a word
    // opens a quoted word, so ab"c stays one plain word, and "" gives an empty word. Nothing must
    // follow a closing quote, so "a"b gives "a" then "b".
    std::size_t i = 0;
    while (true) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i >= text.size())
            return 0;
        if (text[i] == '"') {
            const std::size_t close = text.find('"', i + 1);
            if (close == std::string_view::npos)
                return VSPLMCI_ERR_NO_CLOSING_QUOTE;
            words.emplace_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else {
            const std::size_t start = i;
            while (i < text.size() && !isBlank(text[i]))
                ++i;
            words.emplace_back(text.substr(start, i - start));
        }
    }
}

// The flags after an open's path.
int parseOpenFlags(const std::vector<std::string>& words, Command& out)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        // Keywords match in any case. The alias keeps its spelling, while the type is lowered. A
        // repeated alias or type keeps the last one.
        const std::string w = toLower(words[i]);
        if (w == "alias" || w == "type") {
            if (i + 1 >= words.size())
                return VSPLMCI_ERR_MISSING_STRING_ARGUMENT;
            if (w == "alias")
                out.device = words[++i];
            else
                out.type = toLower(words[++i]);
        } else if (w == "shareable" || w == "wait" || w == "notify") {
            // Accepted only so that commands carrying them still parse; they change nothing.
            continue;
        } else {
            return VSPLMCI_ERR_UNRECOGNIZED_KEYWORD;
        }
    }
    return 0;
}

} // namespace

bool equalsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

std::string toLower(std::string_view s)
{
    std::string r(s);
    for (char& c : r)
        c = lowerAscii(c);
    return r;
}

// Rejects any text longer than 20 digits, the length of the largest 64-bit value. Past that,
// overflow is caught before it happens. For example, with max 100 and "101", v is 10 before the
// last digit, (100 - 1) / 10 is 9 and 10 > 9 rejects; "100" passes because 10 > 10 is false.
std::optional<std::uint64_t> parseDecimal(std::string_view s, std::uint64_t max)
{
    if (s.empty() || s.size() > 20)
        return std::nullopt;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const auto d = static_cast<std::uint64_t>(c - '0');
        if (v > (max - d) / 10)
            return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

int parseCommand(std::string_view text, Command& out)
{
    out = Command{};
    std::size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    std::size_t verbEnd = i;
    // A quote also ends the verb, so open"a.wav" still reads as verb "open" followed by a quoted
    // path.
    while (verbEnd < text.size() && !isBlank(text[verbEnd]) && text[verbEnd] != '"')
        ++verbEnd;
    if (verbEnd == i)
        return VSPLMCI_ERR_MISSING_COMMAND_STRING;
    out.verb = toLower(text.substr(i, verbEnd - i));
    std::string_view rest = text.substr(verbEnd);

    if (out.verb == "open") {
        std::size_t p = 0;
        while (p < rest.size() && isBlank(rest[p]))
            ++p;
        if (p >= rest.size())
            return VSPLMCI_ERR_MISSING_PARAMETER;
        std::string_view flags;
        if (rest[p] == '"') {
            // Uses the last quote of the whole command, not the next one. When it is the opening
            // quote itself, the path has no end.
            const std::size_t last = rest.rfind('"');
            if (last == p)
                return VSPLMCI_ERR_NO_CLOSING_QUOTE;
            out.path = std::string(rest.substr(p + 1, last - p - 1));
            flags = rest.substr(last + 1);
            // The closing quote must end a word.
            if (!flags.empty() && !isBlank(flags.front()))
                return VSPLMCI_ERR_EXTRA_CHARACTERS;
        } else {
            std::size_t e = p;
            while (e < rest.size() && !isBlank(rest[e]))
                ++e;
            out.path = std::string(rest.substr(p, e - p));
            flags = rest.substr(e);
        }
        // An empty path is refused here, whether written as open "" or arising another way.
        if (out.path.empty())
            return VSPLMCI_ERR_MISSING_PARAMETER;
        std::vector<std::string> words;
        // No quotes can remain after the last one: plain blank-separated flags.
        if (const int err = splitWords(flags, words))
            return err;
        return parseOpenFlags(words, out);
    }

    std::vector<std::string> words;
    if (const int err = splitWords(rest, words))
        return err;
    // A verb with nothing after it names no device.
    if (words.empty())
        return VSPLMCI_ERR_MISSING_PARAMETER;
    // For example, "play MediaFile from 500" gives device "MediaFile" and args {"from", "500"};
    // "close all" gives device "all".
    out.device = words.front();
    out.args.assign(words.begin() + 1, words.end());
    return 0;
}

} // namespace vspl::mci
