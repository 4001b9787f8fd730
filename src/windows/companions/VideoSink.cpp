/*
 * Keeps the frame-sink functions in use: the first FrameSinks() call looks them up in the service
 * library unless SetFrameSinkService put a set in first, and later calls return the stored set.
 */
#include "VideoSink.h"

#include "engines/Mci.h"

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

FrameSinkService LoadService()
{
    FrameSinkService s;
    void* h = MciServiceLibrary();
    // Without the library an empty set is stored and returned, and the lookup is not tried again.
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
    if (!s)
        s = LoadService();
    return *s;
}

// Replaces the stored set, even one already looked up.
void SetFrameSinkService(FrameSinkService service) { Current() = std::move(service); }

} // namespace vspl
