/*
 * Turns the program's arguments into one CommandLine value, then prints what the informational and
 * failing cases need. ParseCommandLine reads the arguments in order and stops at the first -h, -V
 * or unknown option. It accepts at most one path, resolves it by the hand-over's rule and checks
 * it on disk. ReportCommandLine then prints help, version or the error and gives the exit status,
 * or -1 so that start-up goes on.
 */
#include "CommandLine.h"

#include "desktop/InstanceHandover.h"
#include "text/TextHelpers.h"

#include <cstdio>

#ifndef VSPL_VERSION
#define VSPL_VERSION "0"
#endif

namespace vspl {

namespace {

// The extensions the file list shows (its pattern "*.mid;*.wav;*.avi;*.mp3;*.mp2;*.mp1").
bool Playable(const QString& name)
{
    // Whatever IsMpegExtension accepts passes here too, beside the three kinds the media service
    // plays.
    const QString ext = ExtensionOf(name);
    return IsMpegExtension(ext) || ext == QLatin1String("mid") || ext == QLatin1String("wav") ||
           ext == QLatin1String("avi");
}

// Usage is added only for mistakes in the options themselves (an unknown option, two paths), never
// for a path that fails its checks.
CommandLine Error(const QString& message, bool usage = false)
{
    CommandLine line;
    line.action = CommandLine::Action::Error;
    line.error = message;
    line.showUsage = usage;
    return line;
}

} // namespace

QString UsageText()
{
    return QStringLiteral(
        "Usage: vspl [OPTION]... [FILE-OR-FOLDER]\n"
        "Vesprine MediaPlayer: plays the MP3, MP2, MP1, MIDI, WAVE and AVI files of a folder.\n"
        "\n"
        "With a file, opens its folder and plays the file; with a folder, plays its first file.\n"
        "A player already running is given the file or folder (a bare start brings its window to\n"
        "the front) and this start ends.\n"
        "\n"
        "  -h, --help       show this help and exit\n"
        "  -V, --version    show the version and exit\n"
        "  --               end of options: what follows is a file or folder\n"
        "\n"
        "See vspl(1).\n");
}

QString VersionText() { return QStringLiteral("Vesprine MediaPlayer " VSPL_VERSION "\n"); }

CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentFolder)
{
    CommandLine line;
    // After the first "--" every argument is a path, even one starting with '-'.
    bool options = true;
    // Null until a path is seen, so an empty argument still counts as given and is reported below
    // instead of being taken as a bare start.
    QString given;
    for (const QString& arg : arguments) {
        if (options && arg == QLatin1String("--")) {
            options = false;
            continue;
        }
        // A lone "-" is not an option and falls through as a path.
        if (options && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            // Answered at once: with "-h --bogus", help is printed and the unknown option is never
            // looked at.
            if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
                line.action = CommandLine::Action::Help;
                return line;
            }
            if (arg == QLatin1String("-V") || arg == QLatin1String("--version")) {
                line.action = CommandLine::Action::Version;
                return line;
            }
            return Error(QStringLiteral("unknown option '%1'").arg(arg), true);
        }
        // With "a.mp3 b.mp3", both names are shown in the error, along with the usage.
        if (!given.isNull())
            return Error(QStringLiteral("one file or folder at a time ('%1' and '%2')").arg(given, arg), true);
        given = arg;
    }
    if (given.isNull())
        return line;
    if (given.isEmpty())
        return Error(QStringLiteral("an empty file name"));

    // Taken as the hand-over takes it: relative to the current folder, a file: URL as its path.
    const QString path = desktop::PathFromArguments({QStringLiteral("--"), given}, currentFolder);
    if (path.isEmpty())
        return Error(QStringLiteral("%1: only local files can be opened").arg(given));
    const PathKind kind = KindOf(path);
    if (kind == PathKind::Missing)
        return Error(QStringLiteral("%1: no such file or folder").arg(given));
    // Only files have their extension checked; a folder of any name passes.
    if (kind == PathKind::File && !Playable(FileNameOf(path)))
        return Error(QStringLiteral("%1: not a file the player plays (mp3, mp2, mp1, mid, wav, avi)").arg(given));
    if (kind == PathKind::Other)
        return Error(QStringLiteral("%1: not a file or folder").arg(given));
    line.path = path;
    return line;
}

int ReportCommandLine(const CommandLine& line)
{
    // Help and version go to stdout with status 0, and errors go to stderr behind the program's
    // name with status 2.
    switch (line.action) {
    case CommandLine::Action::Run:
        return -1;
    case CommandLine::Action::Help:
        std::fputs(UsageText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Version:
        std::fputs(VersionText().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Error:
        break;
    }
    std::fprintf(stderr, "vspl: %s\n", line.error.toLocal8Bit().constData());
    if (line.showUsage)
        std::fputs(UsageText().toLocal8Bit().constData(), stderr);
    return 2;
}

} // namespace vspl
