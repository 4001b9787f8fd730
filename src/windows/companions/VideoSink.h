// The frame-sink registry of the media-control service (libvsplmci.so): the video device hands
// each decoded frame to the sink registered under the window handle it was given with
// "window <alias> handle <N>". The functions are looked up by name in the service, as MciCommand
// looks up mciSendString; tests put their own in.
#pragma once

#include <cstdint>
#include <functional>

namespace vspl {

// One frame: width x height pixels of 0xffRRGGBB, rows `stride` bytes apart, valid only during
// the call, which comes on a worker thread of the service.
using FrameSinkFn = void (*)(void* context, const std::uint8_t* rgb32, int width, int height,
                             int stride, std::int64_t ptsMs);

struct FrameSinkService {
    std::function<int(std::intptr_t, FrameSinkFn, void*, int, int)> registerSink;
    std::function<int(std::intptr_t, int, int)> setSize;
    std::function<int(std::intptr_t)> unregisterSink;
};

// The service in use: the one set by SetFrameSinkService, else the library's own functions
// (looked up once; missing ones stay empty).
const FrameSinkService& FrameSinks();
void SetFrameSinkService(FrameSinkService service);

} // namespace vspl
