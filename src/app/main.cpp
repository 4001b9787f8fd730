// Vesprine MediaPlayer: one instance, the fonts of the skin, then the main window; on the
// desktop it also opens a file or folder it is given and answers the media controls.
#include "StartupWarmup.h"
#include "desktop/InstanceHandover.h"
#include "desktop/Mpris.h"
#include "player/frmMain.h"
#include "vspl/shell.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vspl"));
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
    vspl::StartupWarmup warmup(paths.appFolder);
    // Listening at once: a second start while this one loads waits in the queue.
    vspl::desktop::HandoverServer handover;
    handover.listen(socket);

    vspl::frmMain window(paths);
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
