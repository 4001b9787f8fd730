// The information windows with a recording stand-in engine: the MPEG window's texts, boxes and
// genre list, WRITE's record as the engine receives it, the technical window's value table, the
// WAVE and MIDI windows following the files the main window loads, the title label's click, the
// Escape pattern and dragging.
#include "engines/Mci.h"
#include "engines/Vbmp3.h"
#include "info/frmMIDIInfo.h"
#include "info/frmMPEGInfo.h"
#include "info/frmTech.h"
#include "info/frmWAVEInfo.h"
#include "state/ProgramState.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "player/frmMain.h"
#include "vspl/FileListBox.h"
#include "vspl/shell.h"
#include "vbmp3_standin.h"

#include <QApplication>
#include <QClipboard>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <dlfcn.h>

using namespace vspl;

namespace {

// A text field's bytes as the record holds them.
QByteArray Field(const char* field, std::size_t size) { return QByteArray(field, qsizetype(size)); }
// Takes the whole array, NULs included, so comparisons see the padding byte for byte.
template <std::size_t N> QByteArray Field(const char (&f)[N]) { return Field(f, N); }
// Zero-fills the field, then copies at most N bytes. Bytes that fill the field leave no
// terminator, which the 128-character title relies on.
template <std::size_t N> void Put(char (&f)[N], const QByteArray& bytes)
{
    std::memset(f, 0, N);
    std::memcpy(f, bytes.constData(), std::min<std::size_t>(N, std::size_t(bytes.size())));
}
// Pads with blanks up to size; text must not be longer than size.
QByteArray Padded(const QByteArray& text, int size) { return text + QByteArray(size - text.size(), ' '); }

void SendKey(QWidget* w, QEvent::Type type, int key, bool autoRepeat = false)
{
    // An Escape event carries the escape character as its text, as a real key press does.
    // autoRepeat marks the repeats the Escape tests send.
    QKeyEvent e(type, key, Qt::NoModifier, key == Qt::Key_Escape ? QStringLiteral("\x1b") : QString(), autoRepeat);
    QApplication::sendEvent(w, &e);
}

// A canonical PCM WAVE file of a few samples.
void WriteWave(const QString& path, std::int32_t rate, std::int16_t channels, std::int16_t bits,
               std::int16_t tag = 1)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setByteOrder(QDataStream::LittleEndian);
    // For 2 channels at 16 bits, block is 4 and data is 8 blocks = 32 bytes, so the RIFF size is
    // 36 + 32 = 68.
    const std::int16_t block = std::int16_t(channels * bits / 8);
    const std::int32_t data = block * 8;
    s.writeRawData("RIFF", 4);
    s << std::int32_t(36 + data);
    s.writeRawData("WAVEfmt ", 8);
    // The 16-byte fmt body holds tag, channels, rate, rate × block, block and bits, all
    // little-endian.
    s << std::int32_t(16) << tag << channels << rate << std::int32_t(rate * block) << block << bits;
    s.writeRawData("data", 4);
    s << data;
    b.append(QByteArray(data, '\0'));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b);
}

// A standard MIDI file with the given header values and that many empty tracks.
void WriteMidi(const QString& path, int format, int tracks, int division)
{
    QByteArray b("MThd\0\0\0\6", 8);
    // Format, tracks and division follow as big-endian 16-bit values, high byte first.
    for (int v : {format, tracks, division})
        b.append(char(v >> 8)).append(char(v & 0xFF));
    for (int i = 0; i < tracks; ++i)
        b.append(QByteArray("MTrk\0\0\0\4\0\xFF\x2F\0", 12));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(b);
}

} // namespace

// Drives the information windows directly and through a main window, with engine_ recording every
// engine call they make.
class InfoWindowsTest : public QObject {
    Q_OBJECT

    StandinEngine engine_;
    QTemporaryDir dir_;

    // The current track as loading an MPEG file leaves it.
    void SetMpegTrack()
    {
        // Program state is replaced whole, so no field from an earlier test reaches the window's
        // texts.
        auto& P = Program();
        P = ProgramState{};
        P.IsMpegAudio = true;
        P.CurrentPath = "/music/Some folder/A song.mp3";
        // The first eight values are the technical fields from version to emphasis. The rest are 2
        // channels, 128 kbit/s, 44100 Hz, 2993152 bytes, 7160 frames and 187 seconds, as the
        // labels show.
        P.MpegInfo = {1, 3, 0, 0, 1, 1, 1, 0, 2, 128, 44100, 2993152, 7160, 187};
        Put(P.TagInfo.title, QByteArray(128, 'T')); // no NUL: all 128 characters
        Put(P.TagInfo.artist, "Artist");
        Put(P.TagInfo.album, "Album");
        // The year field has 5 bytes: four digits and a NUL.
        Put(P.TagInfo.year, QByteArray("2001\0", 5));
        Put(P.TagInfo.comment, "Comment");
        P.TagInfo.genreIndex = 200; // past the engine's list
        Put(P.TagInfo.genreText, "Chiptune");
    }

