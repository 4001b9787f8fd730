#include "Mci.h"

#include "EngineLibrary.h"
#include "text/TextHelpers.h"

#include <QFile>
#include <QFileInfo>
#include <dlfcn.h>

namespace vspl {

namespace {

struct Service {
    QString appFolder;
    bool tried = false;
    void* library = nullptr;
    MciSendFn send;
};

Service& TheService()
{
    static Service service;
    return service;
}

} // namespace

QString MciBuffer::text() const { return TrimAtNul(bytes.constData(), static_cast<std::size_t>(bytes.size())); }

void LoadMciService(const QString& appFolder)
{
    TheService().appFolder = appFolder;
}

void* MciServiceLibrary()
{
    Service& s = TheService();
    if (!s.tried) {
        s.tried = true;
        s.library = OpenEngineLibrary(s.appFolder, QStringLiteral("libvsplmci.so"));
        using Raw = int (*)(const char*, char*, unsigned, void*);
        if (auto raw = s.library ? reinterpret_cast<Raw>(dlsym(s.library, "mciSendString")) : nullptr;
            raw && !s.send)
            s.send = raw;
    }
    return s.library;
}

void SetMciService(MciSendFn fn) { TheService().send = std::move(fn); }

namespace {
constexpr int kMciNotOpen = 263;
} // namespace

int MciCommand(const QString& command, MciBuffer& answer)
{
    if (answer.bytes.size() < 255)
        answer.bytes.resize(255, '\0');
    Service& s = TheService();
    if (!s.send) {
        // Nothing can be open before the service is loaded, so a close needs no service: the
        // player starts on an MPEG folder and shuts down without loading it at all.
        if (command.startsWith(QLatin1String("close "), Qt::CaseInsensitive))
            return 0;
        MciServiceLibrary();
        if (!s.send)
            return kMciNotOpen;
    }
    // A file name in the command goes as its own bytes, the rest as UTF-8.
    return s.send(FileNameBytes(command).constData(), answer.bytes.data(), 255, nullptr);
}

} // namespace vspl
