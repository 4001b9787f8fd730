#include "backend.h"

#include <algorithm>

namespace vspl::audio {

ClockBackend::ClockBackend(Mixer& mixer) : mixer_(mixer), start_(Clock::now()) {}

void ClockBackend::resume()
{
    start_ = Clock::now();
    mixed_ = 0;
}

void ClockBackend::service()
{
    const int rate = mixer_.deviceFormat().sampleRate;
    const auto channels = static_cast<std::size_t>(mixer_.deviceFormat().channels);
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_).count();
    std::int64_t due = elapsed * rate / 1000000 - mixed_;
    // After a stall of more than half a second (a suspended process), go on from now rather than
    // rush through what was missed.
    const std::int64_t limit = rate / 2;
    if (due > limit) {
        mixed_ += due - limit;
        due = limit;
    }
    constexpr std::int64_t kChunk = 4096;
    while (due > 0) {
        const auto n = static_cast<std::size_t>(std::min(due, kChunk));
        block_.resize(n * channels);
        mixer_.mix(block_.data(), n);
        mixed_ += static_cast<std::int64_t>(n);
        due -= static_cast<std::int64_t>(n);
    }
}

} // namespace vspl::audio
