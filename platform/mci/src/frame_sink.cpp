/*
 * Keeps a process-wide map from a window handle to the host's frame callback, its context and the
 * size it asked for. deliver looks up the entry and counts the call while holding the mutex, then
 * calls the sink after releasing it. add, when it replaces an entry, and remove then wait on the
 * condition variable until the old entry's count drops to zero. When they return, the old sink is
 * no longer running on another thread, so its context may be released. The extern "C" functions at
 * the end forward to the FrameSinks singleton.
 */
#include "frame_sink.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace vspl::mci {
namespace {

// Held by shared_ptr so that a delivery in progress keeps its entry alive after add or remove has
// taken it out of the map.
struct Entry {
    vsplmci_frame_sink sink = nullptr;
    void* context = nullptr;
    TargetSize size;
    int calls = 0;  // deliveries running now
    // The thread of the latest delivery. It lets a sink that unregisters or replaces itself from
    // inside its own callback return instead of waiting on itself.
    std::thread::id caller;
};

struct Registry {
    std::mutex mutex;
    std::condition_variable idle;
    std::map<std::intptr_t, std::shared_ptr<Entry>> entries;

    // Waits until no delivery to `entry` runs (unless the waiting thread is the one delivering).
    void waitIdle(std::unique_lock<std::mutex>& lock, const std::shared_ptr<Entry>& entry)
    {
        // wait releases the mutex while blocked, so deliveries can take it to lower the count, and
        // it rechecks the predicate after each notify_all from deliver.
        idle.wait(lock, [&] { return entry->calls == 0 || entry->caller == std::this_thread::get_id(); });
    }
};

Registry& registry()
{
    static Registry* const r = new Registry;  // never destroyed: worker threads may outlive statics
    return *r;
}

} // namespace

FrameSinks& FrameSinks::instance()
{
    static FrameSinks sinks;
    return sinks;
}

int FrameSinks::add(std::intptr_t handle, vsplmci_frame_sink sink, void* context, int width, int height)
{
    if (handle == 0)
        return VSPLMCI_ERR_NO_WINDOW;
    if (!sink)
        return VSPLMCI_ERR_NULL_PARAMETER_BLOCK;
    auto entry = std::make_shared<Entry>();
    entry->sink = sink;
    entry->context = context;
    // Negative sizes are stored as 0, which means not known; for example (-1, 480) becomes (0,
    // 480).
    entry->size = {width > 0 ? width : 0, height > 0 ? height : 0};
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    auto it = r.entries.find(handle);
    if (it != r.entries.end()) {
        std::shared_ptr<Entry> old = it->second;
        // The new entry is already in the map before the wait, so a delivery that starts meanwhile
        // reaches the new sink while the old one drains.
        it->second = entry;
        r.waitIdle(lock, old);
    } else {
        r.entries.emplace(handle, entry);
    }
    return 0;
}

int FrameSinks::setSize(std::intptr_t handle, int width, int height)
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(handle);
    if (it == r.entries.end())
        return VSPLMCI_ERR_NO_WINDOW;
    it->second->size = {width > 0 ? width : 0, height > 0 ? height : 0};
    return 0;
}

int FrameSinks::remove(std::intptr_t handle)
{
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    auto it = r.entries.find(handle);
    if (it == r.entries.end())
        return VSPLMCI_ERR_NO_WINDOW;
    std::shared_ptr<Entry> old = it->second;
    r.entries.erase(it);
    // Once the entry is erased, no new delivery can find it; the wait lets running ones finish
    // before the caller frees the context.
    r.waitIdle(lock, old);
    return 0;
}

bool FrameSinks::lookup(std::intptr_t handle, TargetSize* size) const
{
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.entries.find(handle);
    if (it == r.entries.end())
        return false;
    if (size)
        *size = it->second->size;
    return true;
}

bool FrameSinks::deliver(std::intptr_t handle, const std::uint8_t* rgb32, int width, int height,
                         int stride, std::int64_t ptsMs)
{
    Registry& r = registry();
    std::shared_ptr<Entry> entry;
    {
        std::lock_guard lock(r.mutex);
        auto it = r.entries.find(handle);
        if (it == r.entries.end())
            return false;
        entry = it->second;
        // Counted under the mutex, so an add or remove that takes the mutex afterwards sees this
        // call and waits for it.
        ++entry->calls;
        entry->caller = std::this_thread::get_id();
    }
    // Called without the mutex, so the sink can call add, setSize, remove or lookup without
    // deadlocking.
    entry->sink(entry->context, rgb32, width, height, stride, ptsMs);
    {
        std::lock_guard lock(r.mutex);
        --entry->calls;
    }
    // Notified after the mutex is released; each waiter rechecks the count of its own entry.
    r.idle.notify_all();
    return true;
}

} // namespace vspl::mci

extern "C" {

VSPLMCI_API int vsplmci_registerFrameSink(intptr_t handle, vsplmci_frame_sink sink, void* context,
                                          int targetWidth, int targetHeight)
{
    return vspl::mci::FrameSinks::instance().add(handle, sink, context, targetWidth, targetHeight);
}

VSPLMCI_API int vsplmci_setFrameSinkSize(intptr_t handle, int targetWidth, int targetHeight)
{
    return vspl::mci::FrameSinks::instance().setSize(handle, targetWidth, targetHeight);
}

VSPLMCI_API int vsplmci_unregisterFrameSink(intptr_t handle)
{
    return vspl::mci::FrameSinks::instance().remove(handle);
}

} // extern "C"
