// The main window's start-up, shut-down, settings file and chrome, with the stand-in engine.
#include "engines/Vbmp3.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "player/frmMain.h"
#include "vspl/FileListBox.h"
#include "vspl/shell.h"

#include <QListWidget>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace vspl;

namespace {

struct Message {
    shell::MessageIcon icon;
    QString title, text;
};

// Reads the whole file as UTF-8; a file that cannot be opened reads as an empty string.
QString ReadFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QString::fromUtf8(f.readAll());
}

// Replaces the file's contents with the given bytes. An empty array leaves an empty file, which is
// how the listing tests create files that only need a name.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

} // namespace

// Each slot builds its own frmMain against its own settings file in one shared temporary folder.
// init resets the process-wide program state and the engine before every slot, so no setting
// carries from one slot to the next.
class MainWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Settings file for the running slot, named after the test function, for example
    // vspl-freshStartAndShutDown.ini in dir_.
    QString ini_;
    // Messages captured since init, in the order the window raised them.
    QList<Message> messages_;

    // Pairs a program folder with this slot's settings file. Slots pass another folder to point
    // the window at a place with no engine library.
    AppPaths Paths(const QString& appFolder = QStringLiteral(VSPL_STANDIN_DIR)) const
    {
        return AppPaths{appFolder, ini_};
    }

