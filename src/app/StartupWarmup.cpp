#include "StartupWarmup.h"

#include "engines/EngineLibrary.h"
#include "engines/Vbmp3.h"
#include "text/FileNames.h"
#include "vspl/profile.h"

#include <QEvent>
#include <QFontDatabase>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <dlfcn.h>
#include <memory>
#include <system_error>

namespace vspl {

namespace {

// Opens and closes `file` on the media service: the libraries are mapped, the device's set-up
// done and, for MIDI, the synthesizer with its SoundFont left for the next open to take.
void WarmMediaService(const QString& appFolder, const QString& file)
{
    // The reference is kept: the player never unloads the service.
    void* library = OpenEngineLibrary(appFolder, QStringLiteral("libvsplmci.so"));
    using Send = int (*)(const char*, char*, unsigned, void*);
    const auto send = library ? reinterpret_cast<Send>(dlsym(library, "mciSendString")) : nullptr;
    if (!send)
        return;
    char answer[255] = {};
    const QByteArray open = "open \"" + FileNameBytes(file) + "\" Alias vspl_startup_warmup";
    if (send(open.constData(), answer, sizeof answer, nullptr) == 0)
        send("close vspl_startup_warmup", answer, sizeof answer, nullptr);
}

} // namespace

QString StartupWarmup::SavedMediaServiceFile(const QString& settingsFile)
{
    const profile::ProfileFile ini(settingsFile.toStdString());
    // Names as the player saves them: their bytes.
    const QString folder = FileNameFromBytes(ini.get("AppSetting", "FPath", ""));
    const QString name = FileNameFromBytes(ini.get("AppSetting", "PlayFile", ""));
    // The player tells the engines apart by the last three characters of the name.
    const QString ext = name.right(3).toLower();
    if (folder.isEmpty() || name.isEmpty() ||
        (ext != QLatin1String("mid") && ext != QLatin1String("wav") && ext != QLatin1String("avi")))
        return {};
    const QString path = folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
    return KindOf(path) == PathKind::File ? path : QString();
}

StartupWarmup::StartupWarmup(const QString& appFolder, const QString& settingsFile)
{
    try {
        thread_ = std::thread([this, appFolder, settingsFile] {
            // The library Load() will open. The reference taken here is kept: the player never
            // unloads its engine.
            Vbmp3::openLibrary(appFolder);
            // The font database is filled once per process, under its own lock.
            QFontDatabase::families();
            const QString media = SavedMediaServiceFile(settingsFile);
            {
                std::unique_lock lock(mutex_);
                windowPartDone_ = true;
                changed_.notify_all();
                if (media.isEmpty())
                    return;
                // Not beside the window's building: the service maps some 170 libraries, under
                // the same loader lock any library the window loads would wait for.
                changed_.wait(lock, [this] { return windowBuilt_; });
            }
            WarmMediaService(appFolder, media);
        });
    } catch (const std::system_error&) {
        // No thread to be had: everything is done in its place, as without this.
    }
}

StartupWarmup::~StartupWarmup()
{
    {
        std::lock_guard lock(mutex_);
        windowBuilt_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable())
        thread_.join();
}

void StartupWarmup::finish()
{
    std::unique_lock lock(mutex_);
    if (!thread_.joinable())
        return;
    changed_.wait(lock, [this] { return windowPartDone_; });
    windowBuilt_ = true;
    changed_.notify_all();
}

void StartupWarmup::finishAll()
{
    finish();
    if (thread_.joinable())
        thread_.join();
}

namespace {

class FirstPaintWatch : public QObject {
public:
    FirstPaintWatch(QWidget& window, std::function<void()> fn) : QObject(&window), fn_(std::move(fn))
    {
        window.installEventFilter(this);
    }
    // Runs the function once, from the event loop.
    void fire()
    {
        if (fired_)
            return;
        fired_ = true;
        QTimer::singleShot(0, this, [this] {
            const auto fn = std::move(fn_);
            deleteLater();
            fn();
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            fire();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fn_;
    bool fired_ = false;
};

} // namespace

void AfterFirstPaint(QWidget& window, std::function<void()> fn, int fallbackMs)
{
    QPointer<FirstPaintWatch> watch = new FirstPaintWatch(window, std::move(fn));
    QTimer::singleShot(fallbackMs, &window, [watch] {
        if (watch)
            watch->fire();
    });
}

} // namespace vspl
