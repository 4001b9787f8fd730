#include "Mpris.h"

#include "readers/TagExtras.h"
#include "text/FileNames.h"
#include "vspl/audio.h"
#include "vspl/profile.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <cmath>
#include <cstdlib>

namespace vspl::desktop {

namespace {

constexpr const char* kNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";

} // namespace

void OpenFromDesktop(PlayerControl& player, const QString& path)
{
    if (!player.blocked()) {
        player.openPath(path);
        return;
    }
    QPointer<PlayerControl> target(&player);
    QTimer::singleShot(300, &player, [target, path] {
        if (target)
            OpenFromDesktop(*target, path);
    });
}

void ReceiveFromSecondStart(PlayerControl& player, const QString& path)
{
    if (!path.isEmpty())
        OpenFromDesktop(player, path);
    player.raise();
}

QStringList MprisService::SupportedMimeTypes()
{
    // The shared MIME database's own names of the types the player opens; the desktop entry
    // lists the same.
    return {QStringLiteral("audio/mpeg"), QStringLiteral("audio/mp2"), QStringLiteral("audio/midi"),
            QStringLiteral("audio/x-wav"), QStringLiteral("video/x-msvideo")};
}

QString MprisService::ArtCacheFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/vspl");
}

MprisService::MprisService(PlayerControl& player, QObject* parent)
    : QObject(parent), player_(player), bus_(QString())
{
    extrasThread_.setMaxThreadCount(1);
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);
    // While a track plays, the position moves and the track can end by itself: the service
    // looks at each tick of the player's progress, and keeps no timer of its own.
    connect(&player_, &PlayerControl::progressed, this, &MprisService::announceChanges);
    // The engine settings window reloads the current track: a new load, with a new trackid.
    connect(&player_, &PlayerControl::trackReloaded, this, [this] {
        trackPath_.clear();
        announceSoon();
    });
    // A new caption (status or title) is a moment to look again, as is any click or key below.
    connect(&player_, &PlayerControl::captionChanged, this, &MprisService::announceSoon);
    char text[32] = {};
    profile::GetPrivateProfileString(kVolumeSection, kVolumeKey, "100", text, sizeof text,
                                     player_.settingsFile().toStdString());
    bool ok = false;
    const int percent = QString::fromLatin1(text).trimmed().toInt(&ok);
    savedVolume_ = ok ? std::clamp(percent, 0, 100) / 100.0 : 1.0;
    audio::SetGain(savedVolume_);
}

MprisService::~MprisService()
{
    extrasThread_.clear();
    extrasThread_.waitForDone();
    const int percent = int(std::lround(volume() * 100));
    if (percent != int(std::lround(savedVolume_ * 100)))
        profile::WritePrivateProfileString(kVolumeSection, kVolumeKey, std::to_string(percent),
                                           player_.settingsFile().toStdString());
    if (registered_) {
        bus_.unregisterObject(QString::fromLatin1(kObjectPath));
        bus_.unregisterService(QString::fromLatin1(kServiceName));
    }
}

bool MprisService::registerOn(QDBusConnection bus)
{
    if (registered_ || !bus.isConnected())
        return false;
    if (!bus.registerObject(QString::fromLatin1(kObjectPath), this, QDBusConnection::ExportAdaptors))
        return false;
    if (!bus.registerService(QString::fromLatin1(kServiceName))) {
        bus.unregisterObject(QString::fromLatin1(kObjectPath));
        return false;
    }
    bus_ = bus;
    registered_ = true;
    const QString path = QString::fromLatin1(kObjectPath);
    for (const char* member : {"Raise", "Quit"})
        bus.connect(QString(), path, QStringLiteral("org.mpris.MediaPlayer2"), QString::fromLatin1(member), this,
                    SLOT(callFromSignal(QDBusMessage)));
    for (const char* member : {"Next", "Previous", "Pause", "PlayPause", "Stop", "Play", "Seek", "SetPosition", "OpenUri"})
        bus.connect(QString(), path, QStringLiteral("org.mpris.MediaPlayer2.Player"), QString::fromLatin1(member), this,
                    SLOT(callFromSignal(QDBusMessage)));
    announced_ = snapshot();
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
    announceChanges();
    return true;
}

bool MprisService::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        announceSoon();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void MprisService::callFromSignal(const QDBusMessage& signal)
{
    if (!registered_)
        return;
    // Handled as every call is, by the adaptors, with the signal's arguments.
    QDBusMessage call =
        QDBusMessage::createMethodCall(bus_.baseService(), signal.path(), signal.interface(), signal.member());
    call.setArguments(signal.arguments());
    call.setAutoStartService(false);
    bus_.send(call);
}

