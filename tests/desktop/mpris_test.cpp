// The player on a private session bus (the test runs under dbus-run-session), driven through
// MPRIS by a connection of its own as the desktop's media keys and widgets drive it: the state,
// captions and labels must be those the transport labels give.
#include "common.h"
#include "desktop/InstanceHandover.h"
#include "desktop/Mpris.h"
#include "vspl/audio.h"
#include "vspl/profile.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/FileListBox.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QListWidget>
#include <QElapsedTimer>
#include <QUrl>

using namespace vspl;
using namespace vspl::desktop;

namespace {
const QString kService = QStringLiteral("org.mpris.MediaPlayer2.vspl");
const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kRoot = QStringLiteral("org.mpris.MediaPlayer2");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");
constexpr qlonglong kSecond = 1000000;
} // namespace

class MprisTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString music_;
    std::unique_ptr<frmMain> w_;
    MainPlayerControl* control_ = nullptr; // the window's child
    std::unique_ptr<MprisService> mpris_;
    QDBusConnection client_{QString()};
    QList<QVariantMap> changes_;
    QList<qlonglong> seeks_;

    // A call over the bus; the player answers from this same event loop, so the call is waited
    // for with the loop running.
    QDBusMessage call(const QString& iface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage msg = QDBusMessage::createMethodCall(kService, kPath, iface, method);
        msg.setArguments(args);
        QDBusPendingCall pending = client_.asyncCall(msg, 5000);
        QDeadlineTimer deadline(10000);
        while (!pending.isFinished() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return pending.reply();
    }
    void player(const QString& method, const QVariantList& args = {})
    {
        const QDBusMessage reply = call(kPlayer, method, args);
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    }
    QVariant property(const QString& iface, const QString& name)
    {
        const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties"),
                                        QStringLiteral("Get"), {iface, name});
        const QVariant v = reply.arguments().value(0).value<QDBusVariant>().variant();
        if (v.canConvert<QDBusArgument>())
            return qdbus_cast<QVariantMap>(v.value<QDBusArgument>());
        return v;
    }
    QString status() { return property(kPlayer, "PlaybackStatus").toString(); }
    QVariantMap metadata() { return property(kPlayer, "Metadata").toMap(); }
    qlonglong position() { return property(kPlayer, "Position").toLongLong(); }

