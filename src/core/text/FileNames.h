// File names as the player keeps them: text that gives back the exact bytes of the name, also
// for a name that is not UTF-8 (vspl/codec.h, NameFromBytes). Every path the player hands to the
// system, to the engines or to the desktop goes back to its bytes through FileNameBytes; what the
// user reads goes through DisplayName.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

namespace vspl {

// The name (or path) in text, from its bytes.
QString FileNameFromBytes(QByteArrayView bytes);
// The bytes of a name (or path) held in text.
QByteArray FileNameBytes(const QString& name);
// The name as the user reads it: a name that is not UTF-8 through the code-page rule (the
// locale's legacy code page); any other name as it is.
QString DisplayName(const QString& name);

// A local file's URL, "file://" and its path's bytes percent-encoded (RFC 8089), and back.
QString FileUrl(const QString& path);
// The path of a "file:" URL (bytes from its percent-encoding); empty for any other URL.
QString PathOfFileUrl(const QUrl& url);

// What a path names, links followed.
enum class PathKind { Missing, File, Folder, Other };
PathKind KindOf(const QString& path);

} // namespace vspl
