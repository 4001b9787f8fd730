/*
 * Keeps one process-wide MCI send function, loaded from mciSendString in libvsplmci.so or set by
 * SetMciService; MciCommand sends command text through it into the caller's answer buffer, and
 * does nothing while none is set.
 */
#include "Mci.h"

#include "EngineLibrary.h"
#include "player/common/vsmCommon.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace vspl {

namespace {
MciSendFn& Service()
{
    static MciSendFn fn;
    return fn;
}
} // namespace

QString MciBuffer::text() const { return TrimAtNul(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

bool LoadMciService(const QString& appFolder)
{
    void* handle = OpenEngineLibrary(appFolder, QStringLiteral("libvsplmci.so"));
    if (!handle)
        return false;
    using Raw = int (*)(const char*, char*, unsigned, void*);
    auto raw = reinterpret_cast<Raw>(dlsym(handle, "mciSendString"));
    if (!raw)
        return false;
    Service() = raw;
    return true;
}

void SetMciService(MciSendFn fn) { Service() = std::move(fn); }

void MciCommand(const QString& command, MciBuffer& answer)
{
    // The buffer is grown to 255 bytes before the service check, so the answer always has the size
    // that the call below is told it may fill.
    if (answer.bytes.size() < 255)
        answer.bytes.resize(255, '\0');
    if (!Service())
        return;
    Service()(command.toUtf8().constData(), answer.bytes.data(), 255, nullptr);
}

} // namespace vspl
