/*
 * Provides the single program-wide ProgramState, created on first use, and works out the default
 * application folder and settings file.
 */
#include "ProgramState.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <unistd.h>

namespace vspl {

ProgramState& Program()
{
    static ProgramState state;
    return state;
}

AppPaths DefaultAppPaths()
{
    AppPaths paths;
    paths.appFolder = QCoreApplication::applicationDirPath();
    // The folder ends in a slash so that file names can be appended to it directly.
    if (!paths.appFolder.endsWith(QLatin1Char('/')))
        paths.appFolder += QLatin1Char('/');
    const QByteArray folder = QFile::encodeName(paths.appFolder);
    // The settings file sits beside the program when its folder is writable; otherwise it goes
    // into a vspl folder under the user's config location, created if needed, e.g.
    // ~/.config/vspl/vspl.ini.
    if (access(folder.constData(), W_OK) == 0) {
        paths.settingsFile = paths.appFolder + QStringLiteral("vspl.ini");
    } else {
        const QString config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
            QStringLiteral("/vspl");
        QDir().mkpath(config);
        paths.settingsFile = config + QStringLiteral("/vspl.ini");
    }
    return paths;
}

} // namespace vspl
