#include "StartupWarmup.h"

#include "engines/Vbmp3.h"

#include <QFontDatabase>
#include <QStringList>

#include <system_error>

namespace vspl {

StartupWarmup::StartupWarmup(const QString& appFolder)
{
    try {
        thread_ = std::thread([appFolder] {
            // The library Load() will open. The reference taken here is kept: the player never
            // unloads its engine.
            Vbmp3::openLibrary(appFolder);
            // The font database is filled once per process, under its own lock.
            QFontDatabase::families();
        });
    } catch (const std::system_error&) {
        // No thread to be had: everything is done in its place, as without this.
    }
}

void StartupWarmup::finish()
{
    if (thread_.joinable())
        thread_.join();
}

} // namespace vspl
