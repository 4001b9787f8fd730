#include "media_file.h"

#include "vsplmci.h"
#include "vspl/read_at.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vspl::mci {

int openMediaFile(const std::string& path, std::int64_t& size, int& error)
{
    // Looked at first, so that a device under a media name is not even opened (opening some
    // devices does something); then opened and looked at again, since the name may have been
    // given to something else in between. O_NONBLOCK keeps a FIFO's open from waiting for a
    // writer; it changes nothing for a regular file.
    struct stat before {};
    if (path.empty() || ::stat(path.c_str(), &before) != 0) {
        error = VSPLMCI_ERR_FILE_NOT_FOUND;
        return -1;
    }
    if (!S_ISREG(before.st_mode)) {
        error = VSPLMCI_ERR_INVALID_FILE;
        return -1;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno == ENOENT || errno == ENOTDIR ? VSPLMCI_ERR_FILE_NOT_FOUND : VSPLMCI_ERR_INVALID_FILE;
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = VSPLMCI_ERR_INVALID_FILE;
        return -1;
    }
    size = static_cast<std::int64_t>(st.st_size);
    error = 0;
    return fd;
}

bool readWholeFile(int fd, std::size_t limit, std::vector<std::uint8_t>& bytes)
{
    bytes.clear();
    std::uint8_t chunk[65536];
    for (;;) {
        const std::int64_t n = ReadAt(fd, static_cast<std::int64_t>(bytes.size()), chunk, sizeof chunk);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        if (bytes.size() + static_cast<std::size_t>(n) > limit)
            return false;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
}

} // namespace vspl::mci
