// The track number and cover picture the media controls show, read by the MP3 engine (its
// entry points looked up by name) from files with ID3v2 2.2, 2.3 and 2.4 tags (unsynchronised,
// with extended headers, data length indicators) and ID3v1.1; tags written by ffmpeg as an
// outside writer; the picture cached once under a name of its content.
#include "engines/Vbmp3.h"
#include "readers/TagExtras.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace vspl::desktop;

namespace {

// Picture bytes whose opening bytes identify the format. The PNG body holds a 0xff followed by a
// zero, and the JPEG ends on 0xff 0xe1, so Unsync has bytes to escape in both.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray("png-body\xff\x00\xff", 11);
const QByteArray kJpeg = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray("jpeg-body\xff\xe1", 11);

// Splits n into four 7-bit bytes, high bits first, with bit 7 always clear; 200 gives 00 00 01 48.
// Bits above 28 are dropped.
QByteArray SyncSafe(quint32 n)
{
    const char b[4] = {char((n >> 21) & 0x7f), char((n >> 14) & 0x7f), char((n >> 7) & 0x7f), char(n & 0x7f)};
    return QByteArray(b, 4);
}
// Big-endian in exactly `bytes` bytes, dropping higher bits; Be(6, 4) is 00 00 00 06.
QByteArray Be(quint32 n, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((n >> (8 * i)) & 0xff));
    return out;
}
// Puts a zero after every 0xff that is the last byte, or that is followed by a byte of 0xe0 or
// more, or by a zero; ff e1 becomes ff 00 e1. Bytes are only ever added, so the result is never
// shorter.
QByteArray Unsync(const QByteArray& in)
{
    QByteArray out;
    for (qsizetype i = 0; i < in.size(); ++i) {
        out.append(in[i]);
        if (quint8(in[i]) == 0xff && (i + 1 == in.size() || quint8(in[i + 1]) >= 0xe0 || in[i + 1] == '\0'))
            out.append('\0');
    }
    return out;
}
// Version 2 frames have a 3-character id, a 3-byte size and no flags. Versions 3 and 4 have a
// 4-character id and two flag bytes. The size is plain big-endian in 3 and sync-safe in 4. The
// size always counts only `data`, as given.
QByteArray Frame(int version, const char* id, const QByteArray& data, quint16 flags = 0)
{
    if (version == 2)
        return QByteArray(id, 3) + Be(quint32(data.size()), 3) + data;
    return QByteArray(id, 4) + (version == 4 ? SyncSafe(quint32(data.size())) : Be(quint32(data.size()), 4)) +
           Be(flags, 2) + data;
}
// A 10-byte header (magic, major version, revision 0, flags, sync-safe size), then the body. The
// size counts the zero padding but not the header itself.
QByteArray Tag(int version, const QByteArray& body, quint8 flags = 0, int padding = 32)
{
    const QByteArray padded = body + QByteArray(padding, '\0');
    return QByteArray("ID3") + char(version) + char(0) + char(flags) + SyncSafe(quint32(padded.size())) + padded;
}
// The MIME type "image/x" names neither format, so a row's expected suffix can only come from the
// picture's bytes. Encodings 1 and 2 end the description with two zeros and the others with one.
QByteArray Apic(int type, const QByteArray& picture, int encoding = 0, const QByteArray& description = "cover")
{
    return QByteArray(1, char(encoding)) + QByteArray("image/x\0", 8) + char(type) + description +
           QByteArray(encoding == 1 || encoding == 2 ? 2 : 1, '\0') + picture;
}
// Encoding byte 0, then the text unterminated, so the frame size alone marks its end.
QByteArray Text(const QByteArray& text) { return QByteArray(1, '\0') + text; }
// Encoding 1 with a little-endian byte-order mark, then each UTF-16 unit as low byte, high byte.
QByteArray Utf16Text(const QString& text)
{
    QByteArray out("\x01\xff\xfe", 3);
    for (const QChar c : text)
        out.append(char(c.unicode() & 0xff)).append(char(c.unicode() >> 8));
    return out;
}
// 128 bytes: "TAG", 122 spaces, a zero, the track byte and a final byte. The zero just before the
// track byte is what makes this an ID3v1.1 tag that carries a track.
QByteArray V1(int track)
{
    QByteArray tag("TAG");
    tag += QByteArray(122, ' ');
    tag += '\0';
    tag += char(track);
    tag += char(12);
    return tag;
}

