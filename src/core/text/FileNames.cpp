#include "FileNames.h"

#include "vspl/codec.h"

#include <sys/stat.h>

namespace vspl {

QString FileNameFromBytes(QByteArrayView bytes)
{
    return QString::fromStdU16String(
        codec::NameFromBytes(std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size()))));
}

QByteArray FileNameBytes(const QString& name)
{
    return QByteArray::fromStdString(codec::NameToBytes(
        std::u16string_view(reinterpret_cast<const char16_t*>(name.utf16()), static_cast<std::size_t>(name.size()))));
}

QString DisplayName(const QString& name)
{
    const std::u16string_view text(reinterpret_cast<const char16_t*>(name.utf16()),
                                   static_cast<std::size_t>(name.size()));
    // Only a name that holds raw bytes is recoded for display; any other name comes back as it is.
    return codec::NameHoldsRawBytes(text) ? QString::fromStdString(codec::NameForDisplay(text)) : name;
}

QString FileUrl(const QString& path)
{
    // Unreserved characters and "/" stay; every other byte is %XX.
    return QStringLiteral("file://") + QString::fromLatin1(FileNameBytes(path).toPercentEncoding("/"));
}

QString PathOfFileUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // The path is taken fully encoded, so each %XX unescapes to the name's own byte rather than to
    // text decoded by QUrl.
    return FileNameFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

PathKind KindOf(const QString& path)
{
    struct stat st {};
    // An empty path and a failed stat both give Missing. stat follows links, so a link to a folder
    // counts as Folder.
    if (path.isEmpty() || ::stat(FileNameBytes(path).constData(), &st) != 0)
        return PathKind::Missing;
    if (S_ISREG(st.st_mode))
        return PathKind::File;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return PathKind::Other;
}

} // namespace vspl
