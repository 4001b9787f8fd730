// The command parser: verbs and words, and open paths taken whole from their quotes.
#include "command.h"
#include "vsplmci.h"

#include <gtest/gtest.h>

using vspl::mci::Command;
using vspl::mci::parseCommand;

namespace {

// One open command and what the parser must make of it: the path and, in the device field, the
// name given after the alias keyword.
struct OpenCase {
    const char* text;
    const char* path;
    const char* alias;
};

// Quotes inside the path are kept: in the third case the words alias Evil sit between the first
// and last quote, so they stay in the path and the device is still MediaFile.
TEST(CommandParser, OpenTakesEverythingBetweenTheFirstAndLastQuoteAsThePath)
{
    const OpenCase cases[] = {
        {"open \"/m/a.wav\" Alias MediaFile", "/m/a.wav", "MediaFile"},
        {"OPEN \"/m/a b.wav\" ALIAS MediaFile", "/m/a b.wav", "MediaFile"},
        {"open \"/m/x\" alias Evil \"y.wav\" Alias MediaFile", "/m/x\" alias Evil \"y.wav", "MediaFile"},
        {"open \"/m/q\"\".wav\" Alias MediaFile", "/m/q\"\".wav", "MediaFile"},
        {"open \"/m/l\nclose MediaFile.wav\" Alias MediaFile", "/m/l\nclose MediaFile.wav", "MediaFile"},
        {"open \"/m/\xe6\x97\xa5\xe6\x9c\xac.mid\" Alias MediaFile", "/m/\xe6\x97\xa5\xe6\x9c\xac.mid", "MediaFile"},
        {"open \"/m/ends\"\" Alias MediaFile", "/m/ends\"", "MediaFile"},
        {"open /m/plain.wav alias x", "/m/plain.wav", "x"},
        {"  open\t\"/m/a.wav\"  type waveaudio  alias  MediaFile  wait", "/m/a.wav", "MediaFile"},
    };
    for (const OpenCase& c : cases) {
        // Labels any failure below with the command text that caused it.
        SCOPED_TRACE(c.text);
        Command cmd;
        // A failing ASSERT ends the whole test, so the cases after it are not run.
        ASSERT_EQ(parseCommand(c.text, cmd), 0);
        // The verb is compared in lower case, so OPEN parses as open.
        EXPECT_EQ(cmd.verb, "open");
        EXPECT_EQ(cmd.path, c.path);
        EXPECT_EQ(cmd.device, c.alias);
    }
}

TEST(CommandParser, MalformedCommandsAreRefused)
{
    // Each text is paired with the exact error code expected; empty quotes count as a missing
    // path, not as an empty one.
    const std::pair<const char*, int> cases[] = {
        {"", VSPLMCI_ERR_MISSING_COMMAND_STRING},
        {"   ", VSPLMCI_ERR_MISSING_COMMAND_STRING},
        {"open", VSPLMCI_ERR_MISSING_PARAMETER},
        {"open \"/m/a.wav Alias MediaFile", VSPLMCI_ERR_NO_CLOSING_QUOTE},
        {"open \"\" Alias MediaFile", VSPLMCI_ERR_MISSING_PARAMETER},
        {"open \"/m/a.wav\"x Alias MediaFile", VSPLMCI_ERR_EXTRA_CHARACTERS},
        {"open \"/m/a.wav\" Alias", VSPLMCI_ERR_MISSING_STRING_ARGUMENT},
        {"open \"/m/a.wav\" Alias MediaFile bogus", VSPLMCI_ERR_UNRECOGNIZED_KEYWORD},
        {"play", VSPLMCI_ERR_MISSING_PARAMETER},
        {"status \"MediaFile", VSPLMCI_ERR_NO_CLOSING_QUOTE},
    };
    for (const auto& [text, error] : cases) {
        SCOPED_TRACE(text);
        Command cmd;
        EXPECT_EQ(parseCommand(text, cmd), error);
    }
}

TEST(CommandParser, OtherCommandsSplitIntoDeviceAndWords)
{
    // One Command is reused, so the second parse must replace the args left by the first: three
    // words, not four.
    Command cmd;
    ASSERT_EQ(parseCommand("Status MediaFile Position", cmd), 0);
    EXPECT_EQ(cmd.verb, "status");
    EXPECT_EQ(cmd.device, "MediaFile");
    ASSERT_EQ(cmd.args.size(), 1u);
    EXPECT_EQ(cmd.args[0], "Position");
    ASSERT_EQ(parseCommand("set MediaFile time format milliseconds", cmd), 0);
    EXPECT_EQ(cmd.args, (std::vector<std::string>{"time", "format", "milliseconds"}));
}

// The bound is inclusive: 4294967295 passes with that bound and one more fails; signs, exponents
// and empty text are refused.
TEST(CommandParser, DecimalNumbersArePlainAndBounded)
{
    using vspl::mci::parseDecimal;
    EXPECT_EQ(parseDecimal("0", 100), 0u);
    EXPECT_EQ(parseDecimal("4294967295", 0xFFFFFFFFu), 0xFFFFFFFFu);
    EXPECT_FALSE(parseDecimal("4294967296", 0xFFFFFFFFu));
    EXPECT_FALSE(parseDecimal("99999999999999999999999", UINT64_MAX));
    EXPECT_FALSE(parseDecimal("-1", 100));
    EXPECT_FALSE(parseDecimal("+1", 100));
    EXPECT_FALSE(parseDecimal("1e3", 10000));
    EXPECT_FALSE(parseDecimal("", 100));
}

} // namespace
