// What the media controls show of an MPEG file's tag beyond the engine's record: the track
// number and the cover picture, which the engine reads from the tag (its entry points looked up
// by name); and the cache of cover pictures the media controls hand to the desktop as files.
#pragma once

#include <QByteArray>
#include <QString>

namespace vspl::desktop {

struct TagExtras {
    int trackNumber = 0;   // 0: none
    QByteArray picture;    // the front cover, else the first picture; empty: none
    QString pictureSuffix; // "jpg", "png", "gif", "webp" or "bmp", from the picture's own bytes
};

// The largest picture taken; a larger one counts as none.
constexpr qint64 kMaxPictureBytes = 4 * 1024 * 1024;
// The picture cache holds at most this many files and bytes, the least recently used out first.
constexpr int kArtCacheFiles = 32;
constexpr qint64 kArtCacheBytes = 32 * 1024 * 1024;

// The track number and picture of the file at `path`, asked of the MP3 engine; a picture that is
// none of the kinds above or larger than kMaxPictureBytes is left out. Safe on any thread.
TagExtras ReadTagExtras(const QString& path);

// Writes `extras.picture` once into `cacheFolder` under a name made of its content and returns
// its path; an existing file of that name is kept (and counts as used now). The folder is the
// user's alone (made 0700, refused when it is a link or another user's), each picture 0600; past
// kArtCacheFiles or kArtCacheBytes the least recently used pictures are removed. Empty when there
// is no picture, it is larger than kMaxPictureBytes, or it cannot be written.
QString CachePicture(const TagExtras& extras, const QString& cacheFolder);

} // namespace vspl::desktop