void MprisService::readExtras(quint64 serial, const QString& path)
{
    // A track left before its turn came is not read at all.
    wantedExtras_->store(serial);
    const QString folder = ArtCacheFolder();
    extrasThread_.start([this, serial, path, folder, wanted = wantedExtras_] {
        if (wanted->load() != serial)
            return;
        const TagExtras extras = ReadTagExtras(path);
        const QString art = CachePicture(extras, folder);
        // The service outlives this thread (its destructor waits for it); an event still queued
        // when it is gone is dropped with it.
        QMetaObject::invokeMethod(
            this,
            [this, serial, number = extras.trackNumber, art] {
                if (serial != extrasSerial_)
                    return;
                trackNumber_ = number;
                artUrl_ = art.isEmpty() ? QString() : FileUrl(art);
                announceChanges();
            },
            Qt::QueuedConnection);
    });
}

void MprisService::announceSoon()
{
    if (announcePending_ || !registered_)
        return;
    announcePending_ = true;
    QTimer::singleShot(0, this, [this] {
        announcePending_ = false;
        announceChanges();
    });
}

QString MprisService::playbackStatus() const
{
    switch (player_.status()) {
    case PlayStatus::Playing:
        return QStringLiteral("Playing");
    case PlayStatus::Paused:
        return QStringLiteral("Paused");
    case PlayStatus::Stopped:
        break;
    }
    return QStringLiteral("Stopped");
}

QString MprisService::loopStatus() const
{
    switch (player_.repeat()) {
    case RepeatMode::Track:
        return QStringLiteral("Track");
    case RepeatMode::Folder:
        return QStringLiteral("Playlist");
    case RepeatMode::None:
        break;
    }
    return QStringLiteral("None");
}

void MprisService::setLoopStatus(const QString& status)
{
    // The two repeat labels, clicked as a user would to reach the mode.
    if (status == QLatin1String("Track"))
        player_.setRepeat(RepeatMode::Track);
    else if (status == QLatin1String("Playlist"))
        player_.setRepeat(RepeatMode::Folder);
    else if (status == QLatin1String("None"))
        player_.setRepeat(RepeatMode::None);
    announceChanges();
}

double MprisService::volume() const { return audio::Gain(); }

void MprisService::setVolume(double volume)
{
    // Below 0 is silence; the output cannot amplify, so above 1 is 1.
    audio::SetGain(std::isnan(volume) ? audio::Gain() : std::clamp(volume, 0.0, 1.0));
    announceChanges();
}

QDBusObjectPath MprisService::trackId()
{
    if (!player_.trackLoaded())
        return QDBusObjectPath(QString::fromLatin1(kNoTrack));
    const QString path = player_.track().path;
    if (path != trackPath_) {
        trackPath_ = path;
        ++trackSerial_;
    }
    return QDBusObjectPath(QStringLiteral("/org/vspl/track/%1").arg(trackSerial_));
}

QVariantMap MprisService::metadata()
{
    QVariantMap m;
    const QDBusObjectPath id = trackId();
    m.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(id));
    if (id.path() == QLatin1String(kNoTrack))
        return m;
    const PlayerTrack track = player_.track();
    m.insert(QStringLiteral("mpris:length"), qlonglong(player_.lengthMs() * 1000));
    m.insert(QStringLiteral("xesam:title"), track.title);
    m.insert(QStringLiteral("xesam:url"), FileUrl(track.path));
    if (!track.mpegAudio)
        return m;
    // The engine's tag record (which the tag editor keeps up to date), and what it does not
    // hold read from the file once per track.
    const QString& artist = track.artist;
    const QString& album = track.album;
    const QString& genre = track.genre;
    if (!artist.isEmpty())
        m.insert(QStringLiteral("xesam:artist"), QStringList{artist});
    if (!album.isEmpty())
        m.insert(QStringLiteral("xesam:album"), album);
    if (!genre.isEmpty())
        m.insert(QStringLiteral("xesam:genre"), QStringList{genre});
    if (extrasSerial_ != trackSerial_) {
        extrasSerial_ = trackSerial_;
        trackNumber_ = 0;
        artUrl_.clear();
        readExtras(trackSerial_, track.path);
    }
    if (trackNumber_ > 0)
        m.insert(QStringLiteral("xesam:trackNumber"), trackNumber_);
    if (!artUrl_.isEmpty())
        m.insert(QStringLiteral("mpris:artUrl"), artUrl_);
    if (!track.lyrics.isEmpty())
        m.insert(QStringLiteral("xesam:asText"), track.lyrics);
    return m;
}

QVariantMap MprisService::snapshot()
{
    return {{QStringLiteral("PlaybackStatus"), playbackStatus()},
            {QStringLiteral("LoopStatus"), loopStatus()},
            {QStringLiteral("Metadata"), metadata()},
            {QStringLiteral("CanGoNext"), player_.canGoNext()},
            {QStringLiteral("CanGoPrevious"), player_.canGoPrevious()},
            {QStringLiteral("CanPlay"), player_.trackLoaded()},
            {QStringLiteral("CanPause"), player_.trackLoaded()},
            {QStringLiteral("CanSeek"), player_.canSeek()},
            {QStringLiteral("Volume"), volume()}};
}

