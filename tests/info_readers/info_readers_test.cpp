// The WAVE, MIDI and AVI header readers over small fixtures made by make_fixtures.py.
#include "readers/AviHeader.h"
#include "info/vsmGetWaveInfo.h"
#include "player/Titles.h"
#include "readers/vsmMIDIInfo.h"
#include "state/ProgramState.h"
#include "vspl/shell.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QtTest>

using namespace vspl;

// Lets WaveInfo be held in a QVariant, which the typed data column in waveHeader_data needs.
Q_DECLARE_METATYPE(vspl::WaveInfo)
Q_DECLARE_METATYPE(vspl::MidiInfo)

namespace {

// VSPL_FIXTURES ends in a separator, since file names are appended to it directly.
QString Fixture(const char* name) { return QStringLiteral(VSPL_FIXTURES) + QString::fromUtf8(name); }

// Builds the expected record field by field, narrowing the three 16-bit fields.
WaveInfo Wave(const char* type, int size, const char* form, const char* sub, int fmtSize, const char* tag,
              int channels, int rate, int avg, int block, int bits)
{
    WaveInfo w;
    w.fileType = QString::fromUtf8(type);
    w.fileSize = size;
    w.formType = QString::fromUtf8(form);
    w.subChankName = QString::fromUtf8(sub);
    w.formatSize = fmtSize;
    w.formatType = QString::fromUtf8(tag);
    w.channels = static_cast<std::int16_t>(channels);
    w.samplingRate = rate;
    w.avgBytes = avg;
    w.blockSize = static_cast<std::int16_t>(block);
    w.sampleBits = static_cast<std::int16_t>(bits);
    return w;
}

// One line per record, so a failed QCOMPARE shows every field side by side.
QString Describe(const WaveInfo& w)
{
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11")
        .arg(w.fileType).arg(w.fileSize).arg(w.formType).arg(w.subChankName).arg(w.formatSize)
        .arg(w.formatType).arg(w.channels).arg(w.samplingRate).arg(w.avgBytes).arg(w.blockSize)
        .arg(w.sampleBits);
}

} // namespace

class InfoReadersTest : public QObject {
    Q_OBJECT

    struct Message {
        shell::MessageIcon icon;
        QString title, text;
        // True when the wait cursor had already been removed at the moment the message was shown.
        bool cursorRestored;
    };
    QList<Message> messages_;

private slots:
    void initTestCase()
    {
        // Texts that are not UTF-8 decode with the locale's legacy code page: Windows-1252 here.
        qputenv("LC_ALL", "C");
    }
    void init()
    {
        // Each row starts from default program state, so a record left by a previous row cannot
        // leak in.
        Program() = ProgramState{};
        messages_.clear();
        // Messages are collected instead of failing, because the failure rows expect exactly one.
        shell::SetMessageHandler([this](shell::MessageIcon i, const QString& t, const QString& x) {
            messages_.append({i, t, x, QGuiApplication::overrideCursor() == nullptr});
        });
    }
    void cleanup() { shell::SetMessageHandler(nullptr); }

    void waveHeader_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<WaveInfo>("expected");
        QTest::addColumn<QString>("message"); // empty: no message box

