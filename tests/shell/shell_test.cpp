// The runtime folder that holds the instance lock (and the hand-over socket beside it): the
// user's own private folder or none, never one another user made or may enter.
#include "vspl/shell.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vspl;

namespace {

// Runs `what` in a child under `uid` (and the same gid); true when it succeeded.
bool RunAs(uid_t uid, const std::function<bool()>& what)
{
    const pid_t pid = fork();
    if (pid == 0) {
        const bool ok = setgid(uid) == 0 && setuid(uid) == 0 && what();
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// What stderr received while `what` ran.
QByteArray StderrOf(const std::function<void()>& what)
{
    fflush(stderr);
    const int saved = dup(2);
    char name[] = "/tmp/vspl-stderr-XXXXXX";
    const int fd = mkstemp(name);
    dup2(fd, 2);
    what();
    fflush(stderr);
    dup2(saved, 2);
    ::close(saved);
    QFile f(QString::fromLocal8Bit(name));
    f.open(QIODevice::ReadOnly);
    const QByteArray text = f.readAll();
    ::close(fd);
    unlink(name);
    return text;
}

// Every entry under `dir` (recursively), relative to it.
QStringList Entries(const QString& dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(dir).relativeFilePath(it.next());
    out.sort();
    return out;
}

} // namespace

class ShellTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    uid_t other_ = 0;          // a second user (root only)
    QString otherName_;        // made by this test, removed at its end

    QString path(const QString& name) const { return dir_.filePath(name); }
    QByteArray own() const { return QByteArray::number(geteuid()); }
    // A folder in the test's own temporary folder with `mode`.
    QString folder(const QString& name, mode_t mode)
    {
        const QString p = path(name);
        QDir().mkpath(p);
        ::chmod(QFile::encodeName(p).constData(), mode);
        return p;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // The base may be entered by the second user.
        QVERIFY(::chmod(QFile::encodeName(dir_.path()).constData(), 0755) == 0);
        if (geteuid() != 0)
            return;
        otherName_ = QStringLiteral("vspl-t%1").arg(getpid());
        QProcess add;
        add.start(QStringLiteral("useradd"),
                  {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", otherName_});
        if (add.waitForFinished(20000) && add.exitCode() == 0) {
            QProcess id;
            id.start(QStringLiteral("id"), {"-u", otherName_});
            id.waitForFinished(5000);
            other_ = id.readAllStandardOutput().trimmed().toUInt();
        } else {
            otherName_.clear();
            other_ = 65534; // nobody: the kernel needs no account for a second owner
        }
        QVERIFY(other_ != 0);
    }
    void cleanupTestCase()
    {
        if (!otherName_.isEmpty())
            QProcess::execute(QStringLiteral("userdel"), {otherName_});
    }
    void init()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        qunsetenv("TMPDIR");
    }

    // $XDG_RUNTIME_DIR when it is private and the user's; otherwise a folder of our own in the
    // temporary folder.
    void runtimeFolderIsPrivate_data()
    {
        QTest::addColumn<QString>("xdg");   // "-": unset
        QTest::addColumn<QString>("tmp");   // the temporary folder
        QTest::addColumn<QString>("want");  // "xdg", "own", or empty: none
        const QString shared = folder("shared", 01777);
        QTest::newRow("private runtime folder") << folder("run", 0700) << shared << "xdg";
        QTest::newRow("unset") << "-" << shared << "own";
        QTest::newRow("empty") << "" << shared << "own";
        QTest::newRow("relative") << "run" << shared << "own";
        QTest::newRow("open to others") << folder("run-open", 0755) << shared << "own";
        QTest::newRow("group may write") << folder("run-group", 0770) << shared << "own";
        QVERIFY(QFile::link(path("run"), path("run-link")));
        QTest::newRow("a symlink") << path("run-link") << shared << "own";
        QTest::newRow("missing") << path("nowhere") << shared << "own";
        QTest::newRow("temporary folder of our own") << "-" << folder("mine", 0700) << "own";
        QTest::newRow("writable by all, not sticky") << "-" << folder("unsafe", 0777) << "";
    }
    void runtimeFolderIsPrivate()
    {
        QFETCH(QString, xdg);
        QFETCH(QString, tmp);
        QFETCH(QString, want);
        if (xdg != "-")
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(xdg));
        qputenv("TMPDIR", QFile::encodeName(tmp));
        const QString own = tmp + "/vspl-" + this->own();
        QString problem;
        const QString got = shell::PrivateRuntimeFolder(&problem);
        QCOMPARE(got, want == "xdg" ? xdg : want == "own" ? own : QString());
        QCOMPARE(problem.isEmpty(), !got.isEmpty());
        if (want == "own") {
            QFileInfo info(own);
            QVERIFY(info.isDir() && !info.isSymLink());
            QCOMPARE(info.permissions() & 0x0077, QFileDevice::Permissions());
            QCOMPARE(shell::PrivateRuntimeFolder(), own); // the next start finds the same one
            QVERIFY(QDir(own).removeRecursively());
        } else if (want.isEmpty()) {
            QVERIFY(!QFileInfo::exists(own));
        }
    }

    // A folder of our name in the temporary folder that we did not make private: not used, and
    // the player runs without the lock instead, saying so.
    void aFolderNotOursIsNeverUsed_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("ours, open to others") << "open";
        QTest::newRow("a symlink to a private folder") << "link";
        QTest::newRow("a file") << "file";
        if (geteuid() == 0) {
            QTest::newRow("another user's, private") << "other";
            QTest::newRow("another user's, open to all") << "other-open";
        }
    }
    void aFolderNotOursIsNeverUsed()
    {
        QFETCH(QString, how);
        const QString tmp = folder("tmp-" + how, 01777);
        const QString planted = tmp + "/vspl-" + own();
        if (how == "open") {
            QVERIFY(QDir().mkpath(planted));
            QVERIFY(::chmod(QFile::encodeName(planted).constData(), 0777) == 0);
        } else if (how == "link") {
            QVERIFY(QFile::link(folder("target-" + how, 0700), planted));
        } else if (how == "file") {
            QFile f(planted);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else {
            // The other user makes the folder first and plants a lock in it.
            const mode_t mode = how == "other" ? 0700 : 0777;
            const QByteArray p = QFile::encodeName(planted);
            QVERIFY(RunAs(other_, [&] {
                return ::mkdir(p.constData(), mode) == 0 && ::chmod(p.constData(), mode) == 0 &&
                       ::close(::open((p + "/vspl.lock").constData(), O_CREAT | O_WRONLY, 0644)) == 0;
            }));
        }
        qunsetenv("XDG_RUNTIME_DIR");
        qputenv("TMPDIR", QFile::encodeName(tmp));
        const QStringList before = Entries(tmp);
        QCOMPARE(shell::PrivateRuntimeFolder(), QString());
        std::unique_ptr<shell::SingleInstance> instance;
        const QByteArray said = StderrOf([&] { instance = std::make_unique<shell::SingleInstance>("vspl"); });
        QVERIFY2(said.contains("running without the single-instance lock"), said.constData());
        QCOMPARE(instance->lockPath(), QString());
        QVERIFY(instance->acquire());           // no lock: this start goes on
        QCOMPARE(Entries(tmp), before);         // nothing made or taken over there
    }

    // As root, a runtime folder of another user is not ours, even though root may write to it.
    void anotherUsersRuntimeFolderIsNotUsed()
    {
        if (geteuid() != 0)
            QSKIP("needs a second user (root makes one)");
        const QString run = folder("run-other", 0700);
        QVERIFY(::chown(QFile::encodeName(run).constData(), other_, other_) == 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        const QString tmp = folder("tmp-run-other", 01777);
        qputenv("TMPDIR", QFile::encodeName(tmp));
        shell::SingleInstance instance("vspl");
        QCOMPARE(instance.lockPath(), tmp + "/vspl-" + own() + "/vspl.lock");
        QVERIFY(instance.acquire());
        QCOMPARE(Entries(run), QStringList());
    }

    // The lock: the first start holds it, a second one does not get it.
    void secondInstanceDoesNotGetTheLock()
    {
        const QString run = folder("run-lock", 0700);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
        shell::SingleInstance first("vspl");
        QCOMPARE(first.lockPath(), run + "/vspl.lock");
        QVERIFY(first.acquire());
        shell::SingleInstance second("vspl");
        QVERIFY(!second.acquire());
    }
};

QTEST_GUILESS_MAIN(ShellTest)
#include "shell_test.moc"
