// MciCommand: the one way a media-control command is sent. The command-string service
// (libvsplmci.so) is loaded by name like the MP3 engine; without it every command fails and
// leaves the answer buffer as it was.
#pragma once

#include <QByteArray>
#include <QLatin1StringView>
#include <QString>
#include <functional>

namespace vspl {

// The modes a device answers to "status <alias> mode" that the player acts on.
inline constexpr QLatin1StringView kMciModePlaying("playing");
inline constexpr QLatin1StringView kMciModePaused("paused");
inline constexpr QLatin1StringView kMciModeStopped("stopped");

// An answer buffer of exactly 255 bytes, starting as 255 NULs.
struct MciBuffer {
    QByteArray bytes = QByteArray(255, '\0');
    // The answer: the text before the first NUL.
    QString text() const;
};

// The service's entry point: command, answer buffer, its length, callback window.
using MciSendFn = std::function<int(const char*, char*, unsigned, void*)>;

// Where the service is looked for: `appFolder` first, then the installed layout, then by name.
// It is loaded when the first command that needs it is sent (it brings the whole FFmpeg and
// FluidSynth chain with it, too slow for start-up when the first file is MPEG audio).
void LoadMciService(const QString& appFolder);
// The service's library, loaded now if it was not yet; null when it cannot be loaded.
void* MciServiceLibrary();
// Replaces the service (tests record the commands sent).
void SetMciService(MciSendFn fn);

// Sends `command` with the answer buffer, its 255 bytes and no callback. Returns the service's
// result: 0, or an error number (a failed command leaves the answer as it was); a command that
// finds no service counts as "not open" (263). Only the progress timer looks at it.
int MciCommand(const QString& command, MciBuffer& answer);

} // namespace vspl