    // Every window this test left open is unloaded and gone.
    void CloseAll()
    {
        // Each dialog still loaded is unloaded. Deferred deletions are then flushed so its window
        // is destroyed before the next test begins.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<DialogWindow*>(w); d && !d->isUnloaded())
                d->Unload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

private slots:
    void initTestCase()
    {
        shell::SetMessageHandler([](shell::MessageIcon, const QString&, const QString& text) {
            QFAIL(qPrintable("unexpected message: " + text));
        });
        // Vbmp3 and engine_ load from the same folder, so calls made through Vbmp3 reach engine_,
        // which records them.
        QVERIFY(Vbmp3::instance().load(VSPL_STANDIN_DIR));
        QVERIFY(engine_.bind(QStringLiteral(VSPL_STANDIN_DIR)));
        QVERIFY(dir_.isValid());
    }
    // Runs after every test, so a failed check cannot leave a window for the next one.
    void cleanup() { CloseAll(); }

    // ---- The MPEG information window --------------------------------------------------------

    void mpegWindowTexts()
    {
        SetMpegTrack();
        // take() returns and empties the call list, so only the calls Load makes are compared
        // below.
        engine_.take();
        frmMPEGInfo w;
        w.Load();

        // The genre list: indexes from 0 until the first without a name, blanks trimmed.
        QStringList asked;
        // Load asks for genres 0 to 6. Genre 6 has no name and ends the list, leaving six entries
        // and LastGenre 5.
        for (int i = 0; i <= 6; ++i)
            asked << "getGenre " + QString::number(i);
        QCOMPARE(engine_.take(), asked);
        QStringList names;
        for (int i = 0; i < w.cboGenre->count(); ++i)
            names << w.cboGenre->itemText(i);
        QCOMPARE(names, QStringList({"Blues", "Classic Rock", "Country", "Dance", "Disco", "Funk"}));
        QCOMPARE(w.LastGenre, 5);
        QCOMPARE(w.InfoPath, Program().CurrentPath);

        QCOMPARE(w.lblFileName->text(), QString("FileName : A song.mp3"));
        QCOMPARE(w.lblChannels->text(), QString("Channels : 2"));
        QCOMPARE(w.lblBitRate->text(), QString("BitRate : 128 kbit/s"));
        QCOMPARE(w.lblSamplingRate->text(), QString("SamplingRate : 44100 Hz"));
        QCOMPARE(w.lblFileSize->text(), QString("FileSize : 2993152 Bytes"));
        QCOMPARE(w.lblFlames->text(), QString("Flame : 7160 Flames"));
        // 187 s is 3 minutes and 7 seconds, joined with " : " and without zero padding.
        QCOMPARE(w.lblTotalsec->text(), QString("PlayTime : 3 : 7"));

        QCOMPARE(w.txtTitle->text(), QString(128, 'T'));
        QCOMPARE(w.txtArtist->text(), QString("Artist"));
        QCOMPARE(w.txtAlbum->text(), QString("Album"));
        QCOMPARE(w.txtYear->text(), QString("2001"));
        QCOMPARE(w.txtComment->text(), QString("Comment"));
        QCOMPARE(w.cboGenre->currentIndex(), 0); // a genre past the list shows entry 0
        QCOMPARE(w.windowTitle(), QString("MPEG Information"));
        QCOMPARE(w.Label2->text(), QString("TECHNICAL INFORMATION"));
        QCOMPARE(w.TagWrite->text(), QString("WRITE"));
        QCOMPARE(w.Label1->text(), QString("O  K"));
    }

    void genreSelection_data()
    {
        QTest::addColumn<int>("genreIndex");
        QTest::addColumn<int>("selected");
        QTest::newRow("in the list") << 3 << 3;
        QTest::newRow("last of the list") << 5 << 5;
        QTest::newRow("one past the list") << 6 << 0;
        QTest::newRow("none of ID3v1's") << 255 << 0;
        // A negative index selects nothing, while any index above LastGenre falls back to entry 0.
        QTest::newRow("negative") << -1 << -1;
    }
    void genreSelection()
    {
        QFETCH(int, genreIndex);
        QFETCH(int, selected);
        SetMpegTrack();
        Program().TagInfo.genreIndex = genreIndex;
        frmMPEGInfo w;
        w.Load();
        QCOMPARE(w.cboGenre->currentIndex(), selected);
    }

    void playTime_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("187") << 187 << "PlayTime : 3 : 7";
        QTest::newRow("under a minute") << 59 << "PlayTime : 0 : 59";
        // 3600 s gives 60 minutes: minutes never roll over into hours.
        QTest::newRow("whole minutes") << 3600 << "PlayTime : 60 : 0";
        QTest::newRow("zero") << 0 << "PlayTime : 0 : 0";
    }
    void playTime()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        SetMpegTrack();
        Program().MpegInfo.totalSec = seconds;
        frmMPEGInfo w;
        w.Load();
        QCOMPARE(w.lblTotalsec->text(), text);
    }

    void yearKeys()
    {
        SetMpegTrack();
        Put(Program().TagInfo.year, "");
        frmMPEGInfo w;
        w.Load();
        w.show();
        QLineEdit* year = w.txtYear;
        year->setFocus();
        // Each disallowed character is dropped as it is typed, so "1a9-8 x" keeps only 198.
        QTest::keyClicks(year, "1a9-8 x");
        QCOMPARE(year->text(), QString("198")); // letters, signs and blanks are discarded
        QTest::keyClick(year, Qt::Key_Backspace);
        QCOMPARE(year->text(), QString("19"));
        // The box holds four digits: "9945" typed after "19" adds 99 and refuses 45.
        QTest::keyClicks(year, "9945");
        QCOMPARE(year->text(), QString("1999")); // a fifth digit is refused
        // Pasting letters adds nothing.
        year->clear();
        QApplication::clipboard()->setText("ab12");
        // A paste holding letters is refused whole, not filtered down to its digits, through both
        // Ctrl+V and paste().
        QTest::keyClick(year, Qt::Key_V, Qt::ControlModifier);
        year->paste();
        QCOMPARE(year->text(), QString(""));
        QApplication::clipboard()->setText("2024");
        year->paste();
        QCOMPARE(year->text(), QString("2024"));
    }

    void boxLengths()
    {
        SetMpegTrack(); // a title of 128 characters
        frmMPEGInfo w;
        w.Load();
        w.show();
        // Typed text stops at 30 characters.
        w.txtArtist->clear();
        QTest::keyClicks(w.txtArtist, QString(40, 'a'));
        // Ten of the 40 typed characters are refused.
        QCOMPARE(w.txtArtist->text(), QString(30, 'a'));
        // The loaded 128 characters stay; typing cannot make them longer, deleting works.
        w.txtTitle->setFocus();
        w.txtTitle->end(false);
        QTest::keyClicks(w.txtTitle, "xyz");
        // The three typed characters are refused because the text already exceeds the typing
        // limit.
        QCOMPARE(w.txtTitle->text(), QString(128, 'T'));
        QTest::keyClick(w.txtTitle, Qt::Key_Backspace);
        QCOMPARE(w.txtTitle->text(), QString(127, 'T'));
    }

    void genreKeys()
    {
        SetMpegTrack();
        Program().TagInfo.genreIndex = 2;
        frmMPEGInfo w;
        w.Load();
        w.show();
        w.cboGenre->setFocus();
        QTest::keyClicks(w.cboGenre, "Disco"); // typed characters choose nothing
        // Still the loaded entry 2, although "Disco" is entry 4.
        QCOMPARE(w.cboGenre->currentIndex(), 2);
        QTest::keyClick(w.cboGenre, Qt::Key_Down); // the list still answers the arrows
        QCOMPARE(w.cboGenre->currentIndex(), 3);
    }

    // ---- WRITE --------------------------------------------------------------------------------

    void writeSendsTheEditedRecord()
    {
        SetMpegTrack();
        frmMPEGInfo w;
        w.Load();
        w.show();
        w.txtTitle->clear(); // an empty title is sent as 128 blanks
        // Non-ASCII text is sent as UTF-8 bytes, padded with blanks.
        w.txtArtist->setText(QString::fromUtf8("Ärtist 日本"));
        w.txtAlbum->setText("Album");
        w.txtYear->setText("1999");
        w.txtComment->setText(QString(30, 'c'));
        w.cboGenre->setFocus();
        // The loaded 200 showed as entry 0, so Down picks entry 1, Classic Rock.
        QTest::keyClick(w.cboGenre, Qt::Key_Down); // the user picks entry 1
        QCOMPARE(w.cboGenre->currentIndex(), 1);

        // The main window has moved on meanwhile: the file written is still the window's.
        const QString infoPath = Program().CurrentPath;
        Program().CurrentPath = "/music/Some folder/Another.mp3";
        ::TagInfo reread{};
        Put(reread.title, "Reread");
        reread.genreIndex = 7;
        engine_.reportTag(&reread);
        engine_.take();

        QTest::mouseClick(w.TagWrite, Qt::LeftButton);

        ::TagInfo sent{};
        const char* path = nullptr;
        std::int32_t v1 = 0, v2 = 0;
        // Exactly one write. The calls are setTagInfo on the window's own path, then getTagInfo to
        // re-read the tag.
        QCOMPARE(engine_.written(&sent, &path, &v1, &v2), 1);
        QCOMPARE(engine_.take(), QStringList({"setTagInfo " + infoPath, "getTagInfo"}));
        QCOMPARE(QString::fromUtf8(path), infoPath);
        QCOMPARE(v1, 1);
        QCOMPARE(v2, 1);
        QCOMPARE(Field(sent.title), QByteArray(128, ' '));
        QCOMPARE(Field(sent.artist), Padded("\xC3\x84rtist \xE6\x97\xA5\xE6\x9C\xAC", 128));
        QCOMPARE(Field(sent.album), Padded("Album", 128));
        // Every field is blank-padded to its full size: "1999" plus one blank in 5 bytes, and 30 c
        // plus 98 blanks in 128.
        QCOMPARE(Field(sent.year), QByteArray("1999 "));
        QCOMPARE(Field(sent.comment), QByteArray(30, 'c') + QByteArray(98, ' '));
        QCOMPARE(sent.genreIndex, 1);
        // The genre text sent is the picked entry's name, not the loaded "Chiptune".
        QCOMPARE(Field(sent.genreText), Padded("Classic Rock", 128));
        // The current track's record now holds the engine's tag; the boxes keep what was typed.
        QCOMPARE(Field(Program().TagInfo.title), Field(reread.title));
        QCOMPARE(Program().TagInfo.genreIndex, 7);
        // WRITE leaves the boxes as typed; only the stored record takes the re-read tag.
        QCOMPARE(w.txtArtist->text(), QString::fromUtf8("Ärtist 日本"));
    }

    // Text longer than its field is cut on a character boundary, never inside a UTF-8 sequence.
    void writeCutsWholeCharacters()
    {
        SetMpegTrack();
        frmMPEGInfo w;
        w.Load();
        w.txtTitle->setText(QString(127, 'a') + QString::fromUtf8("é"));
        w.txtYear->setText(QString::fromUtf8("ééé"));
        w.txtAlbum->setText(QString(42, QChar(0x65E5))); // 126 bytes, then one that does not fit
        w.txtAlbum->setText(w.txtAlbum->text() + QChar(0x672C));
        QTest::mouseClick(w.TagWrite, Qt::LeftButton);
        ::TagInfo sent{};
        const char* path = nullptr;
        std::int32_t v1 = 0, v2 = 0;
        QCOMPARE(engine_.written(&sent, &path, &v1, &v2) > 0, true);
        // 127 a plus é's two bytes make 129, over 128, so é is dropped whole and one blank pads
        // the field.
        QCOMPARE(Field(sent.title), QByteArray(127, 'a') + ' ');
        // The year takes 5 bytes. Two é use 4, a third would need 6, so one blank follows.
        QCOMPARE(Field(sent.year), QByteArray("\xC3\xA9\xC3\xA9 "));
        // 42 characters of 3 bytes make 126. The 43rd would reach 129, so two blanks pad instead.
        QCOMPARE(Field(sent.album), QString(42, QChar(0x65E5)).toUtf8() + "  ");
    }

    // The genre WRITE sends: the entry the user picked, otherwise the genre the file had.
    void writeGenre_data()
    {
        QTest::addColumn<int>("loadedIndex");
        QTest::addColumn<int>("pickDowns"); // -1: nothing picked
        QTest::addColumn<int>("sentIndex");
        QTest::addColumn<QByteArray>("sentText");
        // An untouched list sends the loaded index and genre text unchanged, even when the index
        // lies past the list.
        QTest::newRow("untouched, in the list") << 3 << -1 << 3 << QByteArray("Chiptune");
        QTest::newRow("untouched, past the list") << 200 << -1 << 200 << QByteArray("Chiptune");
        QTest::newRow("none selected") << -1 << -1 << -1 << QByteArray("Chiptune");
        // Picking entry 0 while 200 was shown as 0 still counts as a pick, so 0 and Blues are
        // sent.
        QTest::newRow("picked entry 0 itself") << 200 << 0 << 0 << QByteArray("Blues");
        // The loaded 3 shows entry 3, and two further down gives 5, Funk.
        QTest::newRow("picked another") << 3 << 2 << 5 << QByteArray("Funk");
    }
    void writeGenre()
    {
        QFETCH(int, loadedIndex);
        QFETCH(int, pickDowns);
        QFETCH(int, sentIndex);
        QFETCH(QByteArray, sentText);
        SetMpegTrack();
        Program().TagInfo.genreIndex = loadedIndex;
        frmMPEGInfo w;
        w.Load();
        if (pickDowns >= 0) {
            // A choice from the list, as the mouse makes it.
            const int target = w.cboGenre->currentIndex() + pickDowns;
            // setCurrentIndex alone does not emit activated, which only user interaction emits, so
            // the signal is sent by hand.
            w.cboGenre->setCurrentIndex(target);
            emit w.cboGenre->activated(target);
        }
        QTest::mouseClick(w.TagWrite, Qt::LeftButton);
        ::TagInfo sent{};
        const char* path = nullptr;
        std::int32_t v1 = 0, v2 = 0;
        QVERIFY(engine_.written(&sent, &path, &v1, &v2) > 0);
        QCOMPARE(sent.genreIndex, sentIndex);
        QCOMPARE(Field(sent.genreText), Padded(sentText, 128));
    }

    // ---- The technical window ---------------------------------------------------------------

    void techTable_data()
    {
        QTest::addColumn<int>("field"); // index of the field in MpegInfo
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("label"); // index of the label
        QTest::addColumn<QString>("text");
        // The rows show the fallbacks. Version is printed as its number, layers other than 1 and 2
        // read Layer-3, and any nonzero CRC reads Enable. Mode 2 and modes outside 0, 1 and 3 read
        // Mono; emphasis 3 and out-of-range values read CCITT j.17.
        const struct {
            int field, value, label;
            const char* text;
        } rows[] = {
            {0, 1, 0, "MPEG Version : MPEG-1"}, {0, 2, 0, "MPEG Version : MPEG-2"},
            {0, 25, 0, "MPEG Version : MPEG-25"}, {0, -3, 0, "MPEG Version : MPEG--3"},
            {1, 1, 1, "Layer : Layer-1"}, {1, 2, 1, "Layer : Layer-2"}, {1, 3, 1, "Layer : Layer-3"},
            {1, 0, 1, "Layer : Layer-3"}, {1, 4, 1, "Layer : Layer-3"},
            {2, 0, 2, "CRC : Disable"}, {2, 1, 2, "CRC : Enable"}, {2, -1, 2, "CRC : Enable"},
            {3, 0, 3, "Extension : None"}, {3, 1, 3, "Extension : Private"},
            {4, 0, 4, "Mode : Stereo"}, {4, 1, 4, "Mode : Joint Stereo"}, {4, 2, 4, "Mode : Mono"},
            {4, 3, 4, "Mode : Dual Channel"}, {4, 4, 4, "Mode : Mono"}, {4, -1, 4, "Mode : Mono"},
            {5, 0, 5, "Copyright : Exist"}, {5, 1, 5, "Copyright : None"},
            {6, 0, 6, "Original : Copy"}, {6, 1, 6, "Original : Original"},
            {7, 0, 7, "Emphasis : None"}, {7, 1, 7, "Emphasis : 50/15ms"},
            {7, 2, 7, "Emphasis : Reserved"}, {7, 3, 7, "Emphasis : CCITT j.17"},
            {7, 9, 7, "Emphasis : CCITT j.17"}, {7, -1, 7, "Emphasis : CCITT j.17"},
        };
        // Row names join text and value, so rows that share a text stay distinct.
        for (const auto& r : rows)
            QTest::addRow("%s from %d", r.text, r.value)
                << r.field << r.value << r.label << QString(r.text);
    }
    void techTable()
    {
        QFETCH(int, field);
        QFETCH(int, value);
        QFETCH(int, label);
        QFETCH(QString, text);
        auto& m = Program().MpegInfo;
        // A baseline where every field shows a known text; each row then overwrites one field.
        m = {1, 3, 0, 0, 0, 1, 1, 0, 2, 128, 44100, 1000, 10, 10};
        // Treats the leading int32 fields of MpegInfo as consecutive, so indexes 0 to 7 run from
        // version to emphasis in the labels array's order.
        std::int32_t* fields = &m.version;
        fields[field] = value;
        frmTech w;
        w.Load();
        QLabel* labels[] = {w.lblVersion, w.lblLayer,     w.lblCRCDisable, w.lblExtension,
                            w.lblMode,    w.lblCopyright, w.lblOriginal,   w.lblEmphasis};
        QCOMPARE(labels[label]->text(), text);
    }

    // TECHNICAL INFORMATION opens one technical window, which stays when the MPEG window closes
    // and shows MpegInfo as the main window last filled it.
    void technicalFromMpegWindow()
    {
        SetMpegTrack();
        // Open with no parent creates and shows the window, then returns it.
        auto* mpeg = frmMPEGInfo::Open(nullptr);
        // Changed after the MPEG window loaded, to show the technical window reads MpegInfo when
        // it loads itself.
        Program().MpegInfo.layer = 2; // another track loaded since
        QTest::mouseClick(mpeg->Label2, Qt::LeftButton);
        frmTech* tech = frmTech::Loaded();
        QVERIFY(tech && tech->isVisible());
        QCOMPARE(tech->lblLayer->text(), QString("Layer : Layer-2"));
        Program().MpegInfo.layer = 1;
        QTest::mouseClick(mpeg->Label2, Qt::LeftButton);
        QCOMPARE(frmTech::Loaded(), tech); // brought forward, not reloaded
        // The second click did not reload, so layer 1 is not shown.
        QCOMPARE(tech->lblLayer->text(), QString("Layer : Layer-2"));
        // Label1 is the MPEG window's OK. Closing it leaves the technical window open.
        QTest::mouseClick(mpeg->Label1, Qt::LeftButton);
        QVERIFY(!frmMPEGInfo::Loaded());
        QCOMPARE(frmTech::Loaded(), tech);
        QVERIFY(tech->isVisible());
    }

    // ---- Escape, OK and dragging --------------------------------------------------------------

    void escapeOnEveryControl()
    {
        SetMpegTrack();
        const auto mpegControls = [](frmMPEGInfo* w) {
            return QList<QWidget*>{w, w->txtTitle, w->txtArtist, w->txtAlbum, w->txtYear, w->txtComment,
                                   w->cboGenre};
        };
        // Indexes 0 to 6 cover the window itself, each edit box and the genre list.
        for (int i = 0; i < 7; ++i) {
            auto* w = frmMPEGInfo::Open(nullptr);
            QWidget* control = mpegControls(w)[i];
            // Recorded before the press so the pressed offset can be measured.
            const QPoint okAt = w->Label1->pos();
            SendKey(control, QEvent::KeyPress, Qt::Key_Escape);
            SendKey(control, QEvent::KeyPress, Qt::Key_Escape, true); // the key repeats
            SendKey(control, QEvent::KeyPress, Qt::Key_Escape, true);
            // One press plus two repeats press the OK label only once: it takes the pressed colour
            // and shifts by NudgePx(10) each way, not three times that.
            QVERIFY(w->Label1->isPressed());
            QCOMPARE(w->Label1->foreColour(), kPressedColour);
            QCOMPARE(w->Label1->pos(), okAt + QPoint(NudgePx(10), NudgePx(10))); // pressed once
            QVERIFY(w->isVisible());
            // Only the release closes and unloads the window, and the caption colour returns.
            SendKey(control, QEvent::KeyRelease, Qt::Key_Escape);
            QVERIFY2(!frmMPEGInfo::Loaded(), qPrintable(control->objectName() + QString::number(i)));
            QVERIFY(!w->isVisible());
            QCOMPARE(w->Label1->foreColour(), kCaptionColour);
        }
        // The technical, WAVE and MIDI windows close on the same press-repeat-release pattern.
        QList<DialogWindow*> others{frmTech::Open(nullptr), frmWAVEInfo::Open(nullptr), frmMIDIInfo::Open(nullptr)};
        for (DialogWindow* w : others) {
            SendKey(w, QEvent::KeyPress, Qt::Key_Escape);
            SendKey(w, QEvent::KeyPress, Qt::Key_Escape, true);
            QVERIFY(w->isVisible());
            SendKey(w, QEvent::KeyRelease, Qt::Key_Escape);
            QVERIFY(w->isUnloaded());
        }
        QVERIFY(!frmTech::Loaded() && !frmWAVEInfo::Loaded() && !frmMIDIInfo::Loaded());
    }

    void okAndDragging()
    {
        SetMpegTrack();
        QList<DialogWindow*> windows{frmMPEGInfo::Open(nullptr), frmTech::Open(nullptr),
                                     frmWAVEInfo::Open(nullptr), frmMIDIInfo::Open(nullptr)};
        for (DialogWindow* w : windows) {
            // Positions and global mapping are reliable only once the window is exposed.
            QVERIFY(QTest::qWaitForWindowExposed(w));
            const QPoint at = w->pos();
            const QPoint grab(3, 3); // the background, inside the border
            const QPoint g = w->mapToGlobal(grab);
            // A right-button press, its release and then a move must leave the window where it
            // was.
            QMouseEvent right(QEvent::MouseButtonPress, grab, g, Qt::RightButton, Qt::RightButton, {});
            QApplication::sendEvent(w, &right);
            QMouseEvent up0(QEvent::MouseButtonRelease, grab, g, Qt::RightButton, {}, {});
            QApplication::sendEvent(w, &up0);
            QMouseEvent move0(QEvent::MouseMove, grab + QPoint(40, 30), g + QPoint(40, 30), Qt::NoButton, {}, {});
            QApplication::sendEvent(w, &move0);
            QCOMPARE(w->pos(), at); // a right-button press does not move the window
            // A left press, then a move with the left button held, drags the window by the move's
            // 40, 30 offset.
            QMouseEvent press(QEvent::MouseButtonPress, grab, g, Qt::LeftButton, Qt::LeftButton, {});
            QApplication::sendEvent(w, &press);
            QMouseEvent move(QEvent::MouseMove, grab + QPoint(40, 30), g + QPoint(40, 30), Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(w, &move);
            QMouseEvent release(QEvent::MouseButtonRelease, grab, g + QPoint(40, 30), Qt::LeftButton, {}, {});
            QApplication::sendEvent(w, &release);
            QCOMPARE(w->pos(), at + QPoint(40, 30));
        }
        // OK closes each window.
        auto* mpeg = frmMPEGInfo::Loaded();
        // Label1 is OK in every window, and each click unloads its window.
        QTest::mouseClick(mpeg->Label1, Qt::LeftButton);
        QTest::mouseClick(frmTech::Loaded()->Label1, Qt::LeftButton);
        QTest::mouseClick(frmWAVEInfo::Loaded()->Label1, Qt::LeftButton);
        auto* midi = frmMIDIInfo::Loaded();
        QTest::mouseClick(midi->Label1, Qt::LeftButton);
        QVERIFY(!frmMPEGInfo::Loaded() && !frmTech::Loaded() && !frmWAVEInfo::Loaded() && !frmMIDIInfo::Loaded());
    }

    // ---- The title label and the WAVE and MIDI windows ----------------------------------------

    void titleClickFollowsTheCurrentFile()
    {
        Program() = ProgramState{};
        const QString music = dir_.path() + "/music/";
        QDir().mkpath(music);
        // Two WAVE files, two MIDI files and empty MP3 and AVI files, named a to f so list indexes
        // 0 to 5 follow that order.
        WriteWave(music + "a.wav", 22050, 2, 16);
        WriteWave(music + "b.wav", 8000, 1, 8, std::int16_t(0xFFFE));
        WriteMidi(music + "c.mid", 1, 3, 480);
        WriteMidi(music + "d.mid", 0, 1, 96);
        for (const char* name : {"e.mp3", "f.avi"}) {
            QFile f(music + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString ini = music + "vspl.ini";
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The settings point the file list at the folder and select index 0, so Load leaves a.wav
        // as the current file.
        f.write(("[AppSetting]\nFPath=" + music + "\nListIndex=0\nShowTitle=False\n").toUtf8());
        f.close();
        frmMain main(AppPaths{VSPL_STANDIN_DIR, ini});
        QVERIFY(main.Load());
        // Answers 5000 to the length query and an empty string to anything else. The copy includes
        // the terminator when it fits in n bytes.
        SetMciService([](const char* c, char* b, unsigned n, void*) {
            const QByteArray answer = QByteArray(c) == "status MediaFile length" ? "5000" : "";
            std::memcpy(b, answer.constData(), std::min<std::size_t>(n - 1, std::size_t(answer.size()) + 1));
            return 0;
        });

        // a.wav is loaded: the WAVE window.
        QCOMPARE(main.state.CurrentFile, QString("a.wav"));
        // The title label opens the window matching the current file's type.
        QTest::mouseClick(main.lblTitle, Qt::LeftButton);
        frmWAVEInfo* wave = frmWAVEInfo::Loaded();
        QVERIFY(wave && wave->isVisible());
        QVERIFY(!frmMIDIInfo::Loaded() && !frmMPEGInfo::Loaded());
        QCOMPARE(wave->windowTitle(), QString("WAVE Infomation"));
        // From a.wav: 36 + 32 = 68 bytes, and 22050 × 4 = 88200 average bytes.
        const QStringList first{"FileType : RIFF", "FileSize : 68 Bytes", "FormType : WAVE",
                                "SubChankName : fmt ", "FormatSize : 16", "FormatType : 1",
                                "Channels : 2", "SamplingRate : 22050 Hz",
                                "AvarageBytes : 88200 Bytes/sec", "BlockSize : 4", "SampleBits : 16"};
        const auto waveTexts = [wave] {
            QStringList t;
            for (QLabel* l : {wave->lblFileType, wave->lblFileSize, wave->lblFormType, wave->lblSubChankName,
                              wave->lblFormatSize, wave->lblFormatType, wave->lblChannels,
                              wave->lblSamplingRate, wave->lblAvgBytes, wave->lblBlockSize, wave->lblSampleBits})
                t << l->text();
            return t;
        };
        QCOMPARE(waveTexts(), first);
        // The window refreshes on a 500 ms timer, not when a file loads.
        QVERIFY(wave->Timer1.isActive());
        QCOMPARE(wave->Timer1.interval(), 500);

        // Another WAVE file: every line changes at the window's next tick.
        main.File1->setListIndex(1);
        // Unchanged right after the load; the texts follow only at the next tick.
        QCOMPARE(waveTexts(), first);
        // From b.wav: tag 0xFFFE reads as -2. One channel at 8 bits gives block 1 and data 8, so
        // 36 + 8 = 44 bytes and 8000 average bytes.
        const QStringList second{"FileType : RIFF", "FileSize : 44 Bytes", "FormType : WAVE",
                                 "SubChankName : fmt ", "FormatSize : 16", "FormatType : -2",
                                 "Channels : 1", "SamplingRate : 8000 Hz",
                                 "AvarageBytes : 8000 Bytes/sec", "BlockSize : 1", "SampleBits : 8"};
        QElapsedTimer clock;
        clock.start();
        // Allows up to 5 s for a tick; the elapsed time is logged.
        QTRY_COMPARE_WITH_TIMEOUT(waveTexts(), second, 5000);
        qInfo("WAVE window followed the load after %lld ms", clock.elapsed());
        // The title label again only brings the open window forward.
        QTest::mouseClick(main.lblTitle, Qt::LeftButton);
        QCOMPARE(frmWAVEInfo::Loaded(), wave);

        // A MIDI file: the MIDI window; the WAVE window keeps the last WAVE file.
        main.File1->setListIndex(2);
        // A MIDI file opens the MIDI window while the WAVE window stays open.
        QTest::mouseClick(main.lblTitle, Qt::LeftButton);
        frmMIDIInfo* midi = frmMIDIInfo::Loaded();
        QVERIFY(midi && midi->isVisible());
        QCOMPARE(midi->windowTitle(), QString("MIDI Information"));
        const auto midiTexts = [midi] {
            return QStringList{midi->lblFormat->text(), midi->lblTracks->text(), midi->lblDivision->text()};
        };
        QCOMPARE(midiTexts(), QStringList({"Format : 1", "Tracks : 3", "Division : 480"}));
        QVERIFY(midi->Timer1.isActive());
        QCOMPARE(midi->Timer1.interval(), 500);
        main.File1->setListIndex(3);
        QTRY_COMPARE_WITH_TIMEOUT(midiTexts(), QStringList({"Format : 0", "Tracks : 1", "Division : 96"}), 5000);
        // Longer than one 500 ms tick, so the WAVE window has had a chance to refresh, yet it
        // keeps b.wav.
        QTest::qWait(600);
        QCOMPARE(waveTexts(), second);

        // An MPEG file: the MPEG window.
        main.File1->setListIndex(4);
        // An empty file with the mp3 extension is still treated as MPEG audio.
        QVERIFY(Program().IsMpegAudio);
        QTest::mouseClick(main.lblTitle, Qt::LeftButton);
        frmMPEGInfo* mpeg = frmMPEGInfo::Loaded();
        QVERIFY(mpeg && mpeg->isVisible());
        QCOMPARE(mpeg->lblFileName->text(), QString("FileName : e.mp3"));
        // e.mp3 is empty, so its play time is 0.
        QCOMPARE(mpeg->lblTotalsec->text(), QString("PlayTime : 0 : 0"));
        // Clicking again after another track was loaded does not refresh it.
        Program().MpegInfo.totalSec = 187;
        QTest::mouseClick(main.lblTitle, Qt::LeftButton);
        QCOMPARE(frmMPEGInfo::Loaded(), mpeg);
        QCOMPARE(mpeg->lblTotalsec->text(), QString("PlayTime : 0 : 0"));
        // After OK the next click loads it afresh.
        QTest::mouseClick(mpeg->Label1, Qt::LeftButton);
        QTest::mouseClick(main.lblTitle, Qt::LeftButton);
        QVERIFY(frmMPEGInfo::Loaded());
        // Loaded afresh, so the 187 s set earlier now shows as 3 : 7.
        QCOMPARE(frmMPEGInfo::Loaded()->lblTotalsec->text(), QString("PlayTime : 3 : 7"));
        // Closed so the AVI check starts with no window loaded.
        CloseAll();

        // An AVI file: nothing opens.
        main.File1->setListIndex(5);
        QCOMPARE(main.state.CurrentExt, QString("avi"));
        QTest::mouseClick(main.lblTitle, Qt::LeftButton);
        // No information window exists for an AVI file.
        QVERIFY(!frmMPEGInfo::Loaded() && !frmWAVEInfo::Loaded() && !frmMIDIInfo::Loaded());
        CloseAll();
        // Cleared so later code sees no MCI service.
        SetMciService(nullptr);
    }
};

QTEST_MAIN(InfoWindowsTest)
#include "info_windows_test.moc"
