/*
 * Provides the player's desktop helpers on Qt/Linux: font substitutions, a per-user private
 * runtime folder, a single-instance lock, a replaceable message dialog, a tray icon, a
 * volume-control launcher, special-folder lookup and a choice of Qt platform plugin.
 * PrivateRuntimeFolder takes XDG_RUNTIME_DIR when it passes the private-folder checks, else makes
 * a per-user folder under TMPDIR or /tmp. SingleInstance builds its lock path from that folder,
 * and acquire reports success without locking when no folder was found. PreferX11Platform only
 * sets an environment variable, so it must run before the Qt application object is created;
 * ForgetPlatformChoice removes the variable only when PreferX11Platform set it.
 */
#include "vspl/shell.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QSystemTrayIcon>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vspl::shell {

void InstallFontSubstitutions()
{
    // Qt tries the listed families in order whenever a font asks for the first name and that
    // family is not installed.
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos")});
    const QStringList gothic{QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                             QStringLiteral("Noto Sans CJK JP")};
    // The full-width and the ASCII spelling of the family get the same list, so either name in a
    // font request resolves.
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("MS PGothic"), gothic);
}

namespace {

// Formats the permission bits, including setuid, setgid and sticky, as octal with a leading zero:
// 0755 gives "0755" and 01777 gives "01777".
QString ModeText(mode_t mode) { return QStringLiteral("0%1").arg(mode & 07777, 0, 8); }

// Whether `path` is a folder of this user that nobody else may enter or write to, looked at
// without following a symlink and then again on an open descriptor. `why` says what is wrong.
bool IsPrivateFolder(const QByteArray& path, QString& why)
{
    const QString name = QFile::decodeName(path);
    struct stat link {};
    // lstat, not stat, so a symlink in place of the folder is reported rather than followed.
    if (::lstat(path.constData(), &link) != 0) {
        why = name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(link.st_mode)) {
        why = name + (S_ISLNK(link.st_mode) ? QStringLiteral(" is a symlink") : QStringLiteral(" is not a folder"));
        return false;
    }
    // O_NOFOLLOW and O_DIRECTORY make the open fail if the path was swapped for a symlink or a
    // non-folder after the lstat.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        why = name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    const bool statted = ::fstat(fd, &st) == 0;
    ::close(fd);
    // Device and inode from the descriptor must match the lstat result, proving both calls saw the
    // same folder.
    if (!statted || st.st_dev != link.st_dev || st.st_ino != link.st_ino || !S_ISDIR(st.st_mode)) {
        why = name + QStringLiteral(" changed while it was looked at");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = name + QStringLiteral(" belongs to user %1").arg(st.st_uid);
        return false;
    }
    // Any group or other bit fails the check, execute included, because execute alone lets others
    // enter.
    if ((st.st_mode & 077) != 0) {
        why = name + QStringLiteral(" is open to others (mode %1)").arg(ModeText(st.st_mode));
        return false;
    }
    return true;
}

// A folder in which others cannot take over the names of this user's entries: not writable by
// others, or sticky (as /tmp is).
bool IsSafeParent(const QByteArray& path, QString& why)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        why = QFile::decodeName(path) + QStringLiteral(" is not a folder");
        return false;
    }
    // A folder writable by others is accepted only with the sticky bit: /tmp at 01777 passes,
    // while 0777 without the sticky bit fails.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
        why = QFile::decodeName(path) + QStringLiteral(" may be written by others and is not sticky (mode %1)")
                                            .arg(ModeText(st.st_mode));
        return false;
    }
    // The owner may be root or this user; any other owner fails.
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        why = QFile::decodeName(path) + QStringLiteral(" belongs to user %1").arg(st.st_uid);
        return false;
    }
    return true;
}

} // namespace

QString PrivateRuntimeFolder(QString* problem)
{
    QStringList problems;
    QString why;
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    // An unset or empty XDG_RUNTIME_DIR skips straight to the fallback without recording a
    // problem; a set but unusable one adds its reason.
    if (!xdg.isEmpty()) {
        if (xdg.startsWith('/') && IsPrivateFolder(xdg, why))
            return QFile::decodeName(xdg);
        problems << (xdg.startsWith('/') ? why : QStringLiteral("XDG_RUNTIME_DIR is not an absolute path"));
    }
    // A folder of our own in the temporary folder, as private as the runtime folder would be.
    QByteArray base = qgetenv("TMPDIR");
    // An unset or relative TMPDIR falls back to /tmp.
    if (!base.startsWith('/'))
        base = "/tmp";
    // Trailing slashes are stripped but "/" itself is kept: "/var/tmp//" becomes "/var/tmp".
    while (base.size() > 1 && base.endsWith('/'))
        base.chop(1);
    if (IsSafeParent(base, why)) {
        // One folder per effective user id, e.g. uid 1000 gives /tmp/vspl-1000.
        const QByteArray folder = base + "/vspl-" + QByteArray::number(::geteuid());
        // EEXIST is accepted, but the existing folder must still pass IsPrivateFolder, so one made
        // by another user or with a wider mode is rejected.
        if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST)
            problems << QFile::decodeName(folder) + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        else if (IsPrivateFolder(folder, why))
            return QFile::decodeName(folder);
        else
            problems << why;
    } else {
        problems << why;
    }
    // On failure every collected reason is joined with "; ", and the empty return value tells the
    // caller no folder was found.
    if (problem)
        *problem = problems.join(QStringLiteral("; "));
    return {};
}

