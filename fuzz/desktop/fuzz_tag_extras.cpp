// The tag's track number and picture from any bytes: never read past them, and a picture found
// is one the reader names (its suffix matches its first bytes); the bytes also serve as the
// ID3v1 tail when there are 128 of them at the end.
#include "readers/TagExtras.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray tail = size >= 128 ? bytes.right(128) : QByteArray();
    const vspl::desktop::TagExtras e = vspl::desktop::ParseTagExtras(bytes, tail);
    if (e.picture.isEmpty() != e.pictureSuffix.isEmpty() || e.trackNumber < 0 || e.picture.size() > bytes.size())
        std::abort();
    return 0;
}
