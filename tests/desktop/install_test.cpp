// Installs the build into a temporary prefix, as `cmake --install` and the Debian package do,
// and runs the installed player headless on a private session bus (the test runs under
// dbus-run-session): it finds its engines and help file, opens the file it is started with,
// takes a file from a second start, and keeps its settings in the user's configuration folder.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

namespace {
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.vspl");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
} // namespace

class InstallTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString prefix_, music_;
    QProcessEnvironment env_;

    QVariant property(const QString& name)
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, "org.freedesktop.DBus.Properties", "Get");
        msg << kPlayer << name;
        const QDBusMessage reply = QDBusConnection::sessionBus().call(msg, QDBus::Block, 5000);
        const QVariant v = reply.arguments().value(0).value<QDBusVariant>().variant();
        if (v.canConvert<QDBusArgument>())
            return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
        return v;
    }
    QString playingFile()
    {
        return QUrl(property("Metadata").toMap().value("xesam:url").toString()).toLocalFile();
    }
    // The installed player, started the way the desktop entry starts it.
    void start(QProcess& p, const QStringList& args)
    {
        p.setProcessEnvironment(env_);
        p.setWorkingDirectory(dir_.path());
        p.start(prefix_ + "/bin/vspl", args);
        QVERIFY(p.waitForStarted(10000));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        prefix_ = dir_.filePath("prefix");
        QProcess install;
        install.setProcessChannelMode(QProcess::MergedChannels);
        install.start(QStringLiteral(VSPL_CMAKE), {"--install", VSPL_BINARY_DIR, "--prefix", prefix_});
        QVERIFY(install.waitForFinished(120000));
        QVERIFY2(install.exitCode() == 0, install.readAll().constData());

        music_ = dir_.filePath("music");
        QDir().mkpath(music_);
        for (const char* name : {"Vesprine Tone.mp3", "Sweep.wav"})
            QVERIFY(QFile::copy(QString(VSPL_SAMPLES_DIR "/") + name, music_ + "/" + name));

        env_ = QProcessEnvironment::systemEnvironment();
        QDir().mkpath(dir_.filePath("run"));
        QFile::setPermissions(dir_.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        env_.insert("XDG_RUNTIME_DIR", dir_.filePath("run"));
        env_.insert("XDG_CONFIG_HOME", dir_.filePath("config"));
        env_.insert("HOME", dir_.path());
        env_.insert("QT_QPA_PLATFORM", "offscreen");
        env_.insert("SDL_AUDIODRIVER", "dummy");
        env_.remove("LD_LIBRARY_PATH"); // the installed player finds its libraries itself
    }

    void filesAreInTheStandardPlaces()
    {
        for (const char* file : {"bin/vspl", "lib/vspl/libvbmp3.so", "lib/vspl/libvsplmci.so",
                                 "lib/vspl/libvspl_audio.so", "share/vspl/help.txt",
                                 "share/applications/vspl.desktop", "share/man/man1/vspl.1.gz",
                                 "share/metainfo/org.example.vspl.metainfo.xml",
                                 "share/doc/vspl/copyright", "share/doc/vspl/changelog.gz"})
            QVERIFY2(QFileInfo(prefix_ + "/" + file).isFile(), file);
        for (int size : {16, 32, 48, 256}) {
            const QImage icon(QStringLiteral("%1/share/icons/hicolor/%2x%2/apps/vspl.png").arg(prefix_).arg(size));
            QCOMPARE(icon.size(), QSize(size, size));
            QVERIFY(icon.hasAlphaChannel());
        }
        QFile file(prefix_ + "/share/applications/vspl.desktop");
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QMap<QString, QString> entry;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const qsizetype eq = line.indexOf('=');
            if (eq > 0)
                entry.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
        }
        QCOMPARE(entry.value("Exec"), QString("vspl %f"));
        QCOMPARE(entry.value("Icon"), QString("vspl"));
        // The shared MIME database's canonical names (aliases such as audio/x-mp2 are not
        // looked up by xdg-mime), and no folders: a file manager opens those.
        QCOMPARE(entry.value("MimeType").split(';', Qt::SkipEmptyParts),
                 (QStringList{"audio/mpeg", "audio/mp2", "audio/midi", "audio/x-wav", "video/x-msvideo"}));
    }

    // The desktop's own validators judge the desktop entry and the AppStream metadata; the
    // manual page formats without a warning.
    void validatorsAcceptTheDesktopFiles_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("desktop-file-validate")
            << "desktop-file-validate" << QStringList{prefix_ + "/share/applications/vspl.desktop"};
        QTest::newRow("appstreamcli validate")
            << "appstreamcli"
            << QStringList{"validate", "--no-net", "--pedantic", prefix_ + "/share/metainfo/org.example.vspl.metainfo.xml"};
        QTest::newRow("man") << "man" << QStringList{"--warnings", "-l", "-Tascii", prefix_ + "/share/man/man1/vspl.1.gz"};
    }
    void validatorsAcceptTheDesktopFiles()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const QString exe = QStandardPaths::findExecutable(program);
        QVERIFY2(!exe.isEmpty(), qPrintable(program + " is not installed (scripts/deps.sh)"));
        QProcess p;
        p.start(exe, args);
        QVERIFY(p.waitForFinished(30000));
        QByteArray out = p.readAllStandardOutput();
        const QByteArray err = p.readAllStandardError();
        // Bold and underlined text comes as overstrikes ("x\bx"): the plain text without them.
        for (qsizetype i = out.indexOf('\b'); i > 0; i = out.indexOf('\b', i - 1))
            out.remove(i - 1, 2);
        QVERIFY2(p.exitCode() == 0, (out + err).constData());
        if (program == "man")
            QVERIFY2(err.isEmpty() && out.contains("org.mpris.MediaPlayer2.vspl"), err.constData());
        else if (program == "appstreamcli")
            QVERIFY2(!out.contains("W:") && !out.contains("E:") && !out.contains("I:"), out.constData());
        else
            QVERIFY2(out.isEmpty() && err.isEmpty(), (out + err).constData());
    }

    // What the desktop makes of the entry: xdg-mime finds the player as the default for each
    // type it lists, and not for folders.
    void xdgMimeFindsThePlayerForItsTypes()
    {
        const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
        const QString update = QStandardPaths::findExecutable("update-desktop-database");
        QVERIFY2(!xdgMime.isEmpty() && !update.isEmpty(), "xdg-utils or desktop-file-utils is missing (scripts/deps.sh)");
        const QString share = dir_.filePath("xdg/share");
        QDir().mkpath(share + "/applications");
        QVERIFY(QFile::copy(prefix_ + "/share/applications/vspl.desktop", share + "/applications/vspl.desktop"));
        QCOMPARE(QProcess::execute(update, {share + "/applications"}), 0);
        QProcessEnvironment env;
        env.insert("PATH", qEnvironmentVariable("PATH"));
        env.insert("HOME", dir_.filePath("xdg"));
        env.insert("XDG_DATA_DIRS", share);
        env.insert("XDG_DATA_HOME", dir_.filePath("xdg/data"));
        env.insert("XDG_CONFIG_HOME", dir_.filePath("xdg/config"));
        const auto defaultFor = [&](const QString& type) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.start(xdgMime, {"query", "default", type});
            p.waitForFinished(10000);
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
        for (const char* type : {"audio/mpeg", "audio/mp2", "audio/midi", "audio/x-wav", "video/x-msvideo"})
            QCOMPARE(defaultFor(type), QString("vspl.desktop"));
        QCOMPARE(defaultFor("inode/directory"), QString());
    }

    void installedPlayerRunsAndTakesOverASecondStart()
    {
        QProcess first;
        start(first, {music_ + "/Vesprine Tone.mp3"});
        // Up on the bus once its window is there; an engine it could not find would have ended
        // it with a message instead.
        QTRY_VERIFY_WITH_TIMEOUT(first.state() != QProcess::Running ||
                                     QDBusConnection::sessionBus().interface()->isServiceRegistered(kService),
                                 20000);
        QVERIFY2(first.state() == QProcess::Running, first.readAllStandardError().constData());
        QCOMPARE(property("PlaybackStatus").toString(), QString("Playing"));
        QCOMPARE(playingFile(), music_ + "/Vesprine Tone.mp3");

        // A second start with a relative path: it hands the file over and ends at once.
        QProcess second;
        start(second, {"music/Sweep.wav"});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(second.readAllStandardOutput(), QByteArray());
        QTRY_COMPARE_WITH_TIMEOUT(playingFile(), music_ + "/Sweep.wav", 5000);
        QCOMPARE(property("PlaybackStatus").toString(), QString("Playing"));

        QDBusMessage quit = QDBusMessage::createMethodCall(kService, kPath, "org.mpris.MediaPlayer2", "Quit");
        QDBusConnection::sessionBus().call(quit, QDBus::Block, 5000);
        QVERIFY(first.waitForFinished(10000));
        QCOMPARE(first.exitStatus(), QProcess::NormalExit);
        QCOMPARE(first.exitCode(), 0);

        // bin/ is not where an installed player writes its settings.
        QVERIFY(!QFileInfo::exists(prefix_ + "/bin/vspl.ini"));
        QFile ini(dir_.filePath("config/vspl/vspl.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray settings = ini.readAll();
        QVERIFY2(settings.contains("FPath=" + QFile::encodeName(music_) + "/"), settings.constData());
        QVERIFY2(settings.contains("PlayFile=Sweep.wav"), settings.constData());
    }
};

QTEST_MAIN(InstallTest)
#include "install_test.moc"