SingleInstance::SingleInstance(const QString& name)
{
    QString problem;
    const QString dir = PrivateRuntimeFolder(&problem);
    // Leaving path_ empty here is what makes acquire succeed without a lock.
    if (dir.isEmpty()) {
        std::fprintf(stderr, "vspl: no private runtime folder (%s): running without the single-instance lock and hand-over\n",
                     qPrintable(problem));
        return;
    }
    path_ = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool SingleInstance::acquire()
{
    if (path_.isEmpty())
        return true;
    lock_ = std::make_unique<QLockFile>(path_);
    // A holder that died leaves a lock whose process is gone; QLockFile takes such a lock over.
    lock_->setStaleLockTime(0);
    // A timeout of 0 returns at once instead of waiting for another holder; lock_ keeps the lock
    // held for as long as this object lives.
    return lock_->tryLock(0);
}

namespace {
MessageHandler& Handler()
{
    // A function-local static, built on first use, so SetMessageHandler may run before or after
    // any ShowMessage call.
    static MessageHandler handler;
    return handler;
}
} // namespace

void SetMessageHandler(MessageHandler handler) { Handler() = std::move(handler); }

void ShowMessage(MessageIcon icon, const QString& title, const QString& text)
{
    // A handler that was set replaces the dialog entirely; an empty one falls back to the modal
    // box.
    if (Handler()) {
        Handler()(icon, title, text);
        return;
    }
    // Error maps to Critical and Exclamation to Warning; any other icon shows as Information.
    QMessageBox box(icon == MessageIcon::Error         ? QMessageBox::Critical
                    : icon == MessageIcon::Exclamation ? QMessageBox::Warning
                                                       : QMessageBox::Information,
                    title, text, QMessageBox::Ok);
    box.exec();
}

TrayIcon::TrayIcon(QObject* parent) : QObject(parent) {}

TrayIcon::~TrayIcon() { remove(); }

bool TrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::add(const QIcon& icon)
{
    // The tray icon is created once and parented to this object, so Qt deletes it with the object;
    // later add calls only change the image and show it again.
    if (!icon_) {
        icon_ = new QSystemTrayIcon(this);
        icon_->setToolTip(QStringLiteral("Vspl"));
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Only a single click (Trigger) emits leftPressed; double clicks, middle
                    // clicks and context requests are ignored.
                    if (reason == QSystemTrayIcon::Trigger)
                        emit leftPressed();
                });
    }
    icon_->setIcon(icon);
    icon_->show();
}

void TrayIcon::remove()
{
    // Hides but keeps the icon, so a later add reuses it.
    if (icon_)
        icon_->hide();
}

bool TrayIcon::isShown() const { return icon_ && icon_->isVisible(); }

bool LaunchVolumeControl()
{
    const QList<QStringList> candidates{
        {QStringLiteral("pavucontrol")},
        {QStringLiteral("pavucontrol-qt")},
        {QStringLiteral("gnome-control-center"), QStringLiteral("sound")},
        {QStringLiteral("kmix")},
    };
    // The first candidate found on PATH is started and its result returned even if starting fails;
    // later candidates are not tried.
    for (const auto& c : candidates) {
        const QString program = QStandardPaths::findExecutable(c.first());
        if (program.isEmpty())
            continue;
        return QProcess::startDetached(program, c.mid(1));
    }
    return false;
}

QString SpecialFolderPath(int folderId)
{
    QString path;
    // Only ids 0 (desktop) and 5 (documents) are mapped; any other id, or a location that is not
    // an existing folder, gives an empty string.
    if (folderId == 0)
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    else if (folderId == 5)
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return {};
    return path;
}

namespace {
bool platformChosenHere = false;
}

void PreferX11Platform()
{
    // Does nothing when the user already chose a platform or there is no X display to use.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
    // Qt tries xcb first and falls back to wayland when xcb cannot start.
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    platformChosenHere = true;
}

void ForgetPlatformChoice()
{
    if (platformChosenHere)
        qunsetenv("QT_QPA_PLATFORM");
    platformChosenHere = false;
}

bool WindowsKnowTheirPlace()
{
    // False for any platform plugin whose name begins with "wayland", such as "wayland-egl".
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace vspl::shell
