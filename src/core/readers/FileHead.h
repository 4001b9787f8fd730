// Reading the leading bytes of a file for the header readers: never more than asked for, never
// blocking on something that is not a plain file (a pipe or a device given a media name).
#pragma once

#include <QByteArray>
#include <QString>

namespace vspl {

struct FileHead {
    bool opened = false; // the file could be opened
    int error = 0;       // errno of the failure that ended the reading, 0 when it reached the end
    QByteArray bytes;    // what was read before the end or the failure
};

// Reads the file at `path` from its start, at most `limit` bytes.
FileHead ReadFileHead(const QString& path, qint64 limit);

} // namespace vspl
