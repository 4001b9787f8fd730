// Reading a file by position, for the engines that read their media through their own
// descriptors (several readers may then share one open file). Kept here, in the one library both
// engines link.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace vspl {

// Reads `size` bytes at `offset`, fewer only at the end of the file; an interrupted read is
// taken up again. Returns the bytes read, or -1 (errno set) when an error came before any byte.
inline std::int64_t ReadAt(int fd, std::int64_t offset, void* buffer, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && done == 0)
            return -1;
        break;
    }
    return static_cast<std::int64_t>(done);
}

} // namespace vspl
