// The player as a program among hostile neighbours, on a private session bus (the test runs
// under tests/support/with-session.sh --dbus): a flood of hand-overs and a churn of connections
// leave it answering its media controls; a settings write killed half-way is cleaned up by the
// next start; without a private runtime folder it runs alone and says so.
#include "desktop/InstanceHandover.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utime.h>
#include <vector>

using namespace vspl::desktop;

namespace {
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.vspl");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
} // namespace

class NeighboursTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString app_, music_, run_;
    QStringList files_;
    QProcessEnvironment env_;

    // One MPRIS property read; `ms` is how long the answer took (-1: none within 5 s).
    QVariant property(const QString& name, qint64* ms = nullptr)
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
        msg << kPlayer << name;
        QElapsedTimer clock;
        clock.start();
        const QDBusMessage reply = QDBusConnection::sessionBus().call(msg, QDBus::Block, 5000);
        if (ms)
            *ms = reply.type() == QDBusMessage::ReplyMessage ? clock.elapsed() : -1;
        const QVariant v = reply.arguments().value(0).value<QDBusVariant>().variant();
        if (v.canConvert<QDBusArgument>())
            return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
        return v;
    }
    QString playingFile()
    {
        return QUrl(property("Metadata").toMap().value("xesam:url").toString()).toLocalFile();
    }
    bool onBus() { return QDBusConnection::sessionBus().interface()->isServiceRegistered(kService); }
    // The portable copy of the player, started on `args`, up on the bus.
    void start(QProcess& p, const QStringList& args, const QProcessEnvironment& env)
    {
        p.setProcessEnvironment(env);
        p.start(app_ + "/vspl", args);
        QVERIFY(p.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(p.state() != QProcess::Running || onBus(), 20000);
        if (p.state() != QProcess::Running)
            QFAIL(p.readAllStandardError().constData());
    }
    void quit(QProcess& p)
    {
        QDBusMessage quit = QDBusMessage::createMethodCall(kService, kPath, "org.mpris.MediaPlayer2", "Quit");
        QDBusConnection::sessionBus().call(quit, QDBus::Block, 5000);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(5000);
        }
        QTRY_VERIFY(!onBus());
    }
    // The longest MPRIS answer while `busy` is true (polling as fast as answers come).
    qint64 longestAnswerWhile(const std::atomic<bool>& busy, int* asked)
    {
        qint64 longest = 0;
        *asked = 0;
        while (busy) {
            qint64 ms = 0;
            property("PlaybackStatus", &ms);
            if (ms < 0)
                return 5000;
            longest = std::max(longest, ms);
            ++*asked;
        }
        return longest;
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under with-session.sh --dbus");
        QVERIFY(!onBus());
        // A portable copy: the engines beside the program, the settings there too.
        app_ = dir_.filePath("app");
        QDir().mkpath(app_);
        for (const char* name : {"vspl", "libvbmp3.so", "libvsplmci.so", "libvspl_audio.so", "help.txt"})
            QVERIFY2(QFile::copy(QString(VSPL_RUNTIME_DIR "/") + name, app_ + "/" + name), name);
        music_ = dir_.filePath("music");
        QDir().mkpath(music_);
        for (const char* name : {"Sweep.wav", "Vesprine Theme.mid", "Vesprine Tone.mp3"}) {
            for (int copy = 0; copy < 3; ++copy) {
                const QString file = music_ + QStringLiteral("/%1 %2").arg(copy).arg(name);
                QVERIFY(QFile::copy(QString(VSPL_SAMPLES_DIR "/") + name, file));
                files_ << file;
            }
        }
        run_ = dir_.filePath("run");
        QDir().mkpath(run_);
        QFile::setPermissions(run_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_RUNTIME_DIR", run_);
        env_.insert("HOME", dir_.path());
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("SDL_AUDIODRIVER", "dummy");
    }

    // A settings write killed half-way leaves its temporary copy; the next start removes it
    // once it is a minute old, and nothing else.
    void theNextStartRemovesAKilledWritesCopy()
    {
        const QString copy = app_ + "/.vspl.ini.profile-Ab3dE9";
        const QStringList kept{app_ + "/.vspl.ini.profile-young0", app_ + "/vspl.ini.backup"};
        for (const QString& f : QStringList{copy} + kept) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("[frmPosition]\nfrmTop=1");
        }
        for (const QString& f : {copy, app_ + "/vspl.ini.backup"}) {
            const utimbuf old{time(nullptr) - 120, time(nullptr) - 120};
            QCOMPARE(utime(QFile::encodeName(f).constData(), &old), 0);
        }
        QProcess player;
        start(player, {}, env_);
        QVERIFY(!QFileInfo::exists(copy));
        for (const QString& f : kept)
            QVERIFY2(QFileInfo::exists(f), qPrintable(f));
        quit(player);
        QVERIFY(QFileInfo::exists(app_ + "/vspl.ini"));
    }

    // 1,000 hand-overs at once, then clients that connect and close as fast as they can: the
    // player answers every MPRIS call within a second throughout, and opens the last path.
    void aFloodOfHandOversLeavesThePlayerAnswering()
    {
        QProcess player;
        start(player, {files_.first()}, env_);
        QTRY_COMPARE_WITH_TIMEOUT(playingFile(), files_.first(), 5000);
        const QString socket = run_ + "/vspl.socket";
        QVERIFY(QFileInfo::exists(socket));

        // Second starts, 1,000 of them, 50 at a time, each with its own file.
        constexpr int kThreads = 50, kEach = 20;
        std::atomic<bool> busy{true};
        std::atomic<int> handedOver{0};
        std::vector<std::thread> starts;
        for (int t = 0; t < kThreads; ++t) {
            starts.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i)
                    handedOver += HandOver(socket, files_[(t + i) % files_.size()]) ? 1 : 0;
            });
        }
        std::thread joiner([&] {
            for (std::thread& s : starts)
                s.join();
            busy = false;
        });
        int asked = 0;
        const qint64 floodLongest = longestAnswerWhile(busy, &asked);
        joiner.join();
        qInfo("1000 hand-overs (%d taken): %d MPRIS calls answered, the longest in %lld ms", handedOver.load(),
              asked, floodLongest);
        QVERIFY(handedOver > 0);
        QVERIFY2(floodLongest < 1000, qPrintable(QString::number(floodLongest)));

        // The last path asked for is the one opened.
        QVERIFY(HandOver(socket, files_.last()));
        QTRY_COMPARE_WITH_TIMEOUT(playingFile(), files_.last(), 5000);

        // Connect and close, from 8 clients, for three seconds.
        busy = true;
        std::atomic<long> churned{0};
        std::vector<std::thread> churn;
        const QByteArray name = QFile::encodeName(socket);
        for (int t = 0; t < 8; ++t) {
            churn.emplace_back([&] {
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
                while (busy) {
                    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
                    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                        ++churned;
                    ::close(fd);
                }
            });
        }
        std::thread timer([&] {
            std::this_thread::sleep_for(std::chrono::seconds(3));
            busy = false;
        });
        const qint64 churnLongest = longestAnswerWhile(busy, &asked);
        timer.join();
        for (std::thread& c : churn)
            c.join();
        qInfo("churn: %ld connections in 3 s, %d MPRIS calls answered, the longest in %lld ms", churned.load(), asked,
              churnLongest);
        QVERIFY2(churnLongest < 1000, qPrintable(QString::number(churnLongest)));
        QVERIFY(HandOver(socket, files_.first()));
        QTRY_COMPARE_WITH_TIMEOUT(playingFile(), files_.first(), 5000);
        quit(player);
    }

    // No private runtime folder (the runtime folder is another's, and so is our name in the
    // temporary folder): the player runs without lock and socket, and says so on stderr.
    void withoutAPrivateFolderThePlayerRunsAlone()
    {
        const QString tmp = dir_.filePath("tmp");
        QDir().mkpath(tmp);
        QVERIFY(::chmod(QFile::encodeName(tmp).constData(), 01777) == 0);
        const QString planted = tmp + "/vspl-" + QString::number(geteuid());
        QDir().mkpath(planted);
        // Another user's folder (as root), or one open to everybody.
        if (geteuid() == 0)
            QVERIFY(::chown(QFile::encodeName(planted).constData(), 65534, 65534) == 0);
        QVERIFY(::chmod(QFile::encodeName(planted).constData(), 0777) == 0);
        const QString open = dir_.filePath("open-run");
        QDir().mkpath(open);
        QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
        QProcessEnvironment env = env_;
        env.insert("XDG_RUNTIME_DIR", open);
        env.insert("TMPDIR", tmp);
        QProcess player;
        start(player, {files_.first()}, env);
        QTRY_COMPARE_WITH_TIMEOUT(playingFile(), files_.first(), 5000);
        const QByteArray said = player.readAllStandardError();
        QVERIFY2(said.contains("running without the single-instance lock and hand-over"), said.constData());
        // No lock or socket anywhere; nothing in the folders that were not private. (Qt itself
        // makes its own fallback runtime folder in TMPDIR.)
        for (const QString& folder : {open, tmp, run_}) {
            QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString entry = it.next();
                QVERIFY2(!entry.contains("vspl.lock") && !entry.contains("vspl.socket") &&
                             !entry.contains(".handover-"),
                         qPrintable(entry));
                QVERIFY2(!entry.startsWith(open + "/") && !entry.startsWith(planted + "/"), qPrintable(entry));
            }
        }
        quit(player);
    }
};

QTEST_GUILESS_MAIN(NeighboursTest)
#include "neighbours_test.moc"
