#include "FileHead.h"

#include "text/FileNames.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace vspl {

FileHead ReadFileHead(const QString& path, qint64 limit)
{
    FileHead result;
    const QByteArray name = FileNameBytes(path);
    // Non-blocking so that a pipe without a writer ends the reading instead of hanging it; plain
    // files are not affected by the flag.
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    result.opened = true;
    char chunk[65536];
    while (result.bytes.size() < limit) {
        const qint64 want = std::min<qint64>(static_cast<qint64>(sizeof chunk), limit - result.bytes.size());
        const ssize_t n = ::read(fd, chunk, static_cast<std::size_t>(want));
        if (n > 0) {
            result.bytes.append(chunk, static_cast<qsizetype>(n));
            continue;
        }
        if (n == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            result.error = errno;
        break;
    }
    ::close(fd);
    return result;
}

} // namespace vspl