void MprisService::announceChanges()
{
    if (!registered_)
        return;
    const QVariantMap now = snapshot();
    // While one track plays on, the position moves with the clock; a jump of more than a second
    // is a seek.
    const bool playingOn = now.value(QStringLiteral("PlaybackStatus")) == QLatin1String("Playing") &&
                           announced_.value(QStringLiteral("PlaybackStatus")) == QLatin1String("Playing") &&
                           now.value(QStringLiteral("Metadata")) == announced_.value(QStringLiteral("Metadata"));
    if (now.value(QStringLiteral("PlaybackStatus")) == QLatin1String("Playing")) {
        const qint64 position = player_.positionMs();
        if (playingOn && lastPositionMs_ >= 0) {
            const qint64 expected = lastPositionMs_ + lastPositionAt_.elapsed();
            if (std::abs(position - expected) > 1000)
                emit positionJumped(position * 1000);
        }
        lastPositionMs_ = position;
        lastPositionAt_.start();
    } else {
        lastPositionMs_ = -1;
    }
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (announced_.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    }
    announced_ = now;
    if (changed.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kObjectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    signal << QStringLiteral("org.mpris.MediaPlayer2.Player") << changed << QStringList();
    bus_.send(signal);
}

// ---- org.mpris.MediaPlayer2 --------------------------------------------------------------------

MprisRootAdaptor::MprisRootAdaptor(MprisService* service) : QDBusAbstractAdaptor(service), service_(service) {}

void MprisRootAdaptor::Raise() { service_->player().raise(); }

void MprisRootAdaptor::Quit()
{
    if (service_->player().blocked())
        return;
    // As the close image does, once this call has been answered.
    QPointer<PlayerControl> player(&service_->player());
    QTimer::singleShot(0, service_, [player] {
        if (player)
            player->quit();
    });
}

// ---- org.mpris.MediaPlayer2.Player -------------------------------------------------------------

MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), service_(service)
{
    connect(service, &MprisService::positionJumped, this, &MprisPlayerAdaptor::Seeked);
}

void MprisPlayerAdaptor::setLoopStatus(const QString& status) { service_->setLoopStatus(status); }

qlonglong MprisPlayerAdaptor::position() const { return service_->player().positionMs() * 1000; }
bool MprisPlayerAdaptor::canGoNext() const { return service_->player().canGoNext(); }
bool MprisPlayerAdaptor::canGoPrevious() const { return service_->player().canGoPrevious(); }
// Play and pause make sense whenever a track is loaded, whatever it is doing now: the desktop's
// play-pause key and a status bar ask this, not whether the label would change anything.
bool MprisPlayerAdaptor::canPlay() const { return service_->player().trackLoaded(); }
bool MprisPlayerAdaptor::canPause() const { return service_->player().trackLoaded(); }
bool MprisPlayerAdaptor::canSeek() const { return service_->player().canSeek(); }

void MprisPlayerAdaptor::Next()
{
    service_->player().next();
    service_->announceChanges();
}

void MprisPlayerAdaptor::Previous()
{
    service_->player().previous();
    service_->announceChanges();
}

void MprisPlayerAdaptor::Pause()
{
    service_->player().pause();
    service_->announceChanges();
}

void MprisPlayerAdaptor::Play()
{
    service_->player().play();
    service_->announceChanges();
}

void MprisPlayerAdaptor::PlayPause()
{
    service_->player().playPause();
    service_->announceChanges();
}

void MprisPlayerAdaptor::Stop()
{
    service_->player().stop();
    service_->announceChanges();
}

void MprisPlayerAdaptor::seekTo(qint64 us)
{
    PlayerControl& w = service_->player();
    const bool moved = w.seek(us / 1000);
    service_->forgetPosition();
    service_->announceChanges();
    if (moved)
        emit Seeked(position());
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    PlayerControl& w = service_->player();
    if (!w.canSeek())
        return;
    const qint64 length = w.lengthMs() * 1000;
    const qint64 now = position();
    // Past the end: on to the next track, as the end of a track would.
    if (Offset > length - now) {
        Next();
        return;
    }
    seekTo(Offset < -now ? 0 : now + Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position)
{
    PlayerControl& w = service_->player();
    // A position for another track (the one a client last saw has since changed) is ignored.
    if (TrackId != service_->trackId() || Position < 0 || Position > w.lengthMs() * 1000)
        return;
    seekTo(Position);
}

void MprisPlayerAdaptor::OpenUri(const QString& Uri)
{
    const QString path = PathOfFileUrl(QUrl(Uri));
    if (path.isEmpty())
        return;
    OpenFromDesktop(service_->player(), path);
    service_->announceChanges();
}

} // namespace vspl::desktop