private slots:
    void init()
    {
        // Program() is shared state that every frmMain reads and writes, and the engine instance
        // stays loaded between windows, so both are reset here.
        Program() = ProgramState{};
        Vbmp3::instance().unload();
        // Both variables are cleared so a data row or slot that sets one does not leak it into the
        // next.
        qunsetenv("VSPL_STANDIN_INIT");
        qunsetenv("VSPL_STANDIN_VERSION");
        ini_ = dir_.filePath(QStringLiteral("vspl-%1.ini").arg(QTest::currentTestFunction()));
        // Each slot starts with no settings file unless it writes one itself.
        QFile::remove(ini_);
        messages_.clear();
        // Message boxes go into messages_ instead of being shown, so nothing blocks the run and
        // the slots can check icon, title and text.
        shell::SetMessageHandler([this](shell::MessageIcon i, const QString& t, const QString& x) {
            messages_.append({i, t, x});
        });
        // An empty current folder: a settings folder that names nothing shows this one.
        QDir::setCurrent(dir_.path());
    }

    // Two ways to reach the same failure: a folder without the engine library, and the library
    // found but VSPL_STANDIN_INIT making its initialisation report 0.
    void engineMissingOrFailingEndsWithTheMessage_data()
    {
        QTest::addColumn<QString>("appFolder");
        QTest::addColumn<QByteArray>("initResult");
        QTest::newRow("library missing") << dir_.path() + "/" << QByteArray();
        QTest::newRow("init fails") << QString(VSPL_STANDIN_DIR) << QByteArray("0");
    }
    void engineMissingOrFailingEndsWithTheMessage()
    {
        QFETCH(QString, appFolder);
        QFETCH(QByteArray, initResult);
        // An empty initResult leaves the variable unset, so the "library missing" row only changes
        // the folder.
        if (!initResult.isEmpty())
            qputenv("VSPL_STANDIN_INIT", initResult);
        {
            // The window lives in its own scope, so it is destroyed before the checks and anything
            // saved on destruction would already show in the file check.
            frmMain w(Paths(appFolder));
            QVERIFY(!w.Load());
        }
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].icon, shell::MessageIcon::Error);
        QCOMPARE(messages_[0].title, QString("Vspl"));
        QCOMPARE(messages_[0].text, QString("VBMP3.DLLの初期化に失敗しました。"));
        QVERIFY2(!QFile::exists(ini_), "nothing is saved when the engine fails");
    }

    void oldEngineWarnsAndGoesOn()
    {
        // The version variable is set to 149; the warning below names 1.50, yet Load still returns
        // true.
        qputenv("VSPL_STANDIN_VERSION", "149");
        frmMain w(Paths());
        QVERIFY(w.Load());
        QCOMPARE(messages_.size(), 1);
        QCOMPARE(messages_[0].icon, shell::MessageIcon::Exclamation);
        QCOMPARE(messages_[0].title, QString("Vesprine MediaPlayer"));
        // The warning has three lines; only the second and the end of the third are compared.
        const QStringList lines = messages_[0].text.split('\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[1], QString("されていたもの（バージョン1.50）よりも古いものです。"));
        QVERIFY(lines[2].endsWith("保証出来ません。。"));
    }

    // No settings file: defaults everywhere, an empty folder, and a clean file at shut-down.
    void freshStartAndShutDown()
    {
        // No settings file exists after init, so every value checked below comes from the
        // defaults.
        frmMain w(Paths());
        QVERIFY(w.Load());
        QVERIFY(messages_.isEmpty());
        QCOMPARE(w.state.FormTop, std::int16_t(-999));
        QCOMPARE(w.state.CurrentIndex, 0);
        QVERIFY(w.state.ShowTitle);
        QVERIFY(!w.state.OneRepeat && !w.state.AllRepeat);
        QCOMPARE(Program().DecodeOption.freqLimit, 25000);
        QCOMPARE(Program().EngineOption.inputBlock, 32);
        QCOMPARE(Program().EngineOption.inputSleep, 30);
        QCOMPARE(Program().EngineOption.outputBlock, 16);
        QCOMPARE(Program().EngineOption.outputSleep, 10);
        QCOMPARE(Program().UserFolder1, QString("(unknown)"));
        // The settings folder names nothing; the current folder is empty: the program folder.
        QCOMPARE(Program().FolderPath, QString(VSPL_STANDIN_DIR));
        // With nothing loaded, the title and time show idle text and only some controls are
        // enabled; folderWithFilesEnablesTransport checks the enabled state once files are listed.
        QCOMPARE(w.lblTitle->text(), QString("Not Ready ..."));
        QVERIFY(!w.lblTitle->isEnabled());
        QCOMPARE(w.lblTime->text(), QString(" 0 : 0 / 0 : 0"));
        QVERIFY(!w.CmdBtn[0]->isEnabled());
        QVERIFY(w.CmdBtn[5]->isEnabled());
        QVERIFY(!w.imgSetting->isEnabled());
        QCOMPARE(w.Label2->text(), QString("- MUSIC LIST -"));
        QCOMPARE(w.lblOneRepeat->foreColour(), kNotChosenColour);

        // The file is read only after close, so the settings are written by the time the window
        // closes.
        w.show();
        w.close();
        // Collects key names in file order; section headers and blank lines have no '=' and are
        // skipped.
        const QStringList keys = [&] {
            QStringList k;
            for (const QString& line : ReadFile(ini_).split('\n'))
                if (line.contains('='))
                    k << line.section('=', 0, 0);
            return k;
        }();
        // A list comparison, so the order of all 21 keys is checked as well as their names.
        QCOMPARE(keys, QStringList({"frmTop", "frmLeft", "FPath", "ListIndex", "PlayFile",
                                    "OneRepeat", "AllRepeat", "ShowTitle", "reduction", "convert",
                                    "freqLimit", "inputBlock", "inputSleep", "outputBlock",
                                    "outputSleep", "InTaskTray", "ShowLyrics", "UserFolder1",
                                    "UserFolder2", "LyricsTop", "LyricsLeft"}));
        const QString text = ReadFile(ini_);
        // The saved ListIndex is -1 although state.CurrentIndex read as 0; the two are checked
        // separately.
        QVERIFY(text.contains("ListIndex=-1\n"));
        QVERIFY(text.contains("PlayFile=\n"));
        QVERIFY(text.contains("ShowTitle=True\n"));
        QVERIFY(text.contains("OneRepeat=False\n"));
        // VSPL_STANDIN_DIR is a string literal, joined to the others by literal concatenation.
        QVERIFY(text.contains("FPath=" VSPL_STANDIN_DIR "\n"));
    }

    // Row one holds four names but only two are listed (a.mp3 and b.WAV), so index 1 selects the
    // second and BACK/NEXT are enabled; row two has a single file, so they are not.
    void folderWithFilesEnablesTransport_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("backNext");
        QTest::newRow("two files") << QStringList{"b.WAV", "a.mp3", "notes.txt", ".hidden.mp3"} << 1 << true;
        QTest::newRow("one file") << QStringList{"only.mid"} << 0 << false;
    }
    void folderWithFilesEnablesTransport()
    {
        QFETCH(QStringList, files);
        QFETCH(int, index);
        QFETCH(bool, backNext);
        QTemporaryDir music;
        for (const QString& f : files)
            WriteFile(music.filePath(f), {});
        // FPath ends in '/', and ShowTitle=False gives the file list, as the label checked below
        // shows.
        WriteFile(ini_, "[AppSetting]\nFPath=" + music.path().toUtf8() + "/\nListIndex=" +
                            QByteArray::number(index) + "\nShowTitle=False\n");
        frmMain w(Paths());
        QVERIFY(w.Load());
        QCOMPARE(w.File1->listIndex(), index);
        QVERIFY(w.CmdBtn[0]->isEnabled());
        QCOMPARE(w.CmdBtn[3]->isEnabled(), backNext);
        QCOMPARE(w.CmdBtn[4]->isEnabled(), backNext);
        QVERIFY(w.lblPrev->isEnabled() && w.lblStep->isEnabled());
        QVERIFY(!w.CmdBtn[1]->isEnabled() && !w.CmdBtn[2]->isEnabled());
        QVERIFY(w.List1->isEnabled());
        QCOMPARE(w.List1->count(), w.File1->listCount());
        QCOMPARE(w.Label2->text(), QString("- FILE LIST -"));
        if (backNext) // matched case-insensitively, sorted case-insensitively, hidden left out
            QCOMPARE(w.File1->fileName(0) + "," + w.File1->fileName(1), QString("a.mp3,b.WAV"));
    }

    // A hand-mangled file starts with defaults and the values that parse; the next shut-down
    // writes a clean file.
    void mangledSettings()
    {
        // Each value breaks one parse rule: non-numeric and out-of-range positions, an index in
        // exponent form, an unknown boolean, a duplicated key, a 10000-character value, control
        // bytes and a number padded with spaces.
        WriteFile(ini_, "[frmPosition]\nfrmTop=abc\nfrmLeft=99999999\n"
                        "[AppSetting]\nListIndex=1e5\nShowTitle=maybe\nOneRepeat=-1\nAllRepeat=1\n"
                        "OneRepeat=0\nPlayFile=" + QByteArray(10000, 'p') + "\n"
                        "[MP3Engine]\nfreqLimit=\x01\x02\xff\nreduction= 2 \n"
                        "\x00\x01garbage\n[GlobalOption\nInTaskTray=7\n");
        frmMain w(Paths());
        QVERIFY(w.Load());
        // Positions that do not parse, or do not fit the int16 fields, keep the default -999.
        QCOMPARE(w.state.FormTop, std::int16_t(-999));
        QCOMPARE(w.state.FormLeft, std::int16_t(-999));
        // 1e5 is not accepted as an index, so CurrentIndex keeps 0; ShowTitle=maybe likewise keeps
        // its default of true.
        QCOMPARE(w.state.CurrentIndex, 0);
        QVERIFY(w.state.ShowTitle);
        QVERIFY(w.state.OneRepeat);   // the first of two duplicated keys counts
        QVERIFY(!w.state.AllRepeat);  // never both
        // Control bytes leave freqLimit at 25000, while " 2 " still parses as 2.
        QCOMPARE(Program().DecodeOption.freqLimit, 25000);
        QCOMPARE(Program().DecodeOption.reduction, 2);
        w.close();
        const QString text = ReadFile(ini_);
        QVERIFY(text.contains("\n[GlobalOption]\n"));
        QVERIFY(text.contains("freqLimit=25000\n"));
        // A second window reads the file the first one wrote, so the cleaned values must survive
        // the round trip.
        frmMain again(Paths());
        QVERIFY(again.Load());
        QCOMPARE(Program().DecodeOption.reduction, 2);
        QVERIFY(again.state.OneRepeat);
    }

    void flagsAndRoundTrip()
    {
        // LyricsTop and LyricsLeft lie outside the int16 range, so they must be kept in wider
        // fields; UserFolder1 checks that non-ASCII text survives.
        WriteFile(ini_, "[AppSetting]\nOneRepeat=-1\nAllRepeat=0\nShowTitle=0\n"
                        "[GlobalOption]\nLyricsTop=100000\nLyricsLeft=-70000\nUserFolder1=/home/ü/\n");
        {
            frmMain w(Paths());
            QVERIFY(w.Load());
            QVERIFY(w.state.OneRepeat);
            // The OneRepeat label takes this colour when chosen, against kNotChosenColour when it
            // is off.
            QCOMPARE(w.lblOneRepeat->foreColour(), 0x00C0C0FFu);
            QVERIFY(!w.state.ShowTitle);
            // With ShowTitle off, the music list is hidden.
            QVERIFY(!w.List1->isVisibleTo(&w));
            // Changed after Load, so the close below must save the current state and not just what
            // it read.
            Program().DecodeOption.convert = 1;
            Program().EngineOption.outputSleep = 77;
            w.close();
        }
        // Reset so the values below can only come from the file written by the first window.
        Program() = ProgramState{};
        frmMain w(Paths());
        QVERIFY(w.Load());
        QVERIFY(w.state.OneRepeat && !w.state.AllRepeat && !w.state.ShowTitle);
        QCOMPARE(Program().LyricsTop, 100000);
        QCOMPARE(Program().LyricsLeft, -70000);
        QCOMPARE(Program().UserFolder1, QString("/home/ü/"));
        QCOMPARE(Program().DecodeOption.convert, 1);
        QCOMPARE(Program().EngineOption.outputSleep, 77);
    }

    void placement()
    {
        WriteFile(ini_, "[frmPosition]\nfrmTop=-999\nfrmLeft=1500\n");
        frmMain w(Paths());
        QVERIFY(w.Load());
        // A stored top of -999 is converted like any other value: x comes from frmLeft and y from
        // frmTop, both from twips.
        QCOMPARE(w.pos(), QPoint(TwipsToPxX(1500), TwipsToPxY(-999)));
    }

    void drawSeekBar()
    {
        frmMain w(Paths());
        // No Load is needed: the seek bar works on a freshly built window.
        w.setProgressTwips(1000);
        w.DrawSeekBar(true);
        QVERIFY(w.picSeekBar->isEnabled());
        QCOMPARE(w.progressTwips(), 1000.0);
        QCOMPARE(w.picSeekBar->edgeColour(), kCaptionColour);
        QCOMPARE(w.picNowSeekBar->backColour(), kCaptionColour);
        w.DrawSeekBar(false);
        QVERIFY(!w.picSeekBar->isEnabled() && !w.picNowSeekBar->isEnabled());
        // Disabling clears the progress to 0 twips and the fill width to 0 px; enabling again
        // leaves both at zero.
        QCOMPARE(w.progressTwips(), 0.0);
        QCOMPARE(w.picNowSeekBar->width(), 0);
        QCOMPARE(w.picSeekBar->edgeColour(), kNotChosenColour);
        w.DrawSeekBar(true);
        QCOMPARE(w.progressTwips(), 0.0); // enabling does not change the width
    }

    void controlsAtTheirPlaces()
    {
        frmMain w(Paths());
        // Sizes and places are given in twips and converted through TwipsRect, so the checks
        // follow whatever pixel scale the conversion uses.
        QCOMPARE(w.size(), QSize(TwipsToPxX(5940), TwipsToPxY(6315)));
        QCOMPARE(w.CmdBtn[5]->geometry(), TwipsRect(3180, 1680, 2475, 255));
        QCOMPARE(w.lblTitle->geometry(), TwipsRect(2160, 540, 3615, 195));
        QCOMPARE(w.File1->geometry(), TwipsRect(180, 2820, 5535, 3330));
        QCOMPARE(w.List1->geometry(), TwipsRect(180, 2820, 5535, 3300));
        QCOMPARE(w.picSeekBar->geometry(), TwipsRect(240, 2100, 5475, 195));
        QCOMPARE(w.CmdBtn[0]->text(), QString(" P L A Y "));
        QCOMPARE(w.lblVer->toolTip(), QString("ABOUT"));
        QVERIFY(!w.SetBtnIMG[0]->isVisibleTo(&w) && !w.SetBtnIMG[1]->isVisibleTo(&w));
        QCOMPARE(w.windowTitle(), QString("Vesprine MediaPlayer"));
        QVERIFY(w.windowFlags() & Qt::FramelessWindowHint);
    }

    void minimiseWithoutTrayNeverHides()
    {
        frmMain w(Paths());
        QVERIFY(w.Load());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        Program().InTaskTray = 1; // but the offscreen desktop has no tray
        QTest::mouseClick(w.MinBtn, Qt::LeftButton);
        // Either form is accepted, because a platform may report minimising only through
        // windowState.
        QVERIFY(w.isMinimized() || (w.windowState() & Qt::WindowMinimized));
        QVERIFY(w.isVisible());
        // With no tray available, the window must stay visible after minimising and show no icon.
        QVERIFY(!w.tray->isShown());
    }

    void restoreFromTrayShowsAndRemovesTheIcon()
    {
        frmMain w(Paths());
        QVERIFY(w.Load());
        // The icon is added directly, without minimising first.
        w.tray->add(w.windowIcon());
        w.hide();
        w.RestoreFromTray();
        QVERIFY(w.isVisible());
        QVERIFY(!w.tray->isShown());
    }

    // VOLUME starts the first volume control found on the PATH, detached.
    void volumeStartsTheDesktopsControl()
    {
        QTemporaryDir bin;
        const QString marker = bin.filePath("started");
        const QString script = bin.filePath("pavucontrol-qt");
        // The script writes its arguments to the marker, so the marker's existence shows that it
        // ran even though it is detached.
        WriteFile(script, "#!/bin/sh\necho \"$@\" > '" + marker.toUtf8() + "'\n");
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        // PATH holds only the temporary folder, so no other volume control can be found; the old
        // value is restored at the end.
        qputenv("PATH", bin.path().toUtf8());
        frmMain w(Paths());
        QTest::mouseClick(w.lblVolume, Qt::LeftButton, {}, QPoint(3, 3));
        // QTRY_VERIFY polls, because the detached process writes the marker some time after the
        // click.
        QTRY_VERIFY(QFile::exists(marker));
        // None on the PATH: nothing happens, nothing is said.
        QFile::remove(script);
        QFile::remove(marker);
        QTest::mouseClick(w.lblVolume, Qt::LeftButton, {}, QPoint(3, 3));
        // A fixed wait is used, since there is no event to wait for when nothing starts.
        QTest::qWait(100);
        QVERIFY(!QFile::exists(marker));
        QVERIFY(messages_.isEmpty());
        qputenv("PATH", oldPath);
    }

    // The skin's fonts come from the metric-compatible stand-ins.
    void fontsAreSubstituted()
    {
        // Installed before the window is built, so the fonts it creates resolve to the families
        // checked below.
        shell::InstallFontSubstitutions();
        frmMain w(Paths());
        QCOMPARE(QFontInfo(w.lblTitle->font()).family(), QString("IPAPGothic"));
        QCOMPARE(QFontInfo(w.CmdBtn[0]->font()).family(), QString("Liberation Serif"));
        QVERIFY(QFontInfo(w.CmdBtn[0]->font()).italic());
    }

    // A second start ends at once, before anything is shown or saved.
    void secondInstanceEnds()
    {
        QTemporaryDir runtime;
        // A private runtime folder is used, and the child process gets the same one, so both
        // processes see the instance held by first.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        shell::SingleInstance first(QStringLiteral("vspl"));
        QVERIFY(first.acquire());
        QProcess second;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", runtime.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VSPL_PLAYER_EXE), {});
        // The second process must end on its own within ten seconds, with exit code 0 and nothing
        // on standard error.
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitStatus(), QProcess::NormalExit);
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardError().isEmpty());
    }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