private slots:
    void propertiesChanged(const QString& iface, const QVariantMap& changed, const QStringList&)
    {
        if (iface == kPlayer)
            changes_ << changed;
    }
    void seeked(qlonglong position) { seeks_ << position; }

    void initTestCase()
    {
        QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
        shell::SetMessageHandler([](shell::MessageIcon, const QString&, const QString& text) {
            QFAIL(qPrintable("unexpected message: " + text));
        });
        music_ = dir_.filePath(QStringLiteral("music"));
        QVERIFY(testing::CopySamples(music_));
        w_ = testing::StartPlayer(music_, dir_.filePath("vspl.ini"));
        QVERIFY(w_);
        control_ = new MainPlayerControl(*w_);
        mpris_ = std::make_unique<MprisService>(*control_);
        QVERIFY(mpris_->registerOn(QDBusConnection::sessionBus()));
        client_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "mpris-test-client");
        QVERIFY(client_.isConnected());
        QVERIFY(client_.interface()->isServiceRegistered(kService));
        QVERIFY(client_.connect(kService, kPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                this, SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
        QVERIFY(client_.connect(kService, kPath, kPlayer, "Seeked", this, SLOT(seeked(qlonglong))));
    }
    void cleanupTestCase()
    {
        mpris_.reset();
        if (w_)
            w_->close();
        w_.reset();
    }

    // Without a bus, or with the name taken by another player, nothing is registered.
    void noBusOrNameTakenRegistersNothing()
    {
        MprisService offline(*control_);
        QVERIFY(!offline.registerOn(QDBusConnection(QString())));
        QVERIFY(!offline.isRegistered());
        MprisService second(*control_);
        QVERIFY(!second.registerOn(client_));
    }

    void describesThePlayer()
    {
        QCOMPARE(property(kRoot, "Identity").toString(), QString("Vesprine MediaPlayer"));
        QCOMPARE(property(kRoot, "DesktopEntry").toString(), QString("vspl"));
        QCOMPARE(property(kRoot, "CanQuit").toBool(), true);
        const QStringList types = property(kRoot, "SupportedMimeTypes").toStringList();
        // The shared MIME database's canonical names, not its aliases.
        QCOMPARE(types, (QStringList{"audio/mpeg", "audio/mp2", "audio/midi", "audio/x-wav", "video/x-msvideo"}));
        // A folder with nothing to play: no track, nothing can start.
        const QString empty = dir_.filePath("empty");
        QDir().mkpath(empty);
        player("OpenUri", {QUrl::fromLocalFile(empty).toString()});
        QCOMPARE(w_->lblTitle->text(), QString("Not Ready ..."));
        QCOMPARE(status(), QString("Stopped"));
        QCOMPARE(metadata().value("mpris:trackid").value<QDBusObjectPath>().path(),
                 QString("/org/mpris/MediaPlayer2/TrackList/NoTrack"));
        QCOMPARE(property(kPlayer, "CanPlay").toBool(), false);
        QCOMPARE(property(kPlayer, "CanSeek").toBool(), false);
        player("Play");
        QCOMPARE(status(), QString("Stopped"));
    }

    // A file opened through the bus plays, and its tag shows in the metadata.
    void openUriPlaysAndShowsTheTrack()
    {
        changes_.clear();
        // ONE REPEAT, so the six-second track cannot end under the tests that follow.
        w_->lblOneRepeat_Click();
        const QString file = music_ + "/Vesprine Tone.mp3";
        player("OpenUri", {QUrl::fromLocalFile(file).toString()});
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QCOMPARE(status(), QString("Playing"));
        const QVariantMap m = metadata();
        QCOMPARE(m.value("xesam:title").toString(), QString("Vesprine Tone"));
        QCOMPARE(m.value("xesam:artist").toStringList(), QStringList{"Vesprine Ensemble"});
        QCOMPARE(m.value("xesam:album").toString(), QString("Samples"));
        QCOMPARE(m.value("mpris:length").toLongLong(), 6 * kSecond);
        QCOMPARE(QUrl(m.value("xesam:url").toString()).toLocalFile(), file);
        // Listeners hear of it without asking.
        QTRY_VERIFY(!changes_.isEmpty());
        QCOMPARE(changes_.last().value("PlaybackStatus").toString(), QString("Playing"));
    }

    // PAUSE, PLAY and the toggle act as the labels: paused, BACK and NEXT are off, and so are
    // Next and Previous. Play and pause are offered in every state while a track is loaded;
    // Play while playing changes nothing.
    void pauseAndPlayAsTheLabels()
    {
        QCOMPARE(property(kPlayer, "CanPlay").toBool(), true);
        QCOMPARE(property(kPlayer, "CanPause").toBool(), true);
        player("Play");
        QCOMPARE(status(), QString("Playing"));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        player("Pause");
        QCOMPARE(w_->windowTitle(), QString("Vspl - PAUSE"));
        QCOMPARE(status(), QString("Paused"));
        QCOMPARE(property(kPlayer, "CanGoNext").toBool(), false);
        const QString paused = w_->state.CurrentFile;
        player("Next");
        QCOMPARE(w_->state.CurrentFile, paused);
        player("Pause"); // already paused: the label would resume, the desktop's Pause does not
        QCOMPARE(status(), QString("Paused"));
        for (const char* can : {"CanPlay", "CanPause", "CanSeek"})
            QVERIFY2(property(kPlayer, can).toBool(), can);
        player("Play");
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QCOMPARE(property(kPlayer, "CanGoNext").toBool(), true);
        player("PlayPause");
        QCOMPARE(status(), QString("Paused"));
        player("PlayPause");
        QCOMPARE(status(), QString("Playing"));
    }

    // A position goes through the seek bar: half the track is half the bar.
    void setPositionAndSeekGoThroughTheSeekBar()
    {
        seeks_.clear();
        const QDBusObjectPath track = metadata().value("mpris:trackid").value<QDBusObjectPath>();
        player("SetPosition", {QVariant::fromValue(QDBusObjectPath("/org/vspl/track/other")), 3 * kSecond});
        QVERIFY(seeks_.isEmpty());
        player("SetPosition", {QVariant::fromValue(track), 3 * kSecond});
        QCOMPARE(w_->lblTime->text(), QString("0 : 6 / 0 : 3"));
        QVERIFY(qAbs(w_->progressTwips() - 0.5 * PxToTwipsX(w_->picSeekBar->width())) < 1);
        QTRY_COMPARE(seeks_.size(), 1);
        QVERIFY(seeks_[0] >= 3 * kSecond && seeks_[0] <= 4 * kSecond);
        QCOMPARE(status(), QString("Playing"));
        // Back past the start: the start.
        player("Seek", {-10 * kSecond});
        QVERIFY(position() < kSecond);
        QCOMPARE(status(), QString("Playing"));
        QTRY_COMPARE(seeks_.size(), 2);
        QVERIFY(seeks_[1] < kSecond);
        // A press on the seek bar itself is announced as well.
        w_->picSeekBar_MouseDown(0.5 * PxToTwipsX(w_->picSeekBar->width()));
        QTRY_COMPARE(seeks_.size(), 3);
        QVERIFY(seeks_[2] >= 3 * kSecond && seeks_[2] <= 4 * kSecond);
        QTest::qWait(600);
        QCOMPARE(seeks_.size(), 3);
    }

    // The position is the engine's own, to the millisecond: it moves with the clock between
    // whole seconds.
    void positionFollowsTheEngine()
    {
        QCOMPARE(status(), QString("Playing"));
        const QDBusObjectPath track = metadata().value("mpris:trackid").value<QDBusObjectPath>();
        player("SetPosition", {QVariant::fromValue(track), 1 * kSecond});
        const qlonglong first = position();
        QElapsedTimer clock;
        clock.start();
        QVERIFY2(first >= kSecond - 100000 && first < kSecond + 300000, qPrintable(QString::number(first)));
        // Wait until the position sits between two whole seconds.
        qlonglong now = first;
        QTRY_VERIFY((now = position()) % kSecond > 200000 && now % kSecond < 800000 && now > first);
        const qlonglong elapsedUs = clock.elapsed() * 1000;
        QVERIFY2(qAbs((now - first) - elapsedUs) < 250000,
                 qPrintable(QStringLiteral("moved %1 us in %2 us").arg(now - first).arg(elapsedUs)));
        // Paused, a seek still lands, and the track stays paused.
        player("Pause");
        player("SetPosition", {QVariant::fromValue(track), 4 * kSecond});
        QCOMPARE(status(), QString("Paused"));
        QVERIFY(qAbs(position() - 4 * kSecond) < 300000);
        QVERIFY(!w_->CmdBtn[3]->isEnabled()); // BACK stays off while paused
        player("PlayPause");
        QCOMPARE(status(), QString("Playing"));
        QVERIFY(position() >= 4 * kSecond - 100000);
    }

    // Volume is the output's gain, announced when it changes and clamped to what it can do.
    void volumeIsTheOutputGain()
    {
        QCOMPARE(property(kPlayer, "Volume").toDouble(), 1.0);
        changes_.clear();
        const auto setVolume = [this](double v) {
            const QDBusMessage reply = call("org.freedesktop.DBus.Properties", "Set",
                                            {kPlayer, "Volume", QVariant::fromValue(QDBusVariant(v))});
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        };
        setVolume(0.25);
        QCOMPARE(audio::Gain(), 0.25);
        QCOMPARE(property(kPlayer, "Volume").toDouble(), 0.25);
        QTRY_VERIFY(!changes_.isEmpty() && changes_.last().contains("Volume"));
        QCOMPARE(changes_.last().value("Volume").toDouble(), 0.25);
        setVolume(3.0);
        QCOMPARE(property(kPlayer, "Volume").toDouble(), 1.0);
        setVolume(-1.0);
        QCOMPARE(property(kPlayer, "Volume").toDouble(), 0.0);
        setVolume(0.5);
        QCOMPARE(audio::Gain(), 0.5);
    }

    // STOP, also from a pause (PAUSE resumes, then STOP), and NEXT/BACK while stopped.
    void stopNextAndPrevious()
    {
        player("Stop");
        QCOMPARE(w_->windowTitle(), QString("Vesprine MediaPlayer"));
        QCOMPARE(status(), QString("Stopped"));
        QCOMPARE(w_->lblTime->text(), QString("0 : 6 / 0 : 0"));
        QVERIFY(w_->CmdBtn[0]->isEnabled() && !w_->CmdBtn[1]->isEnabled());

        player("Play");
        player("Pause");
        player("Stop");
        QCOMPARE(status(), QString("Stopped"));
        QVERIFY(w_->CmdBtn[5]->isEnabled());

        // The MP3 is the last entry: NEXT wraps to the first, loaded and not started.
        player("Next");
        QCOMPARE(w_->state.CurrentFile, QString("Sweep.wav"));
        QCOMPARE(w_->List1->currentRow(), 0);
        QCOMPARE(status(), QString("Stopped"));
        QCOMPARE(metadata().value("xesam:title").toString(), QString("Sweep.wav"));
        QCOMPARE(metadata().value("mpris:length").toLongLong(), 2 * kSecond);
        player("Previous");
        QCOMPARE(w_->state.CurrentFile, QString("Vesprine Tone.mp3"));
        // Each load is a track of its own: the engine settings window's reload as well.
        const QString before = metadata().value("mpris:trackid").value<QDBusObjectPath>().path();
        emit w_->ReloadCurrentTrackRequested();
        QCOMPARE(w_->state.CurrentFile, QString("Vesprine Tone.mp3"));
        QVERIFY(metadata().value("mpris:trackid").value<QDBusObjectPath>().path() != before);
    }

    // The service keeps no timer: while a track plays it looks at the player's progress ticks,
    // and what the user changes by a click is announced whatever plays.
    void looksAtTicksAndClicks()
    {
        QVERIFY(mpris_->findChildren<QTimer*>().isEmpty());
        player("Play");
        // The one repeat label, pressed by the program and not by a click: the next tick tells.
        changes_.clear();
        w_->lblOneRepeat_Click();
        QTRY_VERIFY(!changes_.isEmpty() && changes_.last().contains("LoopStatus"));
        w_->lblOneRepeat_Click();
        QTRY_VERIFY(changes_.size() > 1 && changes_.last().contains("LoopStatus"));
        player("Pause");
        player("Stop");
        const auto loopStatus = [this] { return property(kPlayer, "LoopStatus").toString(); };
        const QString before = loopStatus();
        changes_.clear();
        QTest::mouseClick(w_->lblOneRepeat, Qt::LeftButton);
        QTRY_VERIFY(!changes_.isEmpty() && changes_.last().contains("LoopStatus"));
        QVERIFY(changes_.last().value("LoopStatus").toString() != before);
        QTest::mouseClick(w_->lblOneRepeat, Qt::LeftButton);
        QTRY_COMPARE(loopStatus(), before);
    }

    void loopStatusIsTheRepeatLabels()
    {
        const auto setLoop = [this](const QString& mode) {
            const QDBusMessage reply = call("org.freedesktop.DBus.Properties", "Set",
                                            {kPlayer, "LoopStatus", QVariant::fromValue(QDBusVariant(mode))});
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        };
        setLoop("Track");
        QVERIFY(w_->state.OneRepeat && !w_->state.AllRepeat);
        QCOMPARE(w_->lblOneRepeat->foreColour(), 0x00C0C0FFu);
        setLoop("Playlist");
        QVERIFY(!w_->state.OneRepeat && w_->state.AllRepeat);
        QCOMPARE(property(kPlayer, "LoopStatus").toString(), QString("Playlist"));
        setLoop("None");
        QVERIFY(!w_->state.OneRepeat && !w_->state.AllRepeat);
    }

    // A second start: with nothing to open it brings the window out of the tray (hidden) or
    // from the task bar (minimised); with a file it opens it and comes forward as well.
    void aSecondStartBringsTheWindowForward()
    {
        QTemporaryDir run;
        const QString socket = run.filePath("vspl.socket");
        HandoverServer server;
        QVERIFY(server.listen(socket));
        server.setHandler([this](const QString& p) { ReceiveFromSecondStart(*control_, p); });
        w_->hide(); // what minimising to the tray does
        QVERIFY(HandOver(socket, QString()));
        QTRY_VERIFY(w_->isVisible());
        w_->showMinimized();
        QTRY_VERIFY(w_->isMinimized());
        QVERIFY(HandOver(socket, QString()));
        QTRY_VERIFY(!w_->isMinimized());
        const QString wav = music_ + "/Sweep.wav";
        w_->hide();
        QVERIFY(HandOver(socket, wav));
        QTRY_VERIFY(w_->isVisible());
        QTRY_COMPARE(w_->state.CurrentFile, QString("Sweep.wav"));
        QCOMPARE(status(), QString("Playing"));
        player("Stop");
    }

    void raiseAndQuit()
    {
        w_->showMinimized();
        QTRY_VERIFY(w_->isMinimized());
        QCOMPARE(call(kRoot, "Raise").type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(!w_->isMinimized());

        // Quit closes the window as its close image does: the settings are written; the volume
        // set through the bus goes with them, read back by the next start.
        const QString ini = dir_.filePath("vspl.ini");
        QFile::remove(ini);
        QCOMPARE(call(kRoot, "Quit").type(), QDBusMessage::ReplyMessage);
        QTRY_VERIFY(!w_->isVisible());
        mpris_.reset();
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        QVERIFY(saved.contains("FPath=" + QFile::encodeName(music_) + "/"));
        QVERIFY2(saved.contains("[Desktop]\nVolume=50"), saved.constData());
        audio::SetGain(1.0);
        MprisService next(*control_);
        QCOMPARE(audio::Gain(), 0.5);
        QVERIFY(profile::WritePrivateProfileString("Desktop", "Volume", "nonsense", ini.toStdString()));
        MprisService third(*control_);
        QCOMPARE(audio::Gain(), 1.0);
    }
};

QTEST_MAIN(MprisTest)
#include "mpris_test.moc"
