// The desktop services the player was designed around, met on Linux with Qt: fonts, the single
// instance, message boxes, the tray icon, the volume control and the special folders.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QSystemTrayIcon;
class QIcon;

namespace vspl::shell {

// Maps the fonts the windows were designed with to their metric-compatible stand-ins
// ("Times New Roman" to Liberation Serif, "ＭＳ Ｐゴシック" to IPAPGothic).
void InstallFontSubstitutions();

// The user's private runtime folder (no trailing slash), for the instance lock and the hand-over
// socket: $XDG_RUNTIME_DIR when it is a folder (not a symlink) of this user that nobody else may
// enter; otherwise "vspl-<uid>" in $TMPDIR (or /tmp), made for the purpose with mode 0700 and
// checked on its open descriptor. Never a folder others may write to. Empty when neither can be
// had; `problem` (when given) then says why.
QString PrivateRuntimeFolder(QString* problem = nullptr);

// The previous-instance test: a lock file in the user's private runtime folder. A crashed
// holder's lock is recovered. Without a private folder there is no lock: every start is the
// first, and a line on stderr says so.
class SingleInstance {
public:
    explicit SingleInstance(const QString& name);
    // True when no other instance holds the lock (this one now does), or there is no lock.
    bool acquire();
    // Empty when there is no private folder to keep it in.
    QString lockPath() const { return path_; }

private:
    QString path_;
    std::unique_ptr<QLockFile> lock_;
};

// Message boxes with the design's icon, title, text and an OK button.
enum class MessageIcon { Error, Exclamation, Information };
void ShowMessage(MessageIcon icon, const QString& title, const QString& text);
// Tests see every message instead of a modal box; nullptr restores the box.
using MessageHandler = std::function<void(MessageIcon, const QString&, const QString&)>;
void SetMessageHandler(MessageHandler handler);

// The notification-area icon of the main window, tip "Vspl". A left click on it emits
// leftPressed(); every other action over it is ignored.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    explicit TrayIcon(QObject* parent = nullptr);
    ~TrayIcon() override;
    // Whether the desktop has a tray to put the icon in (checked at the moment of minimising).
    static bool available();
    void add(const QIcon& icon);
    void remove();
    bool isShown() const;

signals:
    void leftPressed();

private:
    QSystemTrayIcon* icon_ = nullptr;
};

// The desktop's volume control: the first of pavucontrol, pavucontrol-qt,
// gnome-control-center sound, kmix found on the PATH, started detached. False when none is found.
bool LaunchVolumeControl();

// Special folders: 0 the desktop, 5 the documents folder. Empty when the folder does not exist.
QString SpecialFolderPath(int folderId);

// Window placement. The windows place themselves (saved places, centred dialogs, the help and
// video windows at the top edge), which a Wayland compositor does not allow its clients: on a
// Wayland desktop the player runs as an X11 client through Xwayland when it can.
// PreferX11Platform() goes before the application object is made: unless the user chose a
// platform (QT_QPA_PLATFORM), and where an X display is there, X11 is tried first and Wayland
// after it. ForgetPlatformChoice() goes right after, so the programs the player starts (the
// volume control) keep the desktop's own choice.
void PreferX11Platform();
void ForgetPlatformChoice();

// False where a window cannot learn its own place (a native Wayland session): positions read back
// there are not where the window is, and must not be saved.
bool WindowsKnowTheirPlace();

} // namespace vspl::shell
