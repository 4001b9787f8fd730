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
    if (!paths.appFolder.endsWith(QLatin1Char('/')))
        paths.appFolder += QLatin1Char('/');
    // Beside the executable in a build tree or a portable copy (the engine library beside it)
    // that may be written; an installed copy (bin/ with lib/vspl/) keeps it in the user's
    // configuration folder, even for a user who could write to bin/.
    const QByteArray folder = QFile::encodeName(paths.appFolder);
    const bool portable = QFileInfo::exists(paths.appFolder + QStringLiteral("libvbmp3.so"));
    if (portable && access(folder.constData(), W_OK) == 0) {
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
