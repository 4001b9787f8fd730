// Vesprine MediaPlayer: one instance, the fonts of the skin, then the main window; on the
// desktop it also opens a file or folder it is given and answers the media controls.
#include "Signals.h"
#include "StartupWarmup.h"
#include "desktop/InstanceHandover.h"
#include "desktop/Mpris.h"
#include "player/frmMain.h"
#include "vspl/profile.h"
#include "vspl/shell.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>

int main(int argc, char** argv)
{
    vspl::shell::PreferX11Platform();
    QApplication app(argc, argv);
    vspl::shell::ForgetPlatformChoice();
    QApplication::setApplicationName(QStringLiteral("vspl"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vesprine MediaPlayer"));
    QApplication::setDesktopFileName(QStringLiteral("vspl"));

    // A file or folder to open, from a file manager or the command line.
    const QString path = vspl::desktop::PathFromArguments(QApplication::arguments().mid(1),
                                                          QDir::currentPath());

    // A second start ends at once: nothing shown, nothing saved. It hands the path it was given
    // to the running player, which opens it.
    vspl::shell::SingleInstance instance(QStringLiteral("vspl"));
    const QString socket = vspl::desktop::HandoverSocketPath(instance.lockPath());
    if (!instance.acquire()) {
        if (!path.isEmpty())
            vspl::desktop::HandOver(socket, path);
        return 0;
    }
    // The substitutions are in place before the font database is filled beside the window.
    vspl::shell::InstallFontSubstitutions();
    const vspl::AppPaths paths = vspl::DefaultAppPaths();
    vspl::profile::RemoveLeftoverTemporaries(paths.settingsFile.toStdString()); // left by a killed write
    vspl::StartupWarmup warmup(paths.appFolder);
    // Listening at once: a second start while this one loads waits in the queue.
    vspl::desktop::HandoverServer handover;
    handover.listen(socket);

    vspl::frmMain window(paths);
    // kill, Ctrl+C and the end of a session close the player as its close image does.
    vspl::ShutdownSignals shutdownSignals([&window](int) { window.close(); QCoreApplication::quit(); });
    if (!window.Load())
        return 1;
    warmup.finish();
    window.show();
    window.activateWindow();
    if (!path.isEmpty())
        vspl::desktop::OpenFromDesktop(window, path);
    handover.setHandler([&window](const QString& p) { vspl::desktop::OpenFromDesktop(window, p); });

    // The desktop's media controls; without a session bus there are none and nothing changes.
    vspl::desktop::MprisService mpris(window);
    mpris.registerOn(QDBusConnection::sessionBus());

    const int result = QApplication::exec();
    handover.setHandler({});
    return result;
}