// What the media controls take from a file, through the engine.
TagExtras Read(const QString& path) { return ReadTagExtras(path); }
// Always the same file name, truncated on each call, so every read sees only these bytes. A failed
// write aborts the whole run.
TagExtras ReadBytes(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.filePath("file.mp3");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
    f.close();
    return Read(path);
}

} // namespace

class TagExtrasTest : public QObject {
    Q_OBJECT
private slots:
    // Every read goes through the engine's entry points, so nothing below works unless the engine
    // loads from the runtime folder.
    void initTestCase() { QVERIFY(vspl::Vbmp3::instance().load(QStringLiteral(VSPL_RUNTIME_DIR "/"))); }

    void reads_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("tail");
        QTest::addColumn<int>("track");
        QTest::addColumn<QByteArray>("picture");
        QTest::addColumn<QString>("suffix");

        // The type-3 picture is chosen even though a type-0 picture comes first; "07/12" yields 7.
        QTest::newRow("2.3 track and front cover after another picture")
            << Tag(3, Frame(3, "TRCK", Text("07/12")) + Frame(3, "APIC", Apic(0, kJpeg)) +
                          Frame(3, "APIC", Apic(3, kPng)))
            << QByteArray() << 7 << kPng << "png";
        // With no type-3 picture, the first picture in the tag is the one taken.
        QTest::newRow("2.3 without a front cover: the first picture")
            << Tag(3, Frame(3, "APIC", Apic(4, kJpeg)) + Frame(3, "APIC", Apic(5, kPng))) << QByteArray() << 0
            << kJpeg << "jpg";
        // The UTF-16 description needs a two-zero terminator before the picture can be found.
        QTest::newRow("2.3 UTF-16 description and track")
            << Tag(3, Frame(3, "TRCK", Utf16Text("11")) + Frame(3, "APIC", Apic(3, kPng, 1, QByteArray("\xff\xfe" "c\0o\0", 6))))
            << QByteArray() << 11 << kPng << "png";
        // Flag 0x80 marks the whole body unsynchronised. Unsync runs after the frames are built,
        // so their sizes count the unescaped bytes.
        QTest::newRow("2.3 whole tag unsynchronised")
            << Tag(3, Unsync(Frame(3, "TRCK", Text("2")) + Frame(3, "APIC", Apic(3, kJpeg))), 0x80) << QByteArray()
            << 2 << kJpeg << "jpg";
        // Flag 0x40 adds an extended header. In 2.3 its 4-byte size, 6, leaves out those four
        // bytes and covers the six zeros after them.
        QTest::newRow("2.3 extended header")
            << Tag(3, Be(6, 4) + QByteArray(6, '\0') + Frame(3, "TRCK", Text("5")), 0x40) << QByteArray() << 5
            << QByteArray() << "";
        // Frame flag 0x0080 marks compressed data, which is skipped. 0x0020 marks a group, whose
        // one-byte id "G" precedes the data and is counted in the frame size.
        QTest::newRow("2.3 compressed picture skipped, group byte taken off")
            << Tag(3, Frame(3, "APIC", Apic(3, kJpeg), 0x0080) + Frame(3, "APIC", "G" + Apic(3, kPng), 0x0020))
            << QByteArray() << 0 << kPng << "png";
        // Flags 0x0003 mark the frame unsynchronised with a data length indicator. The indicator
        // is the sync-safe length before escaping, and the frame size counts it plus the escaped
        // bytes.
        QTest::newRow("2.4 frame unsynchronised with a data length indicator")
            << Tag(4, Frame(4, "APIC", SyncSafe(quint32(Apic(3, kPng).size())) + Unsync(Apic(3, kPng)), 0x0003) +
                          Frame(4, "TRCK", Text("9")))
            << QByteArray() << 9 << kPng << "png";
        // In 2.4 the extended header's sync-safe size of 6 counts its own four bytes, then a
        // flag-byte count of 1 and one flag byte.
        QTest::newRow("2.4 extended header (its size counts itself)")
            << Tag(4, SyncSafe(6) + QByteArray("\x01\x00", 2) + Frame(4, "TRCK", Text("4/4")), 0x40)
            << QByteArray() << 4 << QByteArray() << "";
        // 2.2 PIC carries a 3-character image format instead of a MIME string, then type 3,
        // description "x" and its zero.
        QTest::newRow("2.2 PIC and TRK")
            << Tag(2, Frame(2, "TRK", Text("6")) + Frame(2, "PIC", QByteArray(1, '\0') + "PNG" + char(3) + "x" +
                                                                   '\0' + kPng))
            << QByteArray() << 6 << kPng << "png";
        QTest::newRow("ID3v1.1 track when the ID3v2 tag has none")
            << Tag(3, Frame(3, "TIT2", Text("t"))) << V1(13) << 13 << QByteArray() << "";
        QTest::newRow("ID3v2 track wins over ID3v1.1")
            << Tag(3, Frame(3, "TRCK", Text("1"))) << V1(13) << 1 << QByteArray() << "";
        // A track text without digits gives 0, and picture bytes of no known format give no
        // picture and no suffix.
        QTest::newRow("not an image, not a number") << Tag(3, Frame(3, "TRCK", Text("A-side")) +
                                                              Frame(3, "APIC", Apic(3, "plain text")))
                                                    << QByteArray() << 0 << QByteArray() << "";
        // The second frame's header claims 1,000,000 bytes, far past the tag, so the picture is
        // never read. The track read before it stays.
        QTest::newRow("frame larger than the tag: the walk stops")
            << Tag(3, Frame(3, "TRCK", Text("8")) + "APIC" + Be(1000000, 4) + QByteArray(2, '\0') + Apic(3, kPng))
            << QByteArray() << 8 << QByteArray() << "";
        // The header claims 5000 body bytes while only one short frame follows; the frame that is
        // there is still read.
        QTest::newRow("tag size beyond the bytes read")
            << QByteArray("ID3\x03\x00\x00", 6) + SyncSafe(5000) + Frame(3, "TRCK", Text("3")) << QByteArray() << 3
            << QByteArray() << "";
        // With no padding, the APIC data ends right after the MIME string, with no terminator,
        // type or picture.
        QTest::newRow("picture frame cut inside its header")
            << Tag(3, Frame(3, "APIC", QByteArray("\x00image/png", 10)), 0, 0) << QByteArray() << 0 << QByteArray()
            << "";
        // The head is not an ID3 header and the 128-byte tail does not start with "TAG", so
        // neither tag is found.
        QTest::newRow("no tag") << QByteArray("\xff\xfb\x90\x00", 4) << QByteArray(128, 'x') << 0 << QByteArray()
                                << "";
    }
    void reads()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, tail);
        QFETCH(int, track);
        QFETCH(QByteArray, picture);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        // The tail follows the head directly, so a V1 row's ID3v1.1 tag is the file's last 128
        // bytes.
        const TagExtras e = ReadBytes(dir, head + tail);
        QCOMPARE(e.trackNumber, track);
        QCOMPARE(e.picture, picture);
        QCOMPARE(e.pictureSuffix, suffix);
        // Every cut of the tag reads without harm.
        for (qsizetype n = 0; n < head.size(); ++n)
            ReadBytes(dir, head.left(n));
    }

    // ffmpeg writes ID3v2.4 (its default) and 2.3 tags of its own: the reader finds what it
    // wrote.
    void readsWhatFfmpegWrites_data()
    {
        QTest::addColumn<QString>("version");
        QTest::newRow("2.4") << "4";
        QTest::newRow("2.3") << "3";
    }
    void readsWhatFfmpegWrites()
    {
        QFETCH(QString, version);
        const QString ffmpeg = QStandardPaths::findExecutable("ffmpeg");
        QVERIFY2(!ffmpeg.isEmpty(), "ffmpeg is not installed (scripts/deps.sh)");
        QTemporaryDir dir;
        const QString cover = dir.filePath("cover.png"), out = dir.filePath("out.mp3");
        QProcess p;
        // The first run makes a 16×16 PNG from a generated colour; the second copies the audio and
        // this image unchanged into the tagged file.
        p.start(ffmpeg, {"-v", "error", "-f", "lavfi", "-i", "color=c=red:s=16x16", "-frames:v", "1", cover});
        QVERIFY(p.waitForFinished(30000) && p.exitCode() == 0);
        // The video stream's comment names the front-cover type, and "5/10" must read as 5.
        p.start(ffmpeg, {"-v", "error", "-i", QStringLiteral(VSPL_SAMPLES_DIR "/Vesprine Tone.mp3"), "-i", cover,
                         "-map", "0:a", "-map", "1", "-c", "copy", "-id3v2_version", version, "-metadata",
                         "track=5/10", "-metadata:s:v", "comment=Cover (front)", out});
        QVERIFY(p.waitForFinished(30000));
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        QFile png(cover);
        QVERIFY(png.open(QIODevice::ReadOnly));
        const TagExtras e = Read(out);
        QCOMPARE(e.trackNumber, 5);
        QCOMPARE(e.pictureSuffix, QString("png"));
        // The cached picture must be the PNG file byte for byte, with nothing added or cut.
        QCOMPARE(e.picture, png.readAll());
    }

    // The picture is written once, under a name of its content; another picture gets another
    // file; nothing to write gives no path.
    void cachesThePictureOnce()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("cache/vspl");
        TagExtras e;
        // An empty picture writes nothing and returns an empty path.
        QVERIFY(CachePicture(e, folder).isEmpty());
        e.picture = kPng;
        e.pictureSuffix = "png";
        const QString path = CachePicture(e, folder);
        QVERIFY(path.startsWith(folder + "/") && path.endsWith(".png"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), kPng);
        struct stat first {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &first) == 0);
        // The same content maps to the same name. The unchanged inode shows the file was left in
        // place rather than replaced by a fresh write.
        QCOMPARE(CachePicture(e, folder), path);
        struct stat again {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &again) == 0);
        QCOMPARE(again.st_ino, first.st_ino); // not written again
        QCOMPARE(QDir(folder).entryList(QDir::Files).size(), 1);
        e.picture = kJpeg;
        e.pictureSuffix = "jpg";
        const QString other = CachePicture(e, folder);
        QVERIFY(other != path && other.endsWith(".jpg"));
        // Counting hidden entries too shows that no temporary files were left behind beside the
        // two pictures.
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    // The cache is the user's alone, bounded in files and bytes with the least recently used
    // going first, and takes no picture past the limit; it is not made in a folder that is a
    // link or someone else's.
    void cacheIsPrivateAndBounded()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath("cache/vspl");
        QVERIFY(QDir().mkpath(folder));
        // The folder starts open to others; the 0700 check further down shows CachePicture narrows
        // it.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0); // left by an older version
        // Each n gives distinct content of exactly `size` bytes; 100 gives the 4 JPEG bytes, the
        // number, and x's up to 100.
        const auto picture = [](int n, qint64 size) {
            TagExtras e;
            e.picture = QByteArray("\xff\xd8\xff\xe0", 4) + QByteArray::number(n).leftJustified(size - 4, 'x');
            e.pictureSuffix = "jpg";
            return e;
        };
        // lstat so a link reports itself; permission bits only, or -1 when the path is missing.
        const auto mode = [](const QString& p) {
            struct stat st {};
            return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
        };
        // More files than the count allows: the oldest go, one that was used again stays.
        QStringList paths;
        // Picture 0 is used again at i = 4, 8, 12 and so on, so it is never the least recently
        // used. The five surplus pictures therefore evict paths 1 to 5.
        for (int i = 0; i < kArtCacheFiles + 5; ++i) {
            paths << CachePicture(picture(i, 100), folder);
            QVERIFY(!paths.last().isEmpty());
            if (i > 3 && i % 4 == 0)
                QCOMPARE(CachePicture(picture(0, 100), folder), paths[0]); // the first, used again
            QTest::qWait(2); // distinct times of use
        }
        QDir cache(folder);
        QCOMPARE(cache.entryList(QDir::Files | QDir::Hidden).size(), kArtCacheFiles);
        QVERIFY(QFile::exists(paths[0]));
        for (int i = 1; i <= 5; ++i)
            QVERIFY2(!QFile::exists(paths[i]), qPrintable(QString::number(i)));
        QVERIFY(QFile::exists(paths.last()));
        QCOMPARE(mode(folder), 0700);
        for (const QString& name : cache.entryList(QDir::Files))
            QCOMPARE(mode(cache.filePath(name)), 0600);
        // Large pictures: the bytes bound counts.
        const qint64 large = kMaxPictureBytes;
        for (int i = 0; i < 10; ++i) {
            QVERIFY(!CachePicture(picture(100 + i, large), folder).isEmpty());
            QTest::qWait(2);
        }
        qint64 total = 0;
        for (const QFileInfo& info : cache.entryInfoList(QDir::Files | QDir::Hidden))
            total += info.size();
        QVERIFY2(total <= kArtCacheBytes, qPrintable(QString::number(total)));
        QCOMPARE(cache.entryList(QDir::Files).size(), int(kArtCacheBytes / large));
        // One byte past the limit: not taken.
        QVERIFY(CachePicture(picture(200, large + 1), folder).isEmpty());

        // A folder that is a link is not used.
        const QString elsewhere = dir.filePath("elsewhere");
        QVERIFY(QDir().mkpath(elsewhere));
        QVERIFY(QFile::link(elsewhere, dir.filePath("linked")));
        QVERIFY(CachePicture(picture(1, 100), dir.filePath("linked")).isEmpty());
        QVERIFY(QDir(elsewhere).isEmpty());
    }
};

QTEST_MAIN(TagExtrasTest)
#include "tag_extras_test.moc"
