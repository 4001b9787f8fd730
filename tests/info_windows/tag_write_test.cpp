// WRITE of the tag editor with the real MP3 engine, on copies of script-made MP3 files: the tag
// the engine reads back is the edited one, the audio frames are byte for byte what they were,
// every frame the editor does not own (picture, lyrics, other comments, user texts, private
// data, track number) comes back unchanged, and a read-only file is left as it was. mutagen
// (tests/vbmp3/id3_oracle.py) judges every written file as well.
#include "engines/Records.h"
#include "engines/Vbmp3.h"
#include "info/frmMPEGInfo.h"
#include "state/ProgramState.h"
#include "skin/LabelButton.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>
#include <map>
#include <sys/stat.h>

using namespace vspl;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The parts of an MP3 file: its ID3v2 frames (id and payload, in file order), the bytes between
// the ID3v2 tag and an ID3v1 tag at the end, and that ID3v1 tag.
struct Mp3Parts {
    int v2Version = 0; // 0: no ID3v2 tag
    std::multimap<QByteArray, QByteArray> frames;
    QByteArray audio;
    QByteArray v1;
};

Mp3Parts Split(const QByteArray& data)
{
    Mp3Parts p;
    qsizetype pos = 0;
    const auto u8 = [&](qsizetype i) { return quint32(quint8(data[i])); };
    if (data.startsWith("ID3") && data.size() >= 10) {
        p.v2Version = int(u8(3));
        const qsizetype size = (u8(6) << 21) | (u8(7) << 14) | (u8(8) << 7) | u8(9);
        const qsizetype end = 10 + size;
        pos = 10;
        while (pos + 10 <= end && data[pos] != '\0') {
            const QByteArray id = data.mid(pos, 4);
            const qsizetype n = p.v2Version == 4
                                    ? ((u8(pos + 4) << 21) | (u8(pos + 5) << 14) | (u8(pos + 6) << 7) | u8(pos + 7))
                                    : ((u8(pos + 4) << 24) | (u8(pos + 5) << 16) | (u8(pos + 6) << 8) | u8(pos + 7));
            p.frames.emplace(id, data.mid(pos + 10, n));
            pos += 10 + n;
        }
        pos = end + ((u8(5) & 0x10) ? 10 : 0); // a footer
    }
    qsizetype end = data.size();
    if (end - pos >= 128 && data.mid(end - 128, 3) == "TAG") {
        p.v1 = data.right(128);
        end -= 128;
    }
    p.audio = data.mid(pos, end - pos);
    return p;
}

// The frames the editor writes: title, artist, album, year, genre, and the comment it shows
// (the first one without a description).
bool Owned(const QByteArray& id, const QByteArray& payload, bool& commentSeen)
{
    static const QList<QByteArray> texts{"TIT2", "TPE1", "TALB", "TYER", "TDRC", "TCON"};
    if (texts.contains(id))
        return true;
    if (id == "COMM" && !commentSeen && payload.size() > 4 && payload[4] == '\0') {
        commentSeen = true;
        return true;
    }
    return false;
}

std::multimap<QByteArray, QByteArray> NotOwned(const Mp3Parts& p)
{
    std::multimap<QByteArray, QByteArray> kept;
    bool commentSeen = false;
    for (const auto& [id, payload] : p.frames)
        if (!Owned(id, payload, commentSeen))
            kept.emplace(id, payload);
    return kept;
}

// mutagen's verdict on a write (empty when it agrees): the file before, after, and the fields
// changed as name=value.
QString OracleVerdict(const QString& before, const QString& after, const QStringList& fields)
{
    const QString script = QFileInfo(VSPL_TAG_FIXTURE_SCRIPT).dir().filePath("../vbmp3/id3_oracle.py");
    QString python = VSPL_PYTHON;
    if (QProcess::execute(python, {"-c", "import mutagen"}) != 0)
        python = "/usr/bin/python3";  // Debian's python3-mutagen
    QTemporaryFile list;
    if (!list.open())
        return "no list file";
    list.write((QStringList{before, after} + fields).join('\t').toUtf8() + "\n");
    list.flush();
    QProcess p;
    p.start(python, {script, list.fileName()});
    if (!p.waitForFinished(60000))
        return "the oracle did not finish";
    return p.exitCode() == 0 ? QString() : QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
}

} // namespace

class TagWriteTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString fixtures_;
    QByteArray audio_;

    // Loads `path` as the main window does for an MPEG file and opens the editor on it.
    void LoadTrack(const QString& path)
    {
        auto& P = Program();
        Vbmp3& engine = Vbmp3::instance();
        engine.close();
        P.CurrentPath = path;
        P.IsMpegAudio = true;
        engine.open(path, P.InputInfo);
        engine.getTagInfo(P.TagInfo);
        engine.getMpegInfo(P.MpegInfo);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        QVERIFY(Vbmp3::instance().load(VSPL_RUNTIME_DIR));
        QVERIFY(Vbmp3::instance().init());
        fixtures_ = dir_.path() + "/fixtures/";
        QProcess script;
        script.start(VSPL_PYTHON, {VSPL_TAG_FIXTURE_SCRIPT, fixtures_});
        QVERIFY(script.waitForFinished(60000));
        QVERIFY2(script.exitCode() == 0, script.readAllStandardError().constData());
        audio_ = ReadAll(fixtures_ + "audio.bin");
        QVERIFY(audio_.size() > 1000);
    }
    void cleanupTestCase()
    {
        Vbmp3::instance().close();
        Vbmp3::instance().free();
    }

    void write_data()
    {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("comment");
        QTest::addColumn<int>("pickGenre"); // -1: the genre is left as loaded
        QTest::newRow("ID3v1 only") << "id3v1.mp3" << "New comment" << 24;
        QTest::newRow("ID3v2.3 with a picture") << "id3v23.mp3" << "New comment" << -1;
        QTest::newRow("ID3v2.3, comment cleared") << "id3v23.mp3" << "" << 24;
        QTest::newRow("described comment first") << "id3v23_described_first.mp3" << "New comment" << 24;
        QTest::newRow("described comment first, cleared") << "id3v23_described_first.mp3" << "" << 24;
        QTest::newRow("ID3v2.4") << "id3v24.mp3" << "New comment" << 24;
        QTest::newRow("ID3v2.4, comment cleared") << "id3v24.mp3" << "" << -1;
        QTest::newRow("no tag") << "untagged.mp3" << "New comment" << 24;
    }
    void write()
    {
        QFETCH(QString, fixture);
        QFETCH(QString, comment);
        QFETCH(int, pickGenre);
        const QString path = dir_.path() + "/" + QTest::currentDataTag() + ".mp3";
        QFile::remove(path);
        QVERIFY(QFile::copy(fixtures_ + fixture, path));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QString beforePath = path + ".before";
        QFile::remove(beforePath);
        QVERIFY(QFile::copy(path, beforePath));
        const QByteArray before = ReadAll(path);
        const Mp3Parts old = Split(before);
        QCOMPARE(old.audio, audio_);

        LoadTrack(path);
        frmMPEGInfo w;
        w.Load();
        QVERIFY(w.LastGenre >= 79); // the engine names at least the ID3v1 genres
        const bool tagged = fixture != "untagged.mp3";
        QCOMPARE(w.txtTitle->text(), tagged ? QString("Old title") : QString());
        QCOMPARE(w.cboGenre->currentIndex(), tagged ? 17 : 0);

        w.show();
        w.txtTitle->clear();
        QTest::keyClicks(w.txtTitle, "Neuer Titel ");
        w.txtTitle->insert(QString::fromUtf8("ü")); // as an input method types it
        w.txtArtist->clear();
        QTest::keyClicks(w.txtArtist, "New artist");
        w.txtYear->clear();
        QTest::keyClicks(w.txtYear, "2024");
        w.txtComment->setText(comment);
        if (pickGenre >= 0) {
            w.cboGenre->setCurrentIndex(pickGenre);
            emit w.cboGenre->activated(pickGenre);
        }
        QTest::mouseClick(w.TagWrite, Qt::LeftButton);

        // The engine reports the new tag for the open track, and for the file.
        const auto check = [&](const ::TagInfo& t) {
            QCOMPARE(ReadText(t.title), QString::fromUtf8("Neuer Titel ü"));
            QCOMPARE(ReadText(t.artist), QString("New artist"));
            QCOMPARE(ReadText(t.album), tagged ? QString("Old album") : QString());
            QCOMPARE(ReadText(t.year).trimmed(), QString("2024"));
            QCOMPARE(ReadText(t.comment), comment);
            // Untouched, the genre stays what the file had (none for the untagged file).
            QCOMPARE(t.genreIndex, pickGenre >= 0 ? pickGenre : tagged ? 17 : 255);
        };
        check(Program().TagInfo);
        ::TagInfo fromFile{};
        Vbmp3::instance().getFileTagInfo(path, fromFile);
        check(fromFile);

        const Mp3Parts now = Split(ReadAll(path));
        QCOMPARE(now.audio, audio_);                     // every audio frame as it was
        QCOMPARE(now.v2Version, old.v2Version);          // no ID3v2 tag added, none upgraded
        QCOMPARE(NotOwned(now), NotOwned(old));          // pictures, lyrics, other comments ...
        QVERIFY(!now.v1.isEmpty());                      // an ID3v1 tag written as well
        QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOwner | QFile::WriteOwner),
                 QFile::ReadOwner | QFile::WriteOwner);

        QStringList fields{QString::fromUtf8("title=Neuer Titel ü"), "artist=New artist", "year=2024",
                           "comment=" + comment};
        if (pickGenre >= 0)
            fields << "genre=" + w.cboGenre->itemText(pickGenre);
        QCOMPARE(OracleVerdict(beforePath, path, fields), QString());
        QFile::remove(beforePath);
    }

    void readOnlyFileIsLeftAlone()
    {
        const QString path = dir_.path() + "/readonly.mp3";
        QFile::remove(path);
        QVERIFY(QFile::copy(fixtures_ + "id3v23.mp3", path));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), 0444) == 0);
        const QByteArray before = ReadAll(path);
        struct stat st0{};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st0), 0);

        LoadTrack(path);
        frmMPEGInfo w;
        w.Load();
        w.txtTitle->setText("Changed");
        w.txtComment->clear();
        QTest::mouseClick(w.TagWrite, Qt::LeftButton);

        QCOMPARE(ReadAll(path), before);
        struct stat st1{};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st1), 0);
        QCOMPARE(st1.st_mode, st0.st_mode);
        QCOMPARE(st1.st_ino, st0.st_ino);
        // Nothing left behind in the folder.
        QCOMPARE(QDir(dir_.path()).entryList({".readonly*"}, QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(ReadText(Program().TagInfo.title), QString("Old title"));
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
};

QTEST_MAIN(TagWriteTest)
#include "tag_write_test.moc"
