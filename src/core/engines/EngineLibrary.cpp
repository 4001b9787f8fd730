/*
 * A candidate that does not exist is skipped without a dlopen, and one that exists but fails to
 * load falls through to the next. The last try passes the bare name, so the dynamic loader's own
 * search decides.
 */
#include "EngineLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace vspl {

void* OpenEngineLibrary(const QString& appFolder, const QString& fileName)
{
    const QString candidates[] = {
        appFolder + fileName,
        QDir::cleanPath(appFolder + QStringLiteral("../lib/vspl/") + fileName),
    };
    for (const QString& path : candidates) {
        if (!QFileInfo::exists(path))
            continue;
        if (void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL))
            return handle;
    }
    return dlopen(QFile::encodeName(fileName).constData(), RTLD_NOW | RTLD_LOCAL);
}

} // namespace vspl
