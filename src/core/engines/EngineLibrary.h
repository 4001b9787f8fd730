// Opening an engine library the player loads by name.
#pragma once

#include <QString>

namespace vspl {

// dlopen()s the library `fileName` (e.g. "libvbmp3.so"): first from the program's folder
// `appFolder` (a build tree, a portable copy), then from the installed layout's private library
// folder (<appFolder>/../lib/vspl/), then by name from the system's library path. Null when none
// loads.
void* OpenEngineLibrary(const QString& appFolder, const QString& fileName);

} // namespace vspl
