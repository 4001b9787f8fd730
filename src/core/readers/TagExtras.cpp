#include "TagExtras.h"

#include "engines/Vbmp3.h"
#include "text/FileNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vspl::desktop {

namespace {

// The kind of picture its own first bytes show; empty for none of those the cache keeps.
QString PictureSuffix(const QByteArray& data)
{
    if (data.startsWith("\xff\xd8\xff"))
        return QStringLiteral("jpg");
    if (data.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("png");
    if (data.startsWith("GIF87a") || data.startsWith("GIF89a"))
        return QStringLiteral("gif");
    if (data.startsWith("RIFF") && data.mid(8, 4) == "WEBP")
        return QStringLiteral("webp");
    if (data.startsWith("BM"))
        return QStringLiteral("bmp");
    return {};
}

} // namespace

TagExtras ReadTagExtras(const QString& path)
{
    // The engine reads the tag; its entry points may be called on any thread.
    Vbmp3& engine = Vbmp3::instance();
    TagExtras extras;
    extras.trackNumber = engine.fileTrackNumber(path);
    QByteArray picture = engine.filePicture(path, kMaxPictureBytes);
    const QString suffix = PictureSuffix(picture);
    if (!suffix.isEmpty()) {
        extras.picture = std::move(picture);
        extras.pictureSuffix = suffix;
    }
    return extras;
}

namespace {

// The cache's own files: 32 hexadecimal digits of the picture's hash, a dot, its suffix.
bool IsCacheName(const char* name)
{
    int hex = 0;
    while (std::isxdigit(static_cast<unsigned char>(name[hex])))
        ++hex;
    if (hex != 32 || name[hex] != '.')
        return false;
    const QLatin1StringView suffix(name + hex + 1);
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("png") || suffix == QLatin1String("gif") ||
           suffix == QLatin1String("webp") || suffix == QLatin1String("bmp");
}

// The folder, made when missing, private to this user: it must be a folder of this user's own
// (not a link); its mode becomes 0700. -1 when it cannot be had that way; else an open descriptor.
int OpenPrivateFolder(const QString& folder)
{
    const QByteArray name = FileNameBytes(folder);
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        QDir().mkpath(folder.left(slash));
    ::mkdir(name.constData(), 0700);
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() ||
        ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Removes the least recently used pictures until at most kArtCacheFiles files of at most
// kArtCacheBytes bytes remain; `keep` (the one just offered) stays.
void TrimArtCache(int folderFd, const QByteArray& keep)
{
    const int dupFd = ::dup(folderFd);
    DIR* dir = dupFd >= 0 ? ::fdopendir(dupFd) : nullptr;
    if (!dir) {
        if (dupFd >= 0)
            ::close(dupFd);
        return;
    }
    struct Entry {
        QByteArray name;
        timespec used;
        qint64 size;
    };
    std::vector<Entry> entries;
    while (const dirent* e = ::readdir(dir)) {
        struct stat st {};
        if (!IsCacheName(e->d_name) || keep == e->d_name ||
            ::fstatat(folderFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        entries.push_back({QByteArray(e->d_name), st.st_mtim, qint64(st.st_size)});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        return a.used.tv_sec != b.used.tv_sec ? a.used.tv_sec > b.used.tv_sec : a.used.tv_nsec > b.used.tv_nsec;
    });
    struct stat kept {};
    qint64 bytes = ::fstatat(folderFd, keep.constData(), &kept, AT_SYMLINK_NOFOLLOW) == 0 ? qint64(kept.st_size) : 0;
    int files = 1;
    for (const Entry& e : entries) {
        if (files + 1 <= kArtCacheFiles && bytes + e.size <= kArtCacheBytes) {
            ++files;
            bytes += e.size;
        } else {
            ::unlinkat(folderFd, e.name.constData(), 0);
        }
    }
}

} // namespace

QString CachePicture(const TagExtras& extras, const QString& cacheFolder)
{
    if (extras.picture.isEmpty() || extras.picture.size() > kMaxPictureBytes || extras.pictureSuffix.isEmpty() ||
        cacheFolder.isEmpty())
        return {};
    const QByteArray name =
        QCryptographicHash::hash(extras.picture, QCryptographicHash::Sha256).toHex().left(32) + '.' +
        extras.pictureSuffix.toLatin1();
    const int folderFd = OpenPrivateFolder(cacheFolder);
    if (folderFd < 0)
        return {};
    struct stat st {};
    bool ready = false;
    const int old = ::openat(folderFd, name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (old >= 0) {
        // Written before: used again now, so it is the last to go.
        ready = ::fstat(old, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                st.st_size == extras.picture.size() && ((st.st_mode & 07777) == 0600 || ::fchmod(old, 0600) == 0) &&
                ::futimens(old, nullptr) == 0;
        ::close(old);
    }
    if (!ready) {
        // Written whole under a temporary name (mkstemp makes it 0600), then renamed into place.
        QByteArray tmp = FileNameBytes(cacheFolder) + "/.cover-XXXXXX";
        const int fd = ::mkstemp(tmp.data());
        if (fd >= 0) {
            const char* p = extras.picture.constData();
            qint64 left = extras.picture.size();
            while (left > 0) {
                const ssize_t n = ::write(fd, p, static_cast<std::size_t>(left));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                p += n;
                left -= n;
            }
            ready = ::close(fd) == 0 && left == 0 &&
                    ::renameat(AT_FDCWD, tmp.constData(), folderFd, name.constData()) == 0;
            if (!ready)
                ::unlink(tmp.constData());
        }
    }
    if (ready)
        TrimArtCache(folderFd, name);
    ::close(folderFd);
    return ready ? cacheFolder + QLatin1Char('/') + QString::fromLatin1(name) : QString();
}

} // namespace vspl::desktop
