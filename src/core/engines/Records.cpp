/*
 * Writes and reads the MP3 engine's fixed-width text fields. StoreText cuts only at a whole UTF-8
 * character: in a 4-byte field, "abcé" (5 bytes) is stored as "abc" and one blank.
 */
#include "Records.h"

#include "text/TextHelpers.h"
#include "vspl/codec.h"

#include <cstring>

namespace vspl {

void StoreText(char* field, std::size_t size, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const std::size_t n =
        codec::Utf8PrefixLength(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())), size);
    std::memcpy(field, bytes.constData(), n);
    std::memset(field + n, ' ', size - n);
}

QString ReadText(const char* field, std::size_t size) { return TrimAtNul(field, size); }

} // namespace vspl
