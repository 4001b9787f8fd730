// The player's behaviour with a recording stand-in engine and a scripted media-control service:
// track loading, the lists, the transport, the progress timer with the end of a track, and
// seeking, checked by the exact engine calls and commands they make.
#include "engines/Mci.h"
#include "engines/Vbmp3.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "player/frmMain.h"
#include "vspl/FileListBox.h"
#include "vspl/profile.h"
#include "vspl/shell.h"
#include "vbmp3_standin.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <dlfcn.h>

using namespace vspl;

namespace {

// A media-control service that records every command and answers the status queries from its
// script. Commands on a closed device fail and leave the buffer alone, as the real one does.
struct FakeMci {
    QStringList sent;
    QString mode = "stopped";
    int lengthMs = 205000;
    int positionMs = 0;
    bool open = false;

    int send(const char* command, char* buffer, unsigned size)
    {
        const QString c = QString::fromUtf8(command);
        sent << c;
        QString answer;
        if (c.startsWith("open "))
            open = true;
        else if (c == "close MediaFile") {
            open = false;
            return 0;
        }
        if (!open)
            return 263;
        if (c == "status MediaFile mode")
            answer = mode;
        else if (c == "status MediaFile length")
            answer = QString::number(lengthMs);
        else if (c == "status MediaFile Position")
            answer = QString::number(positionMs);
        else if (c == "play MediaFile")
            mode = "playing";
        else if (c == "seek MediaFile to start")
            positionMs = 0, mode = "stopped";
        const QByteArray bytes = answer.toUtf8();
        const unsigned n = std::min<unsigned>(static_cast<unsigned>(bytes.size()), size - 1);
        std::memcpy(buffer, bytes.constData(), n);
        buffer[n] = '\0';
        return 0;
    }
    QStringList take()
    {
        QStringList s = sent;
        sent.clear();
        return s;
    }
};

void Touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

// A one-track standard MIDI file with the given division and a track name.
QByteArray MidiFile(int division, const QByteArray& name)
{
    QByteArray track;
    track += QByteArray("\x00\xFF\x03", 3) + char(name.size()) + name;
    track += QByteArray("\x00\xFF\x2F\x00", 4);
    QByteArray file("MThd\x00\x00\x00\x06\x00\x00\x00\x01", 12);
    file += char(division >> 8);
    file += char(division & 0xFF);
    file += QByteArray("MTrk\x00\x00\x00", 7) + char(track.size()) + track;
    return file;
}

} // namespace

class PlayerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString music_;
    StandinEngine engine_;
    FakeMci mci_;
    std::unique_ptr<frmMain> w_;

    // A main window on a folder of the given files, File1 shown unless `musicList`.
    void Open(const QStringList& files, bool musicList = false, int index = 0, bool defer = false)
    {
        w_.reset();
        Program() = ProgramState{};
        music_ = dir_.path() + "/music-" + QString::number(QRandomGenerator::global()->generate()) + "/";
        QDir().mkpath(music_);
        for (const QString& f : files)
            Touch(music_ + f);
        const QString ini = music_ + "vspl.ini";
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(("[AppSetting]\nFPath=" + music_ + "\nListIndex=" + QString::number(index) +
                 "\nShowTitle=" + (musicList ? "True" : "False") + "\n").toUtf8());
        f.close();
        mci_ = FakeMci{};
        w_ = std::make_unique<frmMain>(AppPaths{VSPL_STANDIN_DIR, ini});
        w_->DeferSavedEntry(defer);
        QVERIFY(w_->Load());
        SetMciService([this](const char* c, char* b, unsigned n, void*) { return mci_.send(c, b, n); });
        engine_.take();
        mci_.take();
    }

