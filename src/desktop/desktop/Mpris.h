// The player on the session bus as an MPRIS media player (org.mpris.MediaPlayer2.vspl), so the
// desktop's media keys and media widgets drive it. Every command presses the label that does it
// (PLAY, PAUSE, STOP, NEXT, BACK, the seek bar), and nothing while a modal window is up. Play,
// pause and seeking are offered whenever a track is loaded; Play while playing and Pause while
// paused change nothing. Volume is the gain of the player's audio output, kept in the settings
// file as [Desktop] Volume (a percentage). A call acts whether or not its sender waits for the
// reply; `dbus-send` without --print-reply sends a signal named like the method instead of a
// call, and such a signal is taken as the call too. The cover picture and the track number are
// read from the file on a thread of the service's own, so a track change never waits for them.
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QObject>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>
#include <atomic>
#include <memory>

#include "state/PlayerControl.h"

namespace vspl::desktop {

// Opens a file or folder in the player now, or as soon as no modal window blocks it.
void OpenFromDesktop(PlayerControl& player, const QString& path);
// What a second start hands over: a file or folder is opened, and the window comes to the front
// (from the tray as well); an empty path (a bare start) only brings it to the front.
void ReceiveFromSecondStart(PlayerControl& player, const QString& path);

class MprisService : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kServiceName = "org.mpris.MediaPlayer2.vspl";
    static constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
    // The media types the player opens (the desktop entry lists the same).
    static QStringList SupportedMimeTypes();

    static constexpr const char* kVolumeSection = "Desktop";
    static constexpr const char* kVolumeKey = "Volume";

    // Reads the saved volume and sets the output's gain to it.
    explicit MprisService(PlayerControl& player, QObject* parent = nullptr);
    // Saves the volume when it was changed.
    ~MprisService() override;
    // Puts the player on `bus`. False (and nothing else happens) when the bus is not connected
    // or the name is taken.
    bool registerOn(QDBusConnection bus);
    bool isRegistered() const { return registered_; }

    PlayerControl& player() { return player_; }
    QString playbackStatus() const;
    QString loopStatus() const;
    void setLoopStatus(const QString& status);
    QVariantMap metadata();
    QDBusObjectPath trackId();
    double volume() const;
    void setVolume(double volume);
    // The folder cover pictures are written to ($XDG_CACHE_HOME/vspl).
    static QString ArtCacheFolder();
    // Compares what clients see with the last announced state and announces the changes; a
    // position that jumped while playing (the seek bar, STEP, PREV, BACK) is announced as Seeked.
    void announceChanges();

    // After a seek of the service's own (announced by itself): the next position is the new
    // baseline, not a jump.
    void forgetPosition() { lastPositionMs_ = -1; }

public slots:
    // A signal named like one of the methods (what `dbus-send` sends without --print-reply):
    // made into that call to the player itself, sent without waiting for its reply.
    void callFromSignal(const QDBusMessage& signal);

signals:
    void positionJumped(qlonglong positionUs);

protected:
    // A new caption (play, pause, stop, the end of the list) and the user's clicks and keys
    // are when the state can change while nothing plays.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QVariantMap snapshot();
    // announceChanges() once control is back in the event loop (many requests, one call).
    void announceSoon();
    // Reads the track number and caches the cover picture of `path` for track `serial` on the
    // service's thread; the result is announced when it is ready and still the current track's.
    void readExtras(quint64 serial, const QString& path);

    PlayerControl& player_;
    QDBusConnection bus_;
    bool registered_ = false;
    bool announcePending_ = false;
    QVariantMap announced_;
    QString trackPath_;
    quint64 trackSerial_ = 0;
    // Read once per track: the tag's track number and the cover picture's cached file.
    quint64 extrasSerial_ = 0;
    int trackNumber_ = 0;
    QString artUrl_;
    QThreadPool extrasThread_;
    std::shared_ptr<std::atomic<quint64>> wantedExtras_ = std::make_shared<std::atomic<quint64>>(0);
    double savedVolume_ = 1.0;
    // The position last seen while playing, and when.
    qint64 lastPositionMs_ = -1;
    QElapsedTimer lastPositionAt_;
};

class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(MprisService* service);
    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("Vesprine MediaPlayer"); }
    QString desktopEntry() const { return QStringLiteral("vspl"); }
    QStringList supportedUriSchemes() const { return {QStringLiteral("file")}; }
    QStringList supportedMimeTypes() const { return MprisService::SupportedMimeTypes(); }

public slots:
    void Raise();
    void Quit();

private:
    MprisService* service_;
};

class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(MprisService* service);
    QString playbackStatus() const { return service_->playbackStatus(); }
    QString loopStatus() const { return service_->loopStatus(); }
    void setLoopStatus(const QString& status);
    // The player plays at one speed: the rate reads as 1 and ignores writes.
    double rate() const { return 1.0; }
    void setRate(double) {}
    double volume() const { return service_->volume(); }
    void setVolume(double volume) { service_->setVolume(volume); }
    QVariantMap metadata() const { return service_->metadata(); }
    qlonglong position() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canPlay() const;
    bool canPause() const;
    bool canSeek() const;
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri);

signals:
    void Seeked(qlonglong Position);

private:
    void seekTo(qint64 us);
    MprisService* service_;
};

} // namespace vspl::desktop
