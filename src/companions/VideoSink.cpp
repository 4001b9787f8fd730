/*
 * Finds the media service's frame-sink entry points and keeps them in one process-wide slot.
 * FrameSinks fills the slot on first use by resolving three symbols in libvsplmci.so.
 * SetFrameSinkService replaces the slot; when it comes first, the library is never loaded here.
 */
#include "VideoSink.h"

#include <QCoreApplication>
#include <QFile>
#include <dlfcn.h>
#include <optional>

namespace vspl {

namespace {

std::optional<FrameSinkService>& Current()
{
    static std::optional<FrameSinkService> service;
    return service;
}

void* OpenService()
{
    // The service is normally loaded already (by the media-control commands); otherwise the one
    // beside the program, then the one on the library path.
    if (void* h = dlopen("libvsplmci.so", RTLD_NOW | RTLD_NOLOAD))
        return h;
    const QByteArray local = QFile::encodeName(QCoreApplication::applicationDirPath() + QStringLiteral("/libvsplmci.so"));
    if (void* h = dlopen(local.constData(), RTLD_NOW | RTLD_LOCAL))
        return h;
    return dlopen("libvsplmci.so", RTLD_NOW | RTLD_LOCAL);
}

FrameSinkService LoadService()
{
    FrameSinkService s;
    void* h = OpenService();
    // Without the library, the service keeps its default entries; a symbol that is not found
    // leaves only its own entry at the default.
    if (!h)
        return s;
    using Register = int (*)(std::intptr_t, FrameSinkFn, void*, int, int);
    using SetSize = int (*)(std::intptr_t, int, int);
    using Unregister = int (*)(std::intptr_t);
    if (auto f = reinterpret_cast<Register>(dlsym(h, "vsplmci_registerFrameSink")))
        s.registerSink = f;
    if (auto f = reinterpret_cast<SetSize>(dlsym(h, "vsplmci_setFrameSinkSize")))
        s.setSize = f;
    if (auto f = reinterpret_cast<Unregister>(dlsym(h, "vsplmci_unregisterFrameSink")))
        s.unregisterSink = f;
    return s;
}

} // namespace

const FrameSinkService& FrameSinks()
{
    auto& s = Current();
    // The slot is filled once and kept even when nothing was found, so a failed load is not tried
    // again.
    if (!s)
        s = LoadService();
    return *s;
}

void SetFrameSinkService(FrameSinkService service) { Current() = std::move(service); }

} // namespace vspl
