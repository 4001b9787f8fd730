// Vesprine MediaPlayer: one instance, the fonts of the skin, then the main window; on the
// desktop it also opens a file or folder it is given and answers the media controls.
#include "CommandLine.h"
#include "Signals.h"
#include "StartupWarmup.h"
#include "desktop/InstanceHandover.h"
#include "desktop/Mpris.h"
#include "player/MainPlayerControl.h"
#include "player/frmMain.h"
#include "vspl/profile.h"
#include "vspl/shell.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>

#include <malloc.h>

int main(int argc, char** argv)
{
    // Blocks of 128 KiB and more are mapped on their own and given back when freed, and free
    // memory at the heap's top is given back from 128 KiB. Left to itself the allocator raises
    // both limits to the largest block freed so far: after the start-up's few large temporaries
    // (the window icon's copies, the MP3 length walk's 1 MiB pieces) the heap kept about half a
    // MiB it no longer used for the whole session. Nothing this large is made while playing.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    // One heap for every thread. A thread's first allocation otherwise opens an arena of its own
    // that stays for the process's life: the start-up thread's (the font configuration, half a
    // MiB, in an arena apart from the space the main thread frees), and the engine's, audio's,
    // the X and D-Bus threads' small ones. Only start-up and the music list's readers allocate
    // much on two threads at once; sharing the heap costs them no measurable time.
    mallopt(M_ARENA_MAX, 1);

    // --help, --version and mistakes answer on the terminal: no window, no instance check.
    // Arguments are file names: their bytes are kept, UTF-8 or not.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << vspl::FileNameFromBytes(argv[i]);
    std::error_code cwdError;
    const std::string cwd = std::filesystem::current_path(cwdError).native();
    const vspl::CommandLine commandLine = vspl::ParseCommandLine(arguments, vspl::FileNameFromBytes(cwd));
    if (const int status = vspl::ReportCommandLine(commandLine); status >= 0)
        return status;

    vspl::shell::PreferX11Platform();
    QApplication app(argc, argv);
    vspl::shell::ForgetPlatformChoice();
    QApplication::setApplicationName(QStringLiteral("vspl"));
    QApplication::setDesktopFileName(QStringLiteral("vspl"));

    // A file or folder to open, from a file manager or the command line.
    const QString path = commandLine.path;

    // A second start ends at once: nothing shown, nothing saved. It hands the path it was given
    // to the running player, which opens it (a bare start: which comes to the front).
    vspl::shell::SingleInstance instance(QStringLiteral("vspl"));
    const QString socket = vspl::desktop::HandoverSocketPath(instance.lockPath());
    if (!instance.acquire()) {
        vspl::desktop::HandOver(socket, path);
        return 0;
    }
    // The substitutions are in place before the font database is filled beside the window.
    vspl::shell::InstallFontSubstitutions();
    const vspl::AppPaths paths = vspl::DefaultAppPaths();
    vspl::profile::RemoveLeftoverTemporaries(paths.settingsFile.toStdString()); // left by a killed write
    vspl::StartupWarmup warmup(paths.appFolder, paths.settingsFile);
    // Listening at once: a second start while this one loads waits in the queue.
    vspl::desktop::HandoverServer handover;
    handover.listen(socket);

    vspl::frmMain window(paths);
    // kill, Ctrl+C and the end of a session close the player as its close image does.
    vspl::ShutdownSignals shutdownSignals([&window](int) { window.close(); QCoreApplication::quit(); });
    // The window is shown before the music list and the saved entry are loaded (a folder's
    // tags; for MIDI, WAVE and AVI the media service and the SoundFont), which follow its first
    // picture.
    window.DeferSavedEntry(true);
    if (!window.Load())
        return 1;
    warmup.finish();
    window.show();
    window.activateWindow();
    // The desktop's media controls, with the saved volume set before anything plays; without a
    // session bus there are none and nothing else changes.
    // The desktop reaches the player through its control only (a child of the window).
    auto* control = new vspl::MainPlayerControl(window);
    vspl::desktop::MprisService mpris(*control);
    // Then what was asked for on the command line or by a second start, and the media controls,
    // each on top of the saved entry.
    vspl::AfterFirstPaint(window, [&window, control, &mpris, &handover, &warmup, path] {
        warmup.finishAll();
        window.LoadSavedEntry();
        if (!path.isEmpty())
            vspl::desktop::OpenFromDesktop(*control, path);
        handover.setHandler([control](const QString& p) { vspl::desktop::ReceiveFromSecondStart(*control, p); });
        mpris.registerOn(QDBusConnection::sessionBus());
    });

    const int result = QApplication::exec();
    handover.setHandler({});
    return result;
}
