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

namespace vspl::shell {

void InstallFontSubstitutions()
{
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("Liberation Serif"), QStringLiteral("Tinos")});
    const QStringList gothic{QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                             QStringLiteral("Noto Sans CJK JP")};
    QFont::insertSubstitutions(QStringLiteral("ＭＳ Ｐゴシック"), gothic);
    QFont::insertSubstitutions(QStringLiteral("MS PGothic"), gothic);
}

SingleInstance::SingleInstance(const QString& name)
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QDir().mkpath(dir);
    path_ = dir + QLatin1Char('/') + name + QStringLiteral(".lock");
}

bool SingleInstance::acquire()
{
    lock_ = std::make_unique<QLockFile>(path_);
    // A holder that died leaves a lock whose process is gone; QLockFile takes such a lock over.
    lock_->setStaleLockTime(0);
    return lock_->tryLock(0);
}

namespace {
MessageHandler& Handler()
{
    static MessageHandler handler;
    return handler;
}
} // namespace

void SetMessageHandler(MessageHandler handler) { Handler() = std::move(handler); }

void ShowMessage(MessageIcon icon, const QString& title, const QString& text)
{
    if (Handler()) {
        Handler()(icon, title, text);
        return;
    }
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
    if (!icon_) {
        icon_ = new QSystemTrayIcon(this);
        icon_->setToolTip(QStringLiteral("Vspl"));
        connect(icon_, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    if (reason == QSystemTrayIcon::Trigger)
                        emit leftPressed();
                });
    }
    icon_->setIcon(icon);
    icon_->show();
}

void TrayIcon::remove()
{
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
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || qEnvironmentVariableIsEmpty("DISPLAY"))
        return;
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
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace vspl::shell
