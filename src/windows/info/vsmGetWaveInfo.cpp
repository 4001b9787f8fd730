/*
 * Reads a file's WAVE header for the player. ReadWaveInfo reads the first kWaveHeaderBytes bytes
 * under a wait cursor and parses them. WaveTitle stores the result as the program's WaveInfo and
 * returns the title made from the path.
 */
#include "vsmGetWaveInfo.h"

#include "readers/FileHead.h"
#include "state/ProgramState.h"
#include "text/TextHelpers.h"
#include "vspl/shell.h"

#include <QCursor>
#include <QGuiApplication>
#include <cstring>

namespace vspl {

WaveInfo ReadWaveInfo(const QString& path)
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const FileHead file = ReadFileHead(path, kWaveHeaderBytes);
    // Parsing happens even when file.error is set, so a failed or short read still gives whatever
    // the bytes held.
    const WaveInfo info = ParseWaveInfo(file.bytes.constData(), static_cast<std::size_t>(file.bytes.size()));
    // The pointer is back to normal before a message box asks for the user's attention.
    QGuiApplication::restoreOverrideCursor();
    if (file.error != 0)
        shell::ShowMessage(shell::MessageIcon::Exclamation, QStringLiteral("Error Message"),
                           QString::fromLocal8Bit(std::strerror(file.error)));
    return info;
}

QString WaveTitle(const QString& path)
{
    Program().WaveInfo = ReadWaveInfo(path);
    return TitleFromPath(path);
}

} // namespace vspl