private slots:
    void initTestCase()
    {
        shell::SetMessageHandler([](shell::MessageIcon, const QString&, const QString& text) {
            QFAIL(qPrintable("unexpected message: " + text));
        });
        QVERIFY(Vbmp3::instance().load(VSPL_STANDIN_DIR));
        QVERIFY(engine_.bind(QStringLiteral(VSPL_STANDIN_DIR)));
    }
    void init() { engine_.set(0, 0, 205); }
    void cleanup() { w_.reset(); }

    // ---- Loading ------------------------------------------------------------------------------

    void mpegClickWhileStopped()
    {
        Open({"a.mp3", "a.txt", "b.mp3"}, false, -1);
        w_->File1->setListIndex(0);
        QCOMPARE(engine_.take(), QStringList({"getState", "close", "setDecodeOption", "setVbmp3Option",
                                              "open " + music_ + "a.mp3", "getTagInfo", "getMpegInfo",
                                              "seek 0", "setLyricsFile " + music_ + "a.txt", "getLyrics"}));
        QCOMPARE(mci_.take(), QStringList({"close MediaFile"}));
        QCOMPARE(w_->lblTitle->text(), QString("a.mp3")); // no title: the file's name
        QCOMPARE(w_->lblTime->text(), QString("3 : 25 / 0 : 0"));
        QVERIFY(!w_->Timer1.isActive());
        QVERIFY(w_->imgSetting->isEnabled());
        QCOMPARE(w_->state.LyricsFileFound, std::int16_t(1));
        QCOMPARE(w_->lblLyrics->foreColour(), 0x00E0E0E0u);

        w_->File1->setListIndex(1); // no lyrics file beside this one
        const QStringList calls = engine_.take();
        QVERIFY(calls.contains("setLyricsFile "));
        QCOMPARE(w_->lblLyrics->foreColour(), kNotChosenColour);
    }

    // Start-up shows the window before the folder, the music list and the saved entry are
    // loaded; that part follows once. Closed before it, the saved entry stays the saved one.
    void savedEntryAfterTheWindow()
    {
        Open({"a.mp3", "b.mid", "c.wav"}, true, 1, true);
        QCOMPARE(w_->File1->listCount(), 0);
        QCOMPARE(w_->List1->count(), 0);
        QVERIFY(!w_->CmdBtn[0]->isEnabled());
        QCOMPARE(w_->lblTitle->text(), QString("Not Ready ..."));
        w_->WriteSettings();
        const std::string ini = w_->paths().settingsFile.toStdString();
        QCOMPARE(profile::ProfileFile(ini).get("AppSetting", "ListIndex", ""), std::string("1"));

        w_->LoadSavedEntry();
        QCOMPARE(w_->File1->listCount(), 3);
        QCOMPARE(w_->List1->count(), 3);
        QCOMPARE(w_->File1->listIndex(), 1);
        QCOMPARE(w_->state.CurrentFile, QString("b.mid"));
        QVERIFY(mci_.take().contains("open \"" + music_ + "b.mid\" Alias MediaFile"));
        QVERIFY(w_->CmdBtn[0]->isEnabled() && w_->CmdBtn[4]->isEnabled());
        QVERIFY(!engine_.take().isEmpty()); // the music list's tags
        w_->LoadSavedEntry(); // once only
        QVERIFY(mci_.take().isEmpty());
        QVERIFY(engine_.take().isEmpty());
        w_->WriteSettings();
        QCOMPARE(profile::ProfileFile(ini).get("AppSetting", "ListIndex", ""), std::string("1"));
    }

    // Lyrics sources, first found wins: the "txt" file, the LRC file ("lrc" or "LRC"), the tag.
    // The stand-in's tag has lyrics in files whose name holds "sung".
    void lyricsSourcesInOrder()
    {
        Open({"1 sung.mp3", "1 sung.txt", "1 sung.lrc", "2 sung.mp3", "2 sung.LRC", "3 sung.mp3",
              "4.mp3", "5.mp3", "5.lrc"},
             false, -1);
        struct Case {
            const char* file;
            QStringList lyricsCalls;  // the engine's lyrics calls for the file
            bool found;
        };
        const Case cases[] = {
            {"1 sung.mp3", {"setLyricsFile %1txt"}, true},
            {"2 sung.mp3", {"setLyricsFile %1LRC"}, true},
            {"3 sung.mp3", {"setLyricsFile ", "setLyricsFromTag"}, true},
            {"4.mp3", {"setLyricsFile ", "setLyricsFromTag"}, false},
            {"5.mp3", {"setLyricsFile %1lrc"}, true},
        };
        for (const Case& c : cases) {
            const QString file = QString::fromUtf8(c.file);
            int index = -1;
            for (int i = 0; i < w_->File1->count(); ++i)
                if (w_->File1->fileName(i) == file)
                    index = i;
            QVERIFY2(index >= 0, c.file);
            w_->File1->setListIndex(index);
            QStringList lyricsCalls;
            for (const QString& call : engine_.take())
                if (call.startsWith("setLyrics"))
                    lyricsCalls << call;
            QStringList want;
            for (const QString& call : c.lyricsCalls)
                want << (call.contains("%1") ? call.arg(music_ + file.chopped(3)) : call);
            QCOMPARE(lyricsCalls, want);
            QCOMPARE(w_->state.LyricsFileFound, std::int16_t(c.found ? 1 : 0));
            QCOMPARE(w_->lblLyrics->foreColour(), c.found ? 0x00E0E0E0u : kNotChosenColour);
            QCOMPARE(w_->state.LyricsText, c.found ? QString("first line\nsecond line\n") : QString());
        }
    }

    // An engine from before tag lyrics: the files beside the song still count, the tag is not
    // asked, and nothing breaks.
    void lyricsWithAnOlderEngine()
    {
        w_.reset();
        Vbmp3::instance().unload();
        QVERIFY(Vbmp3::instance().load(VSPL_STANDIN_OLD_DIR));
        Open({"3 sung.mp3", "5.mp3", "5.lrc"}, false, -1);
        void* old = dlopen(VSPL_STANDIN_OLD_DIR "libvbmp3.so", RTLD_NOW | RTLD_NOLOAD);
        QVERIFY(old);
        auto calls = reinterpret_cast<const char* (*)()>(dlsym(old, "vbmp3_standin_calls"));
        QVERIFY(calls && !dlsym(old, "vbmp3_setLyricsFromTag"));
        w_->File1->setListIndex(0);
        QCOMPARE(w_->state.LyricsFileFound, std::int16_t(0));
        QCOMPARE(w_->lblLyrics->foreColour(), kNotChosenColour);
        QVERIFY(w_->state.LyricsText.isEmpty());
        w_->File1->setListIndex(1);
        QCOMPARE(w_->state.LyricsFileFound, std::int16_t(1));
        QVERIFY(QString::fromUtf8(calls()).contains("setLyricsFile " + music_ + "5.lrc\n"));
        w_.reset();
        dlclose(old);
        Vbmp3::instance().unload();
        QVERIFY(Vbmp3::instance().load(VSPL_STANDIN_DIR));
    }

    void mpegClickWhilePlayingKeepsPlaying()
    {
        Open({"a.mp3", "b titled.mp3"}, false, 0);
        engine_.set(1, 30, 205);
        w_->File1->setListIndex(1);
        QVERIFY(engine_.take().endsWith("play"));
        QVERIFY(w_->Timer1.isActive());
        QVERIFY(!w_->imgSetting->isEnabled());
        QCOMPARE(w_->lblTitle->text(), QString("Tagged Title"));
    }

    void doubleClickLoadsTwiceAndPlays()
    {
        Open({"a.mp3", "b.mp3"}, false, -1);
        const QRect r = w_->File1->visualItemRect(w_->File1->item(1));
        QTest::mouseDClick(w_->File1->viewport(), Qt::LeftButton, {}, r.center());
        const QStringList calls = engine_.take();
        QCOMPARE(calls.count("open " + music_ + "b.mp3"), 2);
        QCOMPARE(calls.last(), QString("play"));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QVERIFY(w_->Timer1.isActive());
        QVERIFY(!w_->CmdBtn[0]->isEnabled() && !w_->CmdBtn[5]->isEnabled());
        QVERIFY(w_->CmdBtn[1]->isEnabled() && w_->CmdBtn[2]->isEnabled());
        QVERIFY(!w_->imgSetting->isEnabled());
    }

    void mciClickCommands_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("lengthMs");
        QTest::addColumn<QString>("time");
        QTest::newRow("short wave, stopped") << "short.wav" << "stopped" << 800 << "0 : 1 / 0 : 0";
        QTest::newRow("midi, playing") << "song.mid" << "playing" << 125999 << "2 : 5 / 0 : 0";
        QTest::newRow("quotes and spaces") << "it's \"the\" Alias x.wav" << "stopped" << 5000 << "0 : 5 / 0 : 0";
    }
    void mciClickCommands()
    {
        QFETCH(QString, file);
        QFETCH(QString, mode);
        QFETCH(int, lengthMs);
        QFETCH(QString, time);
        Open({"a.mp3", file}, false, 0);
        mci_.open = true; // something is loaded and in this mode
        mci_.mode = mode;
        mci_.lengthMs = lengthMs;
        w_->File1->setListIndex(w_->File1->listIndex() == 0 ? 1 : 0);
        QStringList expected{"status MediaFile mode", "close MediaFile",
                             "open \"" + music_ + file + "\" Alias MediaFile",
                             "set MediaFile time format milliseconds", "status MediaFile length",
                             "seek MediaFile to start"};
        if (mode == "playing")
            expected << "play MediaFile";
        QCOMPARE(mci_.take(), expected);
        QCOMPARE(engine_.take().mid(0, 2), QStringList({"close", "setLyricsFile "}));
        QCOMPARE(w_->lblTime->text(), time);
        QVERIFY(!w_->imgSetting->isEnabled());
        QVERIFY(!Program().IsMpegAudio);
    }

    // ---- Lists ---------------------------------------------------------------------------------

    // A folder large enough for the tags to be read on several threads: every entry keeps its
    // own title, in the file list's order, and the MIDI header left behind is the last MIDI
    // file's.
    void musicListOfALargeFolder()
    {
        QStringList files, expected;
        for (int i = 0; i < 400; ++i) {
            const QString n = QString::asprintf("%03d", i);
            switch (i % 5) {
            case 0: files << n + " titled.mp3"; expected << "T  -  A"; break;
            case 1: files << n + " artist.MP2"; expected << n + " artist.MP2  -  A"; break;
            case 2: files << n + ".mp1"; expected << n + ".mp1"; break;
            case 3: files << n + ".wav"; expected << n + ".wav"; break;
            default: files << n + ".mid"; expected << n + ".mid"; break; // empty: no title
            }
        }
        Open(files, true, -1);
        const auto write = [this](const QString& name, const QByteArray& bytes) {
            QFile f(music_ + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        write("004.mid", MidiFile(96, "First Song"));
        write("399.mid", MidiFile(480, "Last Song"));
        expected[4] = "First Song";
        expected[399] = "Last Song";
        w_->BuildMusicList();
        QStringList titles;
        for (int i = 0; i < w_->List1->count(); ++i)
            titles << w_->List1->item(i)->text();
        QCOMPARE(titles, expected);
        QCOMPARE(Program().MidiInfo.division, std::int16_t(480));
        QCOMPARE(Program().MidiInfo.title, QString("Last Song"));
        // Every MPEG entry was read once.
        QCOMPARE(engine_.take().filter(QRegularExpression("^getFileTagInfo ")).size(), 240);
    }

    void musicListTitles()
    {
        Open({"x titled.mp3", "y artist.mp3", "z.mp3", "w.wav"}, true, -1);
        QStringList titles;
        for (int i = 0; i < w_->List1->count(); ++i)
            titles << w_->List1->item(i)->text();
        QCOMPARE(titles, QStringList({"w.wav", "T  -  A", "y artist.mp3  -  A", "z.mp3"}));
        // Selecting in the music list selects and loads the same entry of the file list.
        w_->List1->setCurrentRow(2);
        QCOMPARE(w_->File1->listIndex(), 2);
        QCOMPARE(w_->state.CurrentFile, QString("y artist.mp3"));
        // Switching twice changes nothing else.
        w_->Label2->click();
        QCOMPARE(w_->Label2->text(), QString("- FILE LIST -"));
        w_->Label2->click();
        QCOMPARE(w_->Label2->text(), QString("- MUSIC LIST -"));
        QCOMPARE(w_->state.CurrentFile, QString("y artist.mp3"));
    }

    // ---- Transport -----------------------------------------------------------------------------

    void playPauseStopOnMpeg()
    {
        Open({"a.mp3", "b.mp3"}, false, 0);
        w_->CmdBtn_Click(0);
        QCOMPARE(engine_.take(), QStringList({"play"}));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        w_->CmdBtn_Click(2);
        QCOMPARE(engine_.take(), QStringList({"getState", "pause"}));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PAUSE"));
        for (QWidget* off : {static_cast<QWidget*>(w_->CmdBtn[0]), static_cast<QWidget*>(w_->CmdBtn[1]),
                             static_cast<QWidget*>(w_->CmdBtn[3]), static_cast<QWidget*>(w_->CmdBtn[4]),
                             static_cast<QWidget*>(w_->lblPrev), static_cast<QWidget*>(w_->lblStep),
                             static_cast<QWidget*>(w_->File1), static_cast<QWidget*>(w_->List1),
                             static_cast<QWidget*>(w_->picSeekBar)})
            QVERIFY(!off->isEnabled());
        // Nothing moves while paused: the progress timer rests, and runs again on resume.
        QVERIFY(!w_->Timer1.isActive());
        w_->CmdBtn_Click(2);
        QCOMPARE(engine_.take(), QStringList({"getState", "restart"}));
        QVERIFY(w_->CmdBtn[1]->isEnabled() && w_->File1->isEnabled() && w_->lblStep->isEnabled());
        QVERIFY(w_->Timer1.isActive());
        w_->CmdBtn_Click(1);
        QCOMPARE(engine_.take(), QStringList({"stop", "seek 0", "getLyrics"}));
        QCOMPARE(w_->windowTitle(), QString("Vesprine MediaPlayer"));
        QVERIFY(!w_->Timer1.isActive());
        QVERIFY(w_->CmdBtn[0]->isEnabled() && w_->CmdBtn[5]->isEnabled() && w_->imgSetting->isEnabled());
        // PAUSE while stopped does nothing at all.
        w_->CmdBtn_Click(2);
        QCOMPARE(engine_.take(), QStringList({"getState"}));
        QCOMPARE(w_->windowTitle(), QString("Vesprine MediaPlayer"));
    }

    void backAndNext_data()
    {
        QTest::addColumn<bool>("musicList");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("to");
        QTest::newRow("back from first wraps") << false << 0 << 3 << 2;
        QTest::newRow("next from last wraps") << false << 2 << 4 << 0;
        QTest::newRow("next in the music list") << true << 1 << 4 << 2;
        QTest::newRow("back in the music list wraps") << true << 0 << 3 << 2;
    }
    void backAndNext()
    {
        QFETCH(bool, musicList);
        QFETCH(int, from);
        QFETCH(int, button);
        QFETCH(int, to);
        Open({"a.mp3", "b.mp3", "c.mp3"}, musicList, from);
        engine_.set(1, 2, 205); // within the first 3 seconds
        w_->CmdBtn_Click(button);
        QCOMPARE(w_->File1->listIndex(), to);
        QCOMPARE(w_->List1->currentRow(), to);
        QCOMPARE(w_->state.CurrentIndex, to);
    }

    void backAfterThreeSecondsRestarts()
    {
        Open({"a.mp3", "b.mp3"}, false, 1);
        engine_.set(1, 4, 205);
        w_->CmdBtn_Click(3);
        QCOMPARE(engine_.take(), QStringList({"getState", "seek 0", "play"}));
        QCOMPARE(w_->File1->listIndex(), 1);
        engine_.set(0, 50, 205); // stopped: it stays stopped
        w_->CmdBtn_Click(3);
        QCOMPARE(engine_.take(), QStringList({"getState", "seek 0"}));
    }

    void repeatLabels()
    {
        Open({"a.mp3"});
        struct Step {
            LabelButton* label;
            bool one, all;
        };
        const Step steps[] = {{w_->lblOneRepeat, true, false}, {w_->lblAllRepeat, false, true},
                              {w_->lblOneRepeat, true, false}, {w_->lblOneRepeat, false, false}};
        for (const auto& s : steps) {
            s.label->click();
            QCOMPARE(w_->state.OneRepeat, s.one);
            QCOMPARE(w_->state.AllRepeat, s.all);
            QCOMPARE(w_->lblOneRepeat->foreColour(), s.one ? 0x00C0C0FFu : kNotChosenColour);
            QCOMPARE(w_->lblAllRepeat->foreColour(), s.all ? 0x00FFC0C0u : kNotChosenColour);
        }
    }

    // ---- Progress and the end of a track -----------------------------------------------------

    void tickShowsTimeAndBar()
    {
        Open({"a.mp3"});
        engine_.set(1, 65, 205);
        w_->Timer1_Timer();
        QCOMPARE(w_->lblTime->text(), QString("3 : 25 / 1 : 5"));
        const double width = PxToTwipsX(w_->picSeekBar->width());
        QCOMPARE(w_->progressTwips(), double(float(0.32 * width)));
        // A track without a length shows an empty bar.
        engine_.set(1, 5, 0);
        w_->File1_Click();
        w_->Timer1_Timer();
        QCOMPARE(w_->progressTwips(), 0.0);
    }

    void endOfTrack_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("oneRepeat");
        QTest::addColumn<bool>("allRepeat");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("playing");
        QTest::newRow("one repeat") << 0 << true << false << 0 << true;
        QTest::newRow("next entry") << 0 << false << false << 1 << true;
        QTest::newRow("last, all repeat") << 1 << false << true << 0 << true;
        QTest::newRow("last, stop") << 1 << false << false << 0 << false;
    }
    void endOfTrack()
    {
        QFETCH(int, index);
        QFETCH(bool, oneRepeat);
        QFETCH(bool, allRepeat);
        QFETCH(int, selected);
        QFETCH(bool, playing);
        Open({"a.mp3", "b.mp3"}, true, index);
        w_->state.OneRepeat = oneRepeat;
        w_->state.AllRepeat = allRepeat;
        w_->CmdBtn_Click(0);
        // The tick before the end slept until it (up to a second); the track that follows, or
        // the same one again, is followed at the tick's own pace from its start.
        w_->Timer1.setInterval(1015);
        engine_.set(0, 205, 205); // the engine stopped at the end
        engine_.take();
        w_->Timer1_Timer();
        if (playing)
            QCOMPARE(w_->Timer1.interval(), kTickMs);
        QCOMPARE(w_->File1->listIndex(), selected);
        QCOMPARE(w_->List1->currentRow(), selected);
        QCOMPARE(engine_.take().endsWith("play"), playing);
        QCOMPARE(w_->Timer1.isActive(), playing);
        QCOMPARE(w_->CmdBtn[0]->isEnabled(), !playing);
        QCOMPARE(w_->CmdBtn[1]->isEnabled(), playing);
        QCOMPARE(w_->windowTitle(), playing ? QString("Vspl - PLAYING") : QString("Vesprine MediaPlayer"));
    }

    // A one-file folder with ALL REPEAT loops: the entry is loaded again and played.
    void allRepeatLoopsASingleFile()
    {
        Open({"only.mp3"}, false, 0);
        w_->state.AllRepeat = true;
        w_->CmdBtn_Click(0);
        engine_.set(0, 205, 205);
        engine_.take();
        w_->Timer1_Timer();
        const QStringList calls = engine_.take();
        QVERIFY(calls.contains("open " + music_ + "only.mp3"));
        QCOMPARE(calls.last(), QString("play"));
    }

    // When an MPEG track ends and a WAVE file follows, the WAVE file is the one that plays.
    void endOfTrackStartsTheNextEntryOnItsOwnEngine()
    {
        Open({"a.mp3", "b.wav"}, false, 0);
        w_->CmdBtn_Click(0);
        engine_.set(0, 205, 205);
        mci_.take();
        w_->Timer1_Timer();
        QCOMPARE(w_->state.CurrentFile, QString("b.wav"));
        QVERIFY(mci_.take().endsWith("play MediaFile"));
        QCOMPARE(mci_.mode, QString("playing"));
    }

    // A selection keeps playing when the player was playing, on whichever engine the track lands,
    // and the progress tick does not take the new track, loaded a moment ago, for one that ended.
    void selectionKeepsPlayingAcrossEngines_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("to");
        QTest::newRow("next from mp3") << 0 << "next" << "b.wav";
        QTest::newRow("next from wav") << 1 << "next" << "c.mp3";
        QTest::newRow("back from wav") << 5 << "back" << "e.mp3";
        QTest::newRow("back from mp3") << 2 << "back" << "b.wav";
        QTest::newRow("click mp3 while wav plays") << 1 << "click 2" << "c.mp3";
        QTest::newRow("click wav while mp3 plays") << 4 << "click 1" << "b.wav";
        QTest::newRow("next from last wraps to mp3") << 5 << "next" << "a.mp3";
    }
    void selectionKeepsPlayingAcrossEngines()
    {
        QFETCH(int, from);
        QFETCH(QString, action);
        QFETCH(QString, to);
        Open({"a.mp3", "b.wav", "c.mp3", "d.wav", "e.mp3", "f.wav"}, false, from);
        mci_.open = !Program().IsMpegAudio; // the loaded WAVE file is open on the device
        w_->CmdBtn_Click(0);
        engine_.set(Program().IsMpegAudio ? 1 : 0, 1, 205); // within the first 3 seconds
        mci_.positionMs = 1000;
        engine_.take();
        mci_.take();
        if (action == "next")
            w_->CmdBtn_Click(4);
        else if (action == "back")
            w_->CmdBtn_Click(3);
        else
            w_->File1->setListIndex(action.section(' ', 1).toInt());
        QCOMPARE(w_->state.CurrentFile, to);
        const bool mpeg = to.endsWith(".mp3");
        QCOMPARE(engine_.take().count("play"), mpeg ? 1 : 0);
        QCOMPARE(mci_.take().count("play MediaFile"), mpeg ? 0 : 1);
        QVERIFY(w_->Timer1.isActive());
        // The ticks that follow see it playing, and the list stays where the selection put it.
        for (int i = 0; i < 3; ++i)
            w_->Timer1_Timer();
        QCOMPARE(w_->state.CurrentFile, to);
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QVERIFY(!engine_.take().contains("play"));
        QVERIFY(!mci_.take().contains("play MediaFile"));
    }

    // A track loaded and never started is not one that ended: while the player was paused, the
    // program selects the next entry (the progress tick runs again after a load) on the other
    // engine, whose stopped state must not move the list on.
    void loadedTrackNeverStartedIsNotAnEnd_data()
    {
        QTest::addColumn<int>("from");
        QTest::newRow("paused mp3, then a wave file") << 0;
        QTest::newRow("paused wave file, then an mp3") << 1;
    }
    void loadedTrackNeverStartedIsNotAnEnd()
    {
        QFETCH(int, from);
        Open({"a.mp3", "b.wav", "c.mp3", "d.wav"}, false, from);
        mci_.open = !Program().IsMpegAudio;
        w_->CmdBtn_Click(0);
        w_->CmdBtn_Click(2);
        QCOMPARE(w_->windowTitle(), QString("Vspl - PAUSE"));
        w_->SelectEntry(from + 1);
        mci_.mode = "stopped";
        engine_.take();
        mci_.take();
        for (int i = 0; i < 3; ++i)
            w_->Timer1_Timer();
        QCOMPARE(w_->File1->listIndex(), from + 1);
        QVERIFY(!engine_.take().contains("play"));
        QVERIFY(!mci_.take().contains("play MediaFile"));
    }

    // The last entry, a WAVE file, ends: the first, an MP3 file, is loaded and, with ALL REPEAT,
    // played once; without it, left stopped.
    void endOfListAcrossEngines_data()
    {
        QTest::addColumn<bool>("allRepeat");
        QTest::newRow("all repeat") << true;
        QTest::newRow("stop") << false;
    }
    void endOfListAcrossEngines()
    {
        QFETCH(bool, allRepeat);
        Open({"a.mp3", "b.wav", "c.wav"}, false, 2);
        mci_.open = true;
        w_->state.AllRepeat = allRepeat;
        w_->CmdBtn_Click(0);
        mci_.mode = "stopped"; // the device reached the end
        engine_.take();
        w_->Timer1_Timer();
        QCOMPARE(w_->state.CurrentFile, QString("a.mp3"));
        QCOMPARE(engine_.take().count("play"), allRepeat ? 1 : 0);
        QCOMPARE(w_->Timer1.isActive(), allRepeat);
        QCOMPARE(w_->windowTitle(), allRepeat ? QString("Vspl - PLAYING") : QString("Vesprine MediaPlayer"));
        // The ticks that follow leave it there.
        for (int i = 0; allRepeat && i < 3; ++i)
            w_->Timer1_Timer();
        QCOMPARE(w_->state.CurrentFile, QString("a.mp3"));
    }

    // ---- Seeking -------------------------------------------------------------------------------

    void seekBarClick_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QStringList>("calls");
        QTest::addColumn<bool>("timer");
        QTest::addColumn<bool>("resumeOnPlay");
        QTest::newRow("playing") << 1 << QStringList{"getState", "pause", "seek 90", "restart"} << true << false;
        QTest::newRow("stopped") << 0 << QStringList{"getState", "play", "pause", "seek 90"} << false << true;
    }
    void seekBarClick()
    {
        QFETCH(int, state);
        QFETCH(QStringList, calls);
        QFETCH(bool, timer);
        QFETCH(bool, resumeOnPlay);
        engine_.set(0, 0, 200);
        Open({"a.mp3"});
        engine_.set(state, 10, 200);
        const double width = PxToTwipsX(w_->picSeekBar->width());
        w_->picSeekBar_MouseDown(0.45 * width);
        QCOMPARE(engine_.take(), calls);
        QCOMPARE(w_->lblTime->text(), QString("3 : 20 / 1 : 30"));
        QCOMPARE(w_->Timer1.isActive(), timer);
        QCOMPARE(Playback::instance().resumeOnPlay(), resumeOnPlay);
        if (resumeOnPlay) { // PLAY then goes on from there
            w_->CmdBtn_Click(0);
            QCOMPARE(engine_.take(), QStringList({"restart"}));
        }
    }

    void stepHeld()
    {
        engine_.set(0, 0, 205);
        Open({"a.mp3"});
        engine_.set(1, 100, 205);
        w_->StepPress(true);
        for (int i = 0; i < 4; ++i) // one second held
            w_->Timer2_Timer();
        QCOMPARE(w_->lblTime->text(), QString("3 : 25 / 1 : 44"));
        QCOMPARE(engine_.take(), QStringList({"getState", "pause"}));
        w_->StepRelease();
        QCOMPARE(engine_.take(), QStringList({"seek 104", "restart"}));
        QVERIFY(w_->Timer1.isActive());

        // PREV near the start stops at 0 and sends the engine there.
        engine_.set(1, 1, 205);
        w_->StepPress(false);
        for (int i = 0; i < 4; ++i)
            w_->Timer2_Timer();
        QVERIFY(!w_->Timer2.isActive());
        QCOMPARE(w_->lblTime->text(), QString("3 : 25 / 0 : 0"));
        QVERIFY(engine_.take().contains("seek 0"));
        w_->StepRelease();
    }

    void longTrackNeverWrapsNegative()
    {
        engine_.set(0, 0, 40000);
        Open({"long.mp3"});
        engine_.set(1, 0, 40000);
        w_->picSeekBar_MouseDown(PxToTwipsX(w_->picSeekBar->width()) * 0.99);
        QCOMPARE(Playback::instance().seekSeconds(), std::int16_t(32767));
    }

    void mciStepKeepsTheBarVisible()
    {
        Open({"a.wav"}, false, 0);
        mci_.mode = "playing";
        mci_.lengthMs = 10000;
        mci_.positionMs = 0;
        w_->StepPress(false);
        w_->Timer2_Timer();
        QVERIFY(w_->progressTwips() >= 15);
        QVERIFY(mci_.take().contains("seek MediaFile to start"));
        QVERIFY(!w_->Timer2.isActive());
        w_->StepRelease();
        QVERIFY(mci_.take().contains("play MediaFile")); // it was playing when the step began
    }
};

QTEST_MAIN(PlayerTest)
#include "player_test.moc"
