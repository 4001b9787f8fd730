// The window handles the host registered, each with the sink that shows frames there.
#pragma once

#include "vsplmci.h"

#include <cstdint>

namespace vspl::mci {

struct TargetSize {
    int width = 0;   // 0: not known
    int height = 0;
};

class FrameSinks {
public:
    static FrameSinks& instance();

    int add(std::intptr_t handle, vsplmci_frame_sink sink, void* context, int width, int height);
    int setSize(std::intptr_t handle, int width, int height);
    int remove(std::intptr_t handle);

    // Whether a sink is registered under `handle`, and the size it asked for.
    bool lookup(std::intptr_t handle, TargetSize* size) const;
    // Calls the sink registered under `handle`, if any. Returns whether one was called.
    bool deliver(std::intptr_t handle, const std::uint8_t* rgb32, int width, int height, int stride,
                 std::int64_t ptsMs);
};

} // namespace vspl::mci
