// The command line: `vspl [FILE-OR-FOLDER]`, --help and --version. Read before anything else
// is set up, so the informational options and mistakes answer on the terminal without a window,
// without the instance check, and without touching a running player.
#pragma once

#include <QString>
#include <QStringList>

namespace vspl {

struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    // Run: the file or folder to open, absolute and clean; empty for a bare start.
    QString path;
    // Error: what was wrong, one line (without the program's name).
    QString error;
    // Error: the usage goes with the message (a mistake in the options themselves).
    bool showUsage = false;
};

// `arguments` are those after the program's name; relative paths are taken from
// `currentFolder`. A file must exist and have an extension the player plays; a folder must exist.
CommandLine ParseCommandLine(const QStringList& arguments, const QString& currentFolder);

QString UsageText();
QString VersionText();

// For Help, Version and Error: prints what belongs on stdout or stderr and gives the exit status
// (0, or 2 for a mistake). -1 for Run: the program goes on.
int ReportCommandLine(const CommandLine& line);

} // namespace vspl
