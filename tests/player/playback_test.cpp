// The player with its real engines: the sample folder's music list, an MP3 that plays and shows
// its time, a WAVE file whose end moves on to the video; one-second tones through the end of a
// list in each repeat mode; seeking by the bar and by STEP; broken and awkward files.
#include "companions/frmAVI.h"
#include "companions/frmLyrics.h"
#include "engines/Vbmp3.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "player/frmMain.h"
#include "vspl/FileListBox.h"
#include "vspl/shell.h"

#include <QListWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace vspl;

namespace {

void Copy(const QString& from, const QString& to) { QVERIFY2(QFile::copy(from, to), qPrintable(to)); }

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray Noise(int size)
{
    QByteArray b(size, '\0');
    for (char& c : b)
        c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    return b;
}

// An ID3v2 tag with a title and an artist: version 3 with Latin-1 or UTF-16 text, or version 4
// with UTF-8 text.
QByteArray Id3v2(int version, const QString& title, const QString& artist)
{
    const auto frame = [version](const char* id, const QString& text) {
        QByteArray body;
        if (version == 4) {
            body = char(3) + text.toUtf8();
        } else if (text.toLatin1() == text.toUtf8()) {
            body = char(0) + text.toLatin1();
        } else {
            body = QByteArray("\x01\xFF\xFE", 3);
            for (QChar c : text)
                body += char(c.unicode() & 0xFF), body += char(c.unicode() >> 8);
        }
        const auto n = static_cast<quint32>(body.size());
        QByteArray f(id);
        if (version == 4) // sizes in frames of version 4 are sync-safe
            f += char((n >> 21) & 0x7F), f += char((n >> 14) & 0x7F), f += char((n >> 7) & 0x7F), f += char(n & 0x7F);
        else
            f += char(n >> 24), f += char(n >> 16), f += char(n >> 8), f += char(n);
        return f + QByteArray(2, '\0') + body;
    };
    const QByteArray frames = frame("TIT2", title) + frame("TPE1", artist) + QByteArray(64, '\0');
    const auto n = static_cast<quint32>(frames.size());
    QByteArray tag("ID3");
    tag += char(version), tag += char(0), tag += char(0);
    tag += char((n >> 21) & 0x7F), tag += char((n >> 14) & 0x7F), tag += char((n >> 7) & 0x7F), tag += char(n & 0x7F);
    return tag + frames;
}

// The audio of an MP3 file: without its ID3v2 tag and its ID3v1 tag.
QByteArray AudioOf(QByteArray file)
{
    if (file.size() >= 128 && file.mid(file.size() - 128, 3) == "TAG")
        file.chop(128);
    if (file.size() < 10 || !file.startsWith("ID3"))
        return file;
    const auto b = [&](int i) { return static_cast<quint32>(static_cast<unsigned char>(file[i])); };
    const quint32 size = (b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9);
    return file.mid(10 + static_cast<int>(size));
}

} // namespace

class PlaybackTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<frmMain> w_;

    // A main window with the real engines on `folder` (with its trailing "/").
    void Open(const QString& folder, bool musicList, int index)
    {
        Close();
        Program() = ProgramState{};
        const QString ini = dir_.filePath("vspl.ini");
        QFile::remove(ini);
        WriteBytes(ini, ("[AppSetting]\nFPath=" + folder + "\nListIndex=" + QString::number(index) +
                         "\nShowTitle=" + (musicList ? "True" : "False") + "\n").toUtf8());
        w_ = std::make_unique<frmMain>(AppPaths{VSPL_RUNTIME_DIR "/", ini});
        QVERIFY(w_->Load());
        w_->show();
    }
    void Close()
    {
        if (w_)
            w_->close();
        w_.reset();
    }
    // A fresh folder of one-second tones: the names given, each an MP3 or WAVE by its extension.
    QString Tones(const QStringList& names)
    {
        const QString folder = dir_.filePath(QString::number(QRandomGenerator::global()->generate())) + "/";
        QDir().mkpath(folder);
        for (const QString& n : names)
            Copy(QStringLiteral(VSPL_FIXTURES_DIR "/tone-1s.") + n.right(3), folder + n);
        return folder;
    }

