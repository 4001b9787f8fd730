// The player's set-up shared by the benchmark programs that run a main window.
#pragma once

#include "state/ProgramState.h"
#include "vspl/shell.h"

#include <QString>
#include <cstdio>

namespace vspl::bench {

// The player's files for a benchmark run: the engine folder and the settings file from the command
// line. Messages go to stderr instead of a modal box that would stop the run.
inline AppPaths PlayerPaths(const char* engineFolder, const char* settingsFile)
{
    shell::SetMessageHandler([](shell::MessageIcon, const QString& title, const QString& text) {
        std::fprintf(stderr, "message: %s: %s\n", qPrintable(title), qPrintable(text));
    });
    AppPaths paths;
    paths.appFolder = QString::fromLocal8Bit(engineFolder);
    if (!paths.appFolder.endsWith(QLatin1Char('/')))
        paths.appFolder += QLatin1Char('/');
    paths.settingsFile = QString::fromLocal8Bit(settingsFile);
    return paths;
}

} // namespace vspl::bench
