#include "TagExtras.h"

#include "text/FileNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringDecoder>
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

quint32 BigEndian(const char* p, int bytes)
{
    quint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | static_cast<quint8>(p[i]);
    return v;
}

quint32 SyncSafe(const char* p)
{
    return (quint32(quint8(p[0]) & 0x7f) << 21) | (quint32(quint8(p[1]) & 0x7f) << 14) |
           (quint32(quint8(p[2]) & 0x7f) << 7) | (quint32(quint8(p[3]) & 0x7f));
}

// Undoes unsynchronisation: every 0xFF 0x00 becomes 0xFF.
QByteArray Resynchronise(const QByteArray& in)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        out.append(in[i]);
        if (quint8(in[i]) == 0xff && i + 1 < in.size() && in[i + 1] == '\0')
            ++i;
    }
    return out;
}

// The end of a text in `encoding` starting at `from` (the index of its terminator), or -1.
qsizetype TextEnd(const QByteArray& data, qsizetype from, int encoding)
{
    if (encoding == 1 || encoding == 2) {
        for (qsizetype i = from; i + 1 < data.size(); i += 2) {
            if (data[i] == '\0' && data[i + 1] == '\0')
                return i;
        }
        return -1;
    }
    const qsizetype end = data.indexOf('\0', from);
    return end;
}

qsizetype TerminatorSize(int encoding) { return encoding == 1 || encoding == 2 ? 2 : 1; }

QString DecodeText(const QByteArray& bytes, int encoding)
{
    switch (encoding) {
    case 1: {
        // UTF-16 with its byte order mark (little-endian without one).
        if (bytes.startsWith("\xfe\xff"))
            return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes.mid(2));
        return QStringDecoder(QStringDecoder::Utf16LE).decode(bytes.startsWith("\xff\xfe") ? bytes.mid(2) : bytes);
    }
    case 2:
        return QStringDecoder(QStringDecoder::Utf16BE).decode(bytes);
    case 3:
        return QString::fromUtf8(bytes);
    default:
        return QString::fromLatin1(bytes);
    }
}

// "7", "07/12": the leading number; 0 when there is none.
int LeadingNumber(const QString& text)
{
    int n = 0, digits = 0;
    for (const QChar c : text.trimmed()) {
        if (!c.isDigit() || c.unicode() > '9' || digits == 6)
            break;
        n = n * 10 + (c.unicode() - '0');
        ++digits;
    }
    return n;
}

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

struct Picture {
    int type = -1;
    QByteArray data;
};

// APIC (2.3, 2.4) or PIC (2.2) frame content: the picture type and the image bytes.
Picture ReadPicture(const QByteArray& frame, bool v22)
{
    Picture p;
    if (frame.size() < 4)
        return p;
    const int encoding = quint8(frame[0]);
    qsizetype at = 1;
    if (v22) {
        at += 3; // image format, three characters
    } else {
        const qsizetype mimeEnd = frame.indexOf('\0', at);
        if (mimeEnd < 0)
            return p;
        at = mimeEnd + 1;
    }
    if (at >= frame.size())
        return p;
    p.type = quint8(frame[at]);
    ++at;
    const qsizetype descriptionEnd = TextEnd(frame, at, encoding);
    if (descriptionEnd < 0)
        return Picture{};
    p.data = frame.mid(descriptionEnd + TerminatorSize(encoding));
    return p;
}

} // namespace

TagExtras ParseTagExtras(const QByteArray& head, const QByteArray& tail128)
{
    TagExtras extras;
    Picture best;
    if (head.size() >= 10 && head.startsWith("ID3") && quint8(head[3]) >= 2 && quint8(head[3]) <= 4 &&
        quint8(head[4]) != 0xff) {
        const int version = quint8(head[3]);
        const int flags = quint8(head[5]);
        const qsizetype size = SyncSafe(head.constData() + 6);
        QByteArray body = head.mid(10, size);
        const bool wholeUnsync = (flags & 0x80) != 0;
        // 2.2 with its compression flag set cannot be read.
        const bool readable = !(version == 2 && (flags & 0x40));
        if (wholeUnsync && version < 4)
            body = Resynchronise(body);
        qsizetype at = 0;
        if (readable && version >= 3 && (flags & 0x40) && body.size() >= 4) {
            // The extended header: 2.3 counts the bytes after its size, 2.4 its whole (sync-safe).
            at = version == 3 ? qsizetype(BigEndian(body.constData(), 4)) + 4 : qsizetype(SyncSafe(body.constData()));
        }
        const int idLength = version == 2 ? 3 : 4;
        const int headerLength = version == 2 ? 6 : 10;
        while (readable && at >= 0 && at + headerLength <= body.size()) {
            const char* h = body.constData() + at;
            if (h[0] == '\0')
                break; // padding
            const QByteArray id(h, idLength);
            qsizetype frameSize = version == 2   ? BigEndian(h + 3, 3)
                                  : version == 3 ? BigEndian(h + 4, 4)
                                                 : SyncSafe(h + 4);
            const int frameFlags = version == 2 ? 0 : int(BigEndian(h + 8, 2));
            at += headerLength;
            if (frameSize > body.size() - at)
                break;
            QByteArray data = body.mid(at, frameSize);
            at += frameSize;
            bool usable = true;
            if (version == 3) {
                if (frameFlags & 0x00c0)
                    usable = false; // compressed or encrypted
                else if (frameFlags & 0x0020)
                    data = data.mid(1); // group identifier
            } else if (version == 4) {
                if (frameFlags & 0x000c)
                    usable = false; // compressed or encrypted
                if (frameFlags & 0x0040)
                    data = data.mid(1);
                if (frameFlags & 0x0001)
                    data = data.mid(4); // data length indicator
                if ((frameFlags & 0x0002) || wholeUnsync)
                    data = Resynchronise(data);
            }
            if (!usable || data.isEmpty())
                continue;
            if (id == "TRCK" || id == "TRK") {
                if (extras.trackNumber == 0)
                    extras.trackNumber = LeadingNumber(DecodeText(data.mid(1), quint8(data[0])));
            } else if (id == "APIC" || id == "PIC") {
                Picture p = ReadPicture(data, version == 2);
                if (p.data.isEmpty() || p.data.size() > kMaxPictureBytes || PictureSuffix(p.data).isEmpty())
                    continue;
                // The front cover wins; otherwise the first picture.
                if (best.data.isEmpty() || (p.type == 3 && best.type != 3))
                    best = std::move(p);
            }
        }
    }
    // ID3v1.1: a zero byte before the last byte of the comment, which is the track number.
    if (extras.trackNumber == 0 && tail128.size() == 128 && tail128.startsWith("TAG") && tail128[125] == '\0' &&
        tail128[126] != '\0')
        extras.trackNumber = quint8(tail128[126]);
    if (!best.data.isEmpty()) {
        extras.picture = std::move(best.data);
        extras.pictureSuffix = PictureSuffix(extras.picture);
    }
    return extras;
}

TagExtras ReadTagExtras(const QString& path)
{
    QFile f;
    const int fd = ::open(FileNameBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat st {};
    if (fd < 0)
        return {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !f.open(fd, QIODevice::ReadOnly, QFile::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    QByteArray head = f.read(10);
    if (head.size() == 10 && head.startsWith("ID3"))
        head += f.read(std::min<qint64>(SyncSafe(head.constData() + 6), kMaxTagBytes));
    QByteArray tail;
    if (f.size() >= 128 && f.seek(f.size() - 128))
        tail = f.read(128);
    return ParseTagExtras(head, tail);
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
