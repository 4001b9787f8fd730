#include "TagExtras.h"

#include <QCryptographicHash>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace vspl::desktop {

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

TagExtras TagExtrasOf(int trackNumber, const QByteArray& picture)
{
    TagExtras extras;
    extras.trackNumber = std::max(trackNumber, 0);
    extras.pictureSuffix = PictureSuffix(picture);
    if (!extras.pictureSuffix.isEmpty())
        extras.picture = picture;
    return extras;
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
