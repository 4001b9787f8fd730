// The hand-over from a second start, the command line's path, and opening a file or folder in
// the running player as FOLDER SELECT and a double click would.
#include "common.h"
#include "desktop/InstanceHandover.h"
#include "desktop/Mpris.h"
#include "dialogs/frmHelp.h"
#include "engines/EngineLibrary.h"
#include "skin/LabelButton.h"
#include "vspl/FileListBox.h"

#include <QListWidget>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include <dlfcn.h>
#include <link.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace vspl;
using namespace vspl::desktop;

class DesktopTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString music_;
    std::unique_ptr<frmMain> w_;
    MainPlayerControl* control_ = nullptr; // the window's child

    void resetPlayer()
    {
        if (w_ && w_->CmdBtn[2]->isEnabled() && w_->CurrentStatus() == frmMain::PlayStatus::Paused)
            w_->CmdBtn_Click(2);
        if (w_ && w_->CmdBtn[1]->isEnabled())
            w_->CmdBtn_Click(1);
    }

    static void FailOnMessage(shell::MessageIcon, const QString&, const QString& text)
    {
        QFAIL(qPrintable("unexpected message: " + text));
    }

private slots:
    void initTestCase()
    {
        shell::SetMessageHandler(FailOnMessage);
        music_ = dir_.filePath(QStringLiteral("music"));
        QVERIFY(testing::CopySamples(music_));
        QDir().mkpath(dir_.filePath(QStringLiteral("empty")));
        w_ = testing::StartPlayer(dir_.filePath(QStringLiteral("empty")), dir_.filePath("vspl.ini"));
        QVERIFY(w_);
        control_ = new MainPlayerControl(*w_);
    }
    void cleanupTestCase()
    {
        if (w_)
            w_->close();
        w_.reset();
    }
    void cleanup() { resetPlayer(); }

    // Where the program's files are looked for. A build tree runs as a portable copy: the
    // settings beside the executable and the engines. (The installed layout: install_test.)
    void buildTreeKeepsItsSettingsBesideTheProgram()
    {
        const AppPaths paths = DefaultAppPaths();
        QCOMPARE(paths.appFolder, QCoreApplication::applicationDirPath() + "/");
        QCOMPARE(paths.settingsFile, paths.appFolder + "vspl.ini");
    }
    void enginesAreFoundInTheInstalledLibraryFolder()
    {
        const QString lib = dir_.filePath("prefix/lib/vspl");
        QDir().mkpath(lib);
        QDir().mkpath(dir_.filePath("prefix/bin"));
        for (const char* name : {"libvbmp3.so", "libvspl_audio.so"})
            QVERIFY(QFile::copy(QString(VSPL_RUNTIME_DIR "/") + name, lib + "/" + name));
        void* handle = OpenEngineLibrary(dir_.filePath("prefix/bin/"), "libvbmp3.so");
        QVERIFY(handle);
        link_map* map = nullptr;
        QCOMPARE(dlinfo(handle, RTLD_DI_LINKMAP, &map), 0);
        QCOMPARE(QString::fromLocal8Bit(map->l_name), lib + "/libvbmp3.so");
        QVERIFY(dlsym(handle, "vbmp3_init"));
        dlclose(handle);
        // Neither there nor beside the program nor on the library path: nothing.
        QVERIFY(!OpenEngineLibrary(dir_.filePath("prefix/bin/"), "libvspl_none.so"));
    }

    void pathFromArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("path");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("relative") << QStringList{"music/a.mp3"} << "/home/u/music/a.mp3";
        QTest::newRow("absolute, cleaned") << QStringList{"/srv//x/../b.mid"} << "/srv/b.mid";
        QTest::newRow("options skipped") << QStringList{"-style", "--x", "c.wav"} << "/home/u/c.wav";
        QTest::newRow("after --, a name starting with -") << QStringList{"--", "-d.wav"} << "/home/u/-d.wav";
        QTest::newRow("file URL") << QStringList{"file:///m/A%20B.mp3"} << "/m/A B.mp3";
        QTest::newRow("other URL left out") << QStringList{"http://h/x.mp3", "e.avi"} << "/home/u/e.avi";
        QTest::newRow("first path only") << QStringList{"f.mp3", "g.mp3"} << "/home/u/f.mp3";
    }
    void pathFromArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, path);
        QCOMPARE(PathFromArguments(arguments, "/home/u"), path);
    }

    // A crashed player leaves its socket file behind; the next one takes the name over, and a
    // path sent before the player was ready waits for it.
    void handOverReplacesAStaleSocketAndKeepsAnEarlyPath()
    {
        const QString socket = HandoverSocketPath(dir_.filePath("run/vspl.lock"));
        QCOMPARE(socket, dir_.filePath("run/vspl.socket"));
        QDir().mkpath(dir_.filePath("run"));
        // A crash leaves the socket file behind with no one listening.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socket);
        QVERIFY(name.size() < qsizetype(sizeof address.sun_path));
        std::memcpy(address.sun_path, name.constData(), name.size());
        QCOMPARE(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
        QVERIFY(QFileInfo::exists(socket));
        QVERIFY(!HandOver(socket, "/x.mp3", 200)); // nobody listens there

        HandoverServer server;
        QVERIFY(server.listen(socket));
        QVERIFY(HandOver(socket, "/music/early one.mp3"));
        QStringList got;
        QTest::qWait(200);
        server.setHandler([&got](const QString& p) { got << p; });
        QCOMPARE(got, QStringList{"/music/early one.mp3"});
        QVERIFY(HandOver(socket, "/music//later.mid"));
        QTRY_COMPARE(got.size(), 2);
        QCOMPARE(got.last(), QString("/music/later.mid"));
    }

    // What a connection may send: one absolute path on one line; anything else is dropped.
    void handOverTakesOnlyAnAbsolutePathLine()
    {
        const QString socket = dir_.filePath("lines.socket");
        HandoverServer server;
        QVERIFY(server.listen(socket));
        QStringList got;
        server.setHandler([&got](const QString& p) { got << p; });
        const auto send = [&](const QByteArray& bytes) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            QVERIFY(fd >= 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const QByteArray name = QFile::encodeName(socket);
            std::memcpy(address.sun_path, name.constData(), name.size());
            QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            QCOMPARE(::write(fd, bytes.constData(), bytes.size()), ssize_t(bytes.size()));
            ::close(fd);
        };
        send("relative/a.mp3\n");
        send("/no/newline.mp3");
        send(QByteArray(HandoverServer::kMaxLine + 10, 'a').prepend('/') + '\n');
        send(QByteArray("/a\0b.mp3\n", 9));
        send("/good.mp3\n/second.mp3\n");
        QTRY_COMPARE(got, QStringList{"/good.mp3"});
        QTest::qWait(200);
        QCOMPARE(got, QStringList{"/good.mp3"});
        QVERIFY(!HandOver(socket, "/with\nnewline.mp3", 0));
        // Only this user may connect.
        QCOMPARE(QFileInfo(socket).permissions() &
                     (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                      QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    // A file opened from the desktop: its folder is listed and it plays, as after FOLDER SELECT
    // and a double click on it.
    void openingAFileListsItsFolderAndPlaysIt()
    {
        QVERIFY(w_->OpenPath(music_ + "/Vesprine Tone.mp3"));
        QCOMPARE(Program().FolderPath, music_ + "/");
        QCOMPARE(QDir(w_->File1->path()), QDir(music_));
        QCOMPARE(w_->List1->count(), 4);
        QCOMPARE(w_->List1->currentRow(), 3);
        QCOMPARE(w_->state.CurrentFile, QString("Vesprine Tone.mp3"));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QCOMPARE(w_->lblTitle->text(), QString("Vesprine Tone"));
        QVERIFY(!w_->CmdBtn[0]->isEnabled() && w_->CmdBtn[1]->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(w_->lblTime->text() != "0 : 6 / 0 : 0", 5000);

        // Another file while this one is paused: it stops and the new one plays.
        w_->CmdBtn_Click(2);
        QCOMPARE(w_->windowTitle(), QString("Vspl - PAUSE"));
        QVERIFY(w_->OpenPath(music_ + "/Sweep.wav"));
        QCOMPARE(w_->state.CurrentFile, QString("Sweep.wav"));
        QCOMPARE(w_->List1->currentRow(), 0);
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QVERIFY(w_->File1->isEnabled());
        std::int32_t seconds = 0;
        QCOMPARE(Vbmp3::instance().getState(seconds), 0); // the MP3 engine let go of its file
    }

    void openingAFolderPlaysItsFirstEntry()
    {
        QVERIFY(w_->OpenPath(music_));
        QCOMPARE(Program().FolderPath, music_ + "/");
        QCOMPARE(w_->state.CurrentIndex, 0);
        QCOMPARE(w_->state.CurrentFile, QString("Sweep.wav"));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
    }

    // Paths that name nothing the player plays.
    void openingWhatThePlayerDoesNotPlay()
    {
        QVERIFY(!w_->OpenPath(music_ + "/missing.mp3"));
        QVERIFY(!w_->OpenPath(QString()));
        QCOMPARE(Program().FolderPath, music_ + "/");

        // A file the list leaves out: its folder is shown, nothing starts.
        const QString other = dir_.filePath("other");
        QVERIFY(testing::CopySamples(other));
        QVERIFY(w_->OpenPath(other + "/Vesprine Tone.txt"));
        QCOMPARE(Program().FolderPath, other + "/");
        QCOMPARE(w_->windowTitle(), QString("Vesprine MediaPlayer"));
        QCOMPARE(w_->List1->currentRow(), 0);
        QVERIFY(w_->CmdBtn[0]->isEnabled());

        // A folder with no playable file: "Not Ready ...", every transport label off.
        QVERIFY(w_->OpenPath(dir_.filePath("empty")));
        QCOMPARE(w_->lblTitle->text(), QString("Not Ready ..."));
        QVERIFY(!w_->CmdBtn[0]->isEnabled() && !w_->CmdBtn[4]->isEnabled());
        QVERIFY(w_->CmdBtn[5]->isEnabled());
    }

    // While a modal window is up the player takes nothing from the desktop; a path handed over
    // then is opened once that window is gone.
    void aModalWindowHoldsTheDesktopBack()
    {
        QWidget modal;
        modal.setWindowModality(Qt::ApplicationModal);
        modal.show();
        QVERIFY(QApplication::activeModalWidget());
        const QString before = w_->state.CurrentFile;
        QVERIFY(before != "Vesprine Theme.mid");
        QVERIFY(!w_->OpenPath(music_ + "/Sweep.wav"));
        QVERIFY(!w_->DesktopPlay());
        OpenFromDesktop(*control_, music_ + "/Vesprine Theme.mid");
        QTest::qWait(400);
        QCOMPARE(w_->state.CurrentFile, before);
        QCOMPARE(Program().FolderPath, dir_.filePath("empty") + "/");
        modal.hide();
        QTRY_COMPARE(w_->state.CurrentFile, QString("Vesprine Theme.mid"));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
    }

    // ---- hostile neighbours --------------------------------------------------------------------

    // Without a private runtime folder there is no lock, and no socket either.
    void noLockNoSocket()
    {
        QCOMPARE(HandoverSocketPath(QString()), QString());
        HandoverServer server;
        QVERIFY(!server.listen(QString()));
    }

    // Clients that connect and say nothing hold at most kMaxConnections places; the others wait
    // in the queue, and once the silent ones are gone a hand-over gets through.
    void handOverConnectionsAreCapped()
    {
        const QString socket = dir_.filePath("cap.socket");
        HandoverServer server;
        QVERIFY(server.listen(socket));
        QStringList got;
        server.setHandler([&got](const QString& p) { got << p; });
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(socket);
        std::memcpy(address.sun_path, name.constData(), name.size());
        std::vector<int> silent;
        for (int i = 0; i < HandoverServer::kMaxConnections * 2; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(fd); // the queue is full too
                continue;
            }
            silent.push_back(fd);
        }
        QVERIFY(silent.size() > size_t(HandoverServer::kMaxConnections));
        QTRY_COMPARE(server.connectionCount(), HandoverServer::kMaxConnections);
        QTest::qWait(100);
        QCOMPARE(server.connectionCount(), HandoverServer::kMaxConnections);
        for (int fd : silent)
            ::close(fd);
        QTRY_COMPARE(server.connectionCount(), 0);
        QVERIFY(HandOver(socket, "/after/the/silent.mp3"));
        QTRY_COMPARE(got, QStringList{"/after/the/silent.mp3"});
    }

    // Paths handed over while a load runs replace one another: only the last is opened, and the
    // handler never runs twice at once.
    void handOversComingTogetherOpenOnlyTheLast()
    {
        const QString socket = dir_.filePath("burst.socket");
        HandoverServer server;
        QVERIFY(server.listen(socket));
        QStringList got;
        bool inside = false;
        server.setHandler([&](const QString& p) {
            QVERIFY(!inside);
            inside = true;
            got << p;
            QTest::qWait(30); // a load that runs the event loop meanwhile
            inside = false;
        });
        constexpr int kPaths = 300;
        std::atomic<int> sent{0};
        std::thread sender([&] {
            for (int i = 0; i < kPaths; ++i)
                sent += HandOver(socket, QStringLiteral("/burst/%1.wav").arg(i)) ? 1 : 0;
        });
        QTRY_VERIFY_WITH_TIMEOUT(sent == kPaths, 30000);
        sender.join();
        QTRY_COMPARE(got.isEmpty() ? QString() : got.last(), QString("/burst/%1.wav").arg(kPaths - 1));
        QTest::qWait(200);
        QCOMPARE(got.last(), QString("/burst/%1.wav").arg(kPaths - 1));
        QVERIFY2(got.size() < kPaths / 3, qPrintable(QString::number(got.size())));
    }

    // FIFOs and a socket put in place of listed media files (after the list was made): the end
    // of the track before them and NEXT load them without blocking, and the player goes on to
    // the file it can play. The alarm ends the test should an open block again.
    void theEndOfATrackGoesPastAFifo()
    {
        const QString folder = dir_.filePath("hostile");
        QDir().mkpath(folder);
        QVERIFY(QFile::copy(QString(VSPL_SAMPLES_DIR "/Sweep.wav"), folder + "/1 first.wav"));
        const QStringList traps{"2 fifo.wav", "3 fifo.mid", "4 fifo.avi", "5 socket.wav"};
        for (const QString& trap : traps)
            QVERIFY(QFile::copy(QString(VSPL_SAMPLES_DIR "/Sweep.wav"), folder + "/" + trap));
        QVERIFY(QFile::copy(QString(VSPL_SAMPLES_DIR "/Vesprine Theme.mid"), folder + "/6 last.mid"));
        // A WAVE file that cannot be read (the socket) is reported, as any unreadable one is.
        QStringList messages;
        shell::SetMessageHandler([&messages](shell::MessageIcon, const QString&, const QString& text) { messages << text; });
        alarm(60);
        QVERIFY(w_->OpenPath(folder + "/1 first.wav"));
        QCOMPARE(w_->File1->listCount(), 6);
        int listening = -1;
        for (const QString& trap : traps) {
            const QByteArray path = QFile::encodeName(folder + "/" + trap);
            QCOMPARE(::unlink(path.constData()), 0);
            if (trap.contains("fifo")) {
                QCOMPARE(::mkfifo(path.constData(), 0600), 0);
                continue;
            }
            listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), path.size());
            QCOMPARE(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
            QCOMPARE(::listen(listening, 1), 0);
        }
        QCOMPARE(w_->state.CurrentFile, QString("1 first.wav"));
        // The end of the first track loads the next entry, which fails at once: a device that
        // cannot answer has nothing to play, so the list goes on past each trap (a tick each) to
        // the file that plays, with no button pressed.
        QTRY_COMPARE_WITH_TIMEOUT(w_->state.CurrentFile, QString("6 last.mid"), 20000);
        QTRY_COMPARE(Playback::instance().deviceMode(), QString("playing"));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        alarm(0);
        ::close(listening);
        shell::SetMessageHandler(FailOnMessage);
    }

    // The help file is read only when it is a file.
    void aFifoForTheHelpFileReadsAsNothing()
    {
        const QString fifo = dir_.filePath("help.txt");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        alarm(20);
        QCOMPARE(frmHelp::ReadHelpText(fifo), QString());
        alarm(0);
        QFile::remove(fifo);
    }
};

QTEST_MAIN(DesktopTest)
#include "desktop_test.moc"
