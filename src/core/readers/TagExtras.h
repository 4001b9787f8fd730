// What the media controls show of an MPEG file's tag beyond the engine's record: the track
// number and the cover picture, which the engine reads from the tag; and the cache of cover
// pictures the media controls hand to the desktop as files.
#pragma once

#include <QByteArray>
#include <QString>

namespace vspl::desktop {

struct TagExtras {
    int trackNumber = 0;   // 0: none
    QByteArray picture;    // the front cover, else the first picture; empty: none
    QString pictureSuffix; // "jpg", "png", "gif", "webp" or "bmp", from the picture's own bytes
};

// The kind of picture its own first bytes show: "jpg", "png", "gif", "webp" or "bmp"; empty
// for none of these.
QString PictureSuffix(const QByteArray& data);
// The extras of a track number and a picture as the engine gives them: a picture that is none
// of the kinds above is left out.
TagExtras TagExtrasOf(int trackNumber, const QByteArray& picture);

// Writes `extras.picture` once into `cacheFolder` under a name made of its content and returns
// its path; an existing file of that name is kept. Empty when there is no picture or it cannot
// be written.
QString CachePicture(const TagExtras& extras, const QString& cacheFolder);

} // namespace vspl::desktop