        // The RIFF size excludes its own 8-byte id and size, so 244 − 8. Average bytes are 4 bytes
        // per frame × 22050 = 88200.
        QTest::newRow("canonical PCM, 16-bit stereo at 22050")
            << Fixture("pcm22050.wav") << Wave("RIFF", 244 - 8, "WAVE", "fmt ", 16, "1", 2, 22050, 4 * 22050, 4, 16)
            << QString();
        // The LIST chunk's id and size, then its bytes "INFOISFT", 14, "vspl" at the fixed offsets.
        QTest::newRow("a LIST chunk first")
            << Fixture("list_first.wav")
            << Wave("RIFF", 94 - 8, "WAVE", "LIST", 26, "20041", 0x4F46, 0x54465349, 14, 0x7376, 0x6C70) << QString();
        // Tag 0xFFFE is read as a signed 16-bit value, so its text is -2. Blocks of 6 bytes at
        // 48000 give 288000.
        QTest::newRow("extensible format tag 0xFFFE")
            << Fixture("extensible.wav") << Wave("RIFF", 92 - 8, "WAVE", "fmt ", 40, "-2", 2, 48000, 288000, 6, 24)
            << QString();
        // The size field still reads 236, so it comes from the header, not from the file's length.
        // Every field past the cut stays zero.
        QTest::newRow("file ends inside the channel count")
            << Fixture("short22.wav") << Wave("RIFF", 236, "WAVE", "fmt ", 16, "1", 0, 0, 0, 0, 0) << QString();
        // Only one of the two sample-bits bytes is present, and the field reads as 0 rather than
        // as a partial value.
        QTest::newRow("file ends inside the last field")
            << Fixture("short35.wav") << Wave("RIFF", 236, "WAVE", "fmt ", 16, "1", 2, 22050, 88200, 4, 0) << QString();
        // A failed open gives an empty record and one exclamation box titled Error Message, whose
        // text is the system's error string.
        QTest::newRow("missing file") << Fixture("no such file.wav") << WaveInfo{}
                                      << QString::fromLocal8Bit(strerror(ENOENT));
        QTest::newRow("a folder") << QStringLiteral(VSPL_FIXTURES) << WaveInfo{}
                                  << QString::fromLocal8Bit(strerror(EISDIR));
        // Opens, but its first bytes cannot be read (nothing is mapped at address 0).
        QTest::newRow("opens but cannot be read") << QStringLiteral("/proc/self/mem") << WaveInfo{}
                                                  << QString::fromLocal8Bit(strerror(EIO));
    }
    void waveHeader()
    {
        QFETCH(QString, path);
        QFETCH(WaveInfo, expected);
        QFETCH(QString, message);
        const WaveInfo got = ReadWaveInfo(path);
        // Describe first gives a readable diff. The == check then compares the records as a whole.
        QCOMPARE(Describe(got), Describe(expected));
        QVERIFY(got == expected);
        // The wait cursor must be gone after every read, failed ones included.
        QVERIFY(QGuiApplication::overrideCursor() == nullptr);
        if (message.isEmpty()) {
            QCOMPARE(messages_.size(), 0);
        } else {
            QCOMPARE(messages_.size(), 1);
            QCOMPARE(messages_[0].title, QStringLiteral("Error Message"));
            QCOMPARE(messages_[0].text, message);
            QVERIFY(messages_[0].icon == shell::MessageIcon::Exclamation);
            QVERIFY(messages_[0].cursorRestored);
        }
    }

    void waveTitleKeepsTheRecord()
    {
        // A marker showing that reading a WAVE title leaves the MIDI record alone.
        Program().MidiInfo.title = QStringLiteral("untouched");
        // WaveTitle returns the bare file name and stores the header in Program().WaveInfo.
        QCOMPARE(WaveTitle(Fixture("pcm22050.wav")), QStringLiteral("pcm22050.wav"));
        QCOMPARE(Program().WaveInfo.samplingRate, 22050);
        QCOMPARE(Program().MidiInfo.title, QStringLiteral("untouched"));
    }

    void midiHeader_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("tracks");
        QTest::addColumn<int>("division");
        QTest::addColumn<QString>("title");

        const auto row = [](const char* tag, const char* file, int f, int t, int d, const QString& title) {
            QTest::newRow(tag) << Fixture(file) << f << t << d << title;
        };
        // Together the rows show the title is the first name or text event in the first track
        // only. A title found only in track 2 yields nothing.
        row("format 1, 3 tracks, division 480", "format1.mid", 1, 3, 480, {});
        row("name before text", "name_first.mid", 1, 2, 96, QStringLiteral("Song Name"));
        row("text before name", "text_first.mid", 1, 2, 96, QStringLiteral("Some text"));
        row("titles only in track 2", "track2_only.mid", 1, 2, 96, {});
        row("name without any text event", "name_no_text.mid", 0, 1, 96, QStringLiteral("Only a name"));
        row("text in track 1, name in track 2", "text_name_later.mid", 1, 2, 96, QStringLiteral("Text 1"));
        row("no MThd (a WAVE file)", "no_mthd.mid", 0, 0, 0, {});
        // A negative division is kept as read. The title bytes are not UTF-8, so they decode with
        // the legacy code page into é.
        row("time-code division, legacy title", "smpte.mid", 0, 1, -6360, QStringLiteral("Caf\u00e9"));
        row("UTF-8 title", "utf8_title.mid", 0, 1, 96, QStringLiteral("夜想曲"));
        // The MIDI header is also found when it sits inside a RIFF container.
        row("header inside a RIFF container", "wrapped.rmi.mid", 0, 1, 120, QStringLiteral("Wrapped"));
        // Fields read before the cut are kept; those after it stay zero.
        row("file ends inside the header", "cut_header.mid", 1, 0, 0, {});
        row("MThd without MTrk", "no_mtrk.mid", 1, 1, 480, {});
        row("title runs past the end", "cut_title.mid", 1, 1, 480, QStringLiteral("Cut"));
        row("length byte past the end", "cut_length.mid", 1, 1, 480, {});
        row("MThd as the last bytes", "mthd_at_end.mid", 0, 0, 0, {});
        // Unlike the WAVE reader, a missing MIDI file shows no message box; midiHeader checks for
        // none on every row.
        row("missing file", "no such file.mid", 0, 0, 0, {});
    }
    void midiHeader()
    {
        QFETCH(QString, path);
        QFETCH(int, format);
        QFETCH(int, tracks);
        QFETCH(int, division);
        QFETCH(QString, title);
        const MidiInfo got = ReadMidiInfo(path);
        QCOMPARE(int(got.format), format);
        QCOMPARE(int(got.tracks), tracks);
        QCOMPARE(int(got.division), division);
        QCOMPARE(got.title, title);
        QCOMPARE(messages_.size(), 0);
    }

    void midiTitleStoresTheRecord_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("division");
        QTest::newRow("with a title") << Fixture("name_first.mid") << QStringLiteral("Song Name") << 96;
        // Without a title the file name is returned. A file that is not MIDI clears the stored
        // record, so division reads 0.
        QTest::newRow("without") << Fixture("format1.mid") << QStringLiteral("format1.mid") << 480;
        QTest::newRow("not a MIDI file: cleared") << Fixture("no_mthd.mid") << QStringLiteral("no_mthd.mid") << 0;
    }
    void midiTitleStoresTheRecord()
    {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QFETCH(int, division);
        // The record is first filled from another file, so each row proves MidiTitle replaces it
        // whole.
        Program().MidiInfo = ReadMidiInfo(Fixture("smpte.mid"));
        QCOMPARE(MidiTitle(path), title);
        QCOMPARE(int(Program().MidiInfo.division), division);
        QVERIFY(Program().MidiInfo == ReadMidiInfo(path));
    }

    void aviHeader_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("real 64 x 48 AVI") << QStringLiteral("small.avi") << 64 << 48;
        // 72 bytes are enough for the frame size. One byte fewer gives zeros, as do empty and
        // missing files.
        QTest::newRow("its first 72 bytes") << QStringLiteral("exact72.avi") << 64 << 48;
        QTest::newRow("71 bytes") << QStringLiteral("short71.avi") << 0 << 0;
        QTest::newRow("empty") << QStringLiteral("empty.avi") << 0 << 0;
        QTest::newRow("missing") << QStringLiteral("no such file.avi") << 0 << 0;
    }
    void aviHeader()
    {
        QFETCH(QString, name);
        QFETCH(int, width);
        QFETCH(int, height);
        const QString path = QStringLiteral(VSPL_FIXTURES) + name;
        // Only small.avi depends on ffmpeg; the truncated fixtures are never skipped.
        if (name == QLatin1String("small.avi") && !QFileInfo::exists(path))
            QSKIP("ffmpeg was not there to make the AVI fixture");
        const AviInfo got = ReadAviHeader(path);
        // The record holds the name without its folder.
        QCOMPARE(got.fileName, name);
        QCOMPARE(int(got.frameWidth), width);
        QCOMPARE(int(got.frameHeight), height);
    }

    // A file larger than the reader takes is searched in its first part only, and quickly.
    void hugeMidiFileIsReadInPart()
    {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("big.mid")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray head;
        QFile name(Fixture("name_no_text.mid"));
        QVERIFY(name.open(QIODevice::ReadOnly));
        head = name.readAll();
        f.write(head);
        // resize fills the rest with zero bytes, making the file four times the read limit with
        // the title event at its start.
        f.resize(static_cast<qint64>(kMidiReadLimit) * 4);
        f.close();
        const MidiInfo got = ReadMidiInfo(f.fileName());
        // The title still comes from the head, which lies inside the limit.
        QCOMPARE(got.title, QStringLiteral("Only a name"));
    }
};

QTEST_MAIN(InfoReadersTest)
#include "info_readers_test.moc"
