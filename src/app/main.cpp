// Vesprine MediaPlayer: one instance, the fonts of the skin, then the main window.
#include "player/frmMain.h"
#include "vspl/shell.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vspl"));
    QApplication::setApplicationDisplayName(QStringLiteral("Vesprine MediaPlayer"));

    // A second start ends at once: nothing shown, nothing saved.
    vspl::shell::SingleInstance instance(QStringLiteral("vspl"));
    if (!instance.acquire())
        return 0;

    vspl::shell::InstallFontSubstitutions();
    vspl::frmMain window(vspl::DefaultAppPaths());
    if (!window.Load())
        return 1;
    window.show();
    window.activateWindow();
    return QApplication::exec();
}
