// Splitting an MCI command string into its verb, device name and arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vspl::mci {

struct Command {
    std::string verb;               // lower case
    std::string device;             // the alias (for "open": the alias given, or empty)
    std::string path;               // "open" only: the file, exactly as written between the quotes
    std::string type;               // "open" only: the "type" argument, lower case, or empty
    std::vector<std::string> args;  // the words after the device name, as written
};

// Parses `text`. Returns 0 or an error number (VSPLMCI_ERR_...).
//
// For "open", the path is taken as a whole: when the text after "open" starts with a double
// quote, the path is everything up to the LAST double quote of the command, so a file name
// holding quotes, blanks, "alias" or line breaks stays one path. What follows the closing quote
// must be the open flags ("alias <name>", "type <device>", "shareable", "wait", "notify").
int parseCommand(std::string_view text, Command& out);

// Case-insensitive ASCII comparison.
bool equalsNoCase(std::string_view a, std::string_view b);
std::string toLower(std::string_view s);

// Plain decimal, no sign, at most `max`. Empty optional when the text is anything else.
std::optional<std::uint64_t> parseDecimal(std::string_view s, std::uint64_t max);

} // namespace vspl::mci
