#include "TagExtras.h"

#include "text/FileNames.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
                if (p.data.isEmpty() || PictureSuffix(p.data).isEmpty())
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

QString CachePicture(const TagExtras& extras, const QString& cacheFolder)
{
    if (extras.picture.isEmpty() || extras.pictureSuffix.isEmpty() || cacheFolder.isEmpty())
        return {};
    const QString name =
        QString::fromLatin1(QCryptographicHash::hash(extras.picture, QCryptographicHash::Sha256).toHex().left(32)) +
        QLatin1Char('.') + extras.pictureSuffix;
    const QString path = QDir(cacheFolder).filePath(name);
    if (QFileInfo(path).size() == extras.picture.size())
        return path; // written before
    if (!QDir().mkpath(cacheFolder))
        return {};
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(extras.picture) != extras.picture.size() || !out.commit())
        return {};
    return path;
}

} // namespace vspl::desktop