private slots:
    void initTestCase()
    {
        shell::SetMessageHandler([](shell::MessageIcon, const QString&, const QString& text) {
            QFAIL(qPrintable("unexpected message: " + text));
        });
    }
    void cleanupTestCase() { Close(); }

    void sampleFolder()
    {
        Open(VSPL_SAMPLES_DIR "/", true, -1);
        QStringList titles;
        for (int i = 0; i < w_->List1->count(); ++i)
            titles << w_->List1->item(i)->text();
        QCOMPARE(titles, QStringList({"Sweep.wav", "Test Picture.avi", "Vesprine Theme",
                                      "Vesprine Tone  -  Vesprine Ensemble"}));

        // The MP3 plays and shows its time; STOP goes back to the start.
        w_->List1->setCurrentRow(3);
        w_->File1_DblClick();
        QCOMPARE(w_->lblTitle->text(), QString("Vesprine Tone"));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QTRY_COMPARE_WITH_TIMEOUT(w_->lblTime->text(), QString("0 : 6 / 0 : 1"), 5000);
        QVERIFY(w_->progressTwips() > 0);
        w_->CmdBtn_Click(1);
        QCOMPARE(w_->lblTime->text(), QString("0 : 6 / 0 : 0"));

        // The two-second sweep ends; the AVI that follows is loaded and played in its window.
        w_->List1->setCurrentRow(0);
        w_->File1_DblClick();
        QCOMPARE(Playback::instance().totalSeconds(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(w_->state.CurrentFile, QString("Test Picture.avi"), 6000);
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QVERIFY(frmAVI::Window() && frmAVI::Window()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!frmAVI::Window()->picAVI->frame().isNull(), 5000);
        w_->CmdBtn_Click(1);
        QCOMPARE(w_->windowTitle(), QString("Vesprine MediaPlayer"));

        // The MIDI file plays on the sequencer; NEXT in the music list moves on from it.
        w_->List1->setCurrentRow(2);
        w_->File1_DblClick();
        QCOMPARE(w_->lblTitle->text(), QString("Vesprine Theme"));
        QTRY_VERIFY_WITH_TIMEOUT(w_->lblTime->text().endsWith("/ 0 : 1"), 5000);
        w_->CmdBtn_Click(4);
        QCOMPARE(w_->state.CurrentFile, QString("Vesprine Tone.mp3"));
        w_->CmdBtn_Click(1);
    }

    // One-second tones, an MP3 then a WAVE file, played to the end of the list.
    void endOfList_data()
    {
        QTest::addColumn<bool>("musicList");
        QTest::addColumn<bool>("allRepeat");
        QTest::newRow("file list, stop at the end") << false << false;
        QTest::newRow("music list, all repeat") << true << true;
    }
    void endOfList()
    {
        QFETCH(bool, musicList);
        QFETCH(bool, allRepeat);
        Open(Tones({"a.mp3", "b.wav"}), musicList, 0);
        w_->state.AllRepeat = allRepeat;
        w_->File1_DblClick();
        QTRY_COMPARE_WITH_TIMEOUT(w_->state.CurrentFile, QString("b.wav"), 4000);
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QTRY_COMPARE_WITH_TIMEOUT(w_->state.CurrentFile, QString("a.mp3"), 4000);
        QCOMPARE(w_->File1->listIndex(), 0);
        QCOMPARE(w_->List1->currentRow(), 0);
        if (allRepeat) {
            QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
            QVERIFY(w_->Timer1.isActive());
            // It goes round again.
            QTRY_COMPARE_WITH_TIMEOUT(w_->state.CurrentFile, QString("b.wav"), 4000);
            w_->CmdBtn_Click(1);
        } else {
            QCOMPARE(w_->windowTitle(), QString("Vesprine MediaPlayer"));
            QVERIFY(!w_->Timer1.isActive());
            QVERIFY(w_->CmdBtn[0]->isEnabled() && !w_->CmdBtn[1]->isEnabled());
            QTest::qWait(300);
            QCOMPARE(w_->lblTime->text(), QString("0 : 1 / 0 : 0"));
        }
    }

    void oneRepeatPlaysTheSameTrackAgain()
    {
        Open(Tones({"a.wav", "b.wav"}), false, 0);
        w_->lblOneRepeat_Click();
        w_->File1_DblClick();
        // The one-second track starts again twice: its position goes back each time.
        int restarts = 0;
        std::int64_t last = 0;
        const auto restartedTwice = [&] {
            const std::int64_t now = w_->TrackPositionMs();
            restarts += now < last ? 1 : 0;
            last = now;
            return restarts >= 2;
        };
        QTRY_VERIFY_WITH_TIMEOUT(restartedTwice(), 8000);
        QCOMPARE(w_->state.CurrentFile, QString("a.wav"));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        MciBuffer answer;
        MciCommand("status MediaFile mode", answer);
        QCOMPARE(answer.text(), QString("playing"));
        w_->CmdBtn_Click(1);
    }

    // A click at half the bar while the MP3 plays: 3 of its 6 seconds, and it goes on playing.
    // STEP held for four ticks moves the shown position by four seconds, released it seeks once.
    void seekByBarAndStep()
    {
        Open(VSPL_SAMPLES_DIR "/", false, 3);
        w_->File1_DblClick();
        w_->picSeekBar_MouseDown(PxToTwipsX(w_->picSeekBar->width()) * 0.5);
        QCOMPARE(w_->lblTime->text(), QString("0 : 6 / 0 : 3"));
        QVERIFY(w_->Timer1.isActive());
        std::int32_t seconds = 0;
        QCOMPARE(Vbmp3::instance().getState(seconds), 1);
        QVERIFY(seconds >= 3);

        w_->CmdBtn_Click(1); // stopped at 0
        w_->StepPress(true);
        for (int i = 0; i < 4; ++i)
            w_->Timer2_Timer();
        QCOMPARE(w_->lblTime->text(), QString("0 : 6 / 0 : 4"));
        w_->StepRelease();
        QCOMPARE(Vbmp3::instance().getState(seconds), 2); // held paused there
        QCOMPARE(seconds, 4);
        w_->CmdBtn_Click(0); // PLAY goes on from there
        QTRY_VERIFY_WITH_TIMEOUT(Vbmp3::instance().getState(seconds) == 0 || seconds >= 5, 3000);
        w_->CmdBtn_Click(1);

        // On the media-control device: half of the two-second sweep.
        w_->File1->setListIndex(0);
        w_->picSeekBar_MouseDown(PxToTwipsX(w_->picSeekBar->width()) * 0.5);
        QCOMPARE(w_->lblTime->text(), QString("0 : 2 / 0 : 1"));
    }

    // The progress tick sleeps until what it shows can change: each lyric line is shown within a
    // tick's pace of its time (not at the next whole second), and otherwise about one tick a
    // second shows the time.
    void progressTickFollowsSecondsAndLines()
    {
        const QString folder = dir_.filePath("lines") + "/";
        QDir().mkpath(folder);
        Copy(VSPL_SAMPLES_DIR "/Vesprine Tone.mp3", folder + "song.mp3");
        WriteBytes(folder + "song.lrc", "[00:01.50]one\n[00:03.40]two\n");
        Open(folder, false, 0);
        Program().ShowLyrics = 1;
        QObject scope;
        QList<std::pair<std::int32_t, QString>> ticks;  // position heard, the highlighted line
        connect(w_.get(), &frmMain::ProgressShown, &scope, [&] {
            std::int32_t position = 0, length = 0;
            Vbmp3::instance().getPositionMs(position, length);
            ticks.append({position, w_->LyricsWindow->lblLyrics[2]->text()});
        });
        w_->File1_DblClick();
        QTRY_VERIFY_WITH_TIMEOUT(!ticks.isEmpty() && ticks.last().first >= 4100, 8000);
        w_->CmdBtn_Click(1);
        const std::pair<std::int32_t, QString> lines[] = {{1500, "one"}, {3400, "two"}};
        for (const auto& [ms, text] : lines) {
            const auto first = std::find_if(ticks.cbegin(), ticks.cend(),
                                            [&](const auto& t) { return t.second == text; });
            QVERIFY2(first != ticks.cend(), qPrintable(text));
            QVERIFY2(first->first >= ms && first->first < ms + 450,
                     qPrintable(QStringLiteral("%1 first shown at %2 ms").arg(text).arg(first->first)));
        }
        // Four seconds and two lines: at the old pace of ten a second there were over forty.
        QVERIFY2(ticks.size() <= 12, qPrintable(QString::number(ticks.size())));
    }

    // Broken, empty, vanished and awkwardly named files: every one loads without a crash or a
    // hang, and STOP or a good file recovers.
    void brokenAndAwkwardFiles()
    {
        const QString folder = Tones({"good.mp3", "it's \"quoted\" Alias x.wav", "日本語の歌.mp3",
                                      "line\nbreak.wav"});
        WriteBytes(folder + "empty.mp3", {});
        WriteBytes(folder + "empty.wav", {});
        WriteBytes(folder + "noise.mp3", Noise(20000));
        WriteBytes(folder + "noise.mid", "MThd" + Noise(3000));
        WriteBytes(folder + "noise.avi", "RIFF\xff\xff\xff\x7f" "AVI LIST" + Noise(200));
        WriteBytes(folder + "vanishing.wav", {});
        Open(folder, true, -1);
        // A WAVE file that cannot be read is reported by the header reader's message box.
        QStringList messages;
        shell::SetMessageHandler([&](shell::MessageIcon, const QString& title, const QString&) {
            messages << title;
        });
        QCOMPARE(w_->File1->listCount(), 10);
        QFile::remove(folder + "vanishing.wav");
        for (int i = 0; i < w_->File1->listCount(); ++i) {
            w_->File1->setListIndex(i);
            w_->File1_DblClick();
            QTest::qWait(150);
            w_->CmdBtn_Click(1);
            QCOMPARE(w_->windowTitle(), QString("Vesprine MediaPlayer"));
        }
        QVERIFY(!messages.isEmpty());
        QCOMPARE(messages.filter("Error Message").size(), messages.size());
        initTestCase();
        // Names with quotes, line breaks and Japanese text open that file and play it.
        for (const QString& name : {QString("it's \"quoted\" Alias x.wav"), QString("line\nbreak.wav"),
                                    QString("日本語の歌.mp3")}) {
            const int index = w_->File1->findItems(name, Qt::MatchExactly).value(0) ?
                w_->File1->row(w_->File1->findItems(name, Qt::MatchExactly).value(0)) : -1;
            QVERIFY(index >= 0);
            w_->File1->setListIndex(index);
            w_->File1_DblClick();
            QCOMPARE(w_->lblTime->text().left(5), QString("0 : 1"));
            w_->CmdBtn_Click(1);
        }
    }

    // A folder large enough for the tags to be read on several threads at once, through the real
    // engine: each entry shows its own tag, an untagged file its name (not the tag of the entry
    // before it).
    void musicListOfManyTaggedFiles()
    {
        QFile fixture(VSPL_FIXTURES_DIR "/tone-1s.mp3");
        QVERIFY(fixture.open(QIODevice::ReadOnly));
        const QByteArray audio = AudioOf(fixture.readAll());
        const QString folder = dir_.filePath("tagged") + "/";
        QDir().mkpath(folder);
        QStringList expected;
        for (int i = 0; i < 300; ++i) {
            const QString name = QStringLiteral("%1.mp3").arg(i, 3, 10, QChar('0'));
            const QString title = QStringLiteral("Song %1").arg(i);
            const QString artist = i % 3 == 1 ? QStringLiteral("Ärtist %1 ♪").arg(i) : QStringLiteral("Artist %1").arg(i);
            if (i % 4 == 3) {
                WriteBytes(folder + name, audio);
                expected << name;
            } else {
                WriteBytes(folder + name, Id3v2(i % 2 ? 3 : 4, title, artist) + audio);
                expected << title + "  -  " + artist;
            }
        }
        Open(folder, true, -1);
        QStringList titles;
        for (int i = 0; i < w_->List1->count(); ++i)
            titles << w_->List1->item(i)->text();
        QCOMPARE(titles, expected);
    }

    // Ten thousand files list and start without trouble.
    void tenThousandFiles()
    {
        const QString folder = dir_.filePath("many") + "/";
        QDir().mkpath(folder);
        for (int i = 0; i < 10000; ++i)
            WriteBytes(folder + QStringLiteral("%1.wav").arg(i, 5, 10, QChar('0')), {});
        Copy(VSPL_FIXTURES_DIR "/tone-1s.mp3", folder + "zz.mp3");
        Open(folder, true, 10000);
        QCOMPARE(w_->File1->listCount(), 10001);
        QCOMPARE(w_->List1->count(), 10001);
        QCOMPARE(w_->state.CurrentFile, QString("zz.mp3"));
        QCOMPARE(w_->List1->item(10000)->text(), QString("One Second  -  Fixture"));
        w_->CmdBtn_Click(4); // NEXT wraps to the first
        QCOMPARE(w_->state.CurrentFile, QString("00000.wav"));
    }
};

QTEST_MAIN(PlaybackTest)
#include "playback_test.moc"
