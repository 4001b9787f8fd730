// Shared by the desktop tests: the sample media copied into a folder of the test's own, and the
// player on its real engines with a settings file that starts it there.
#pragma once

#include "engines/Vbmp3.h"
#include "player/MainPlayerControl.h"
#include "player/frmMain.h"
#include "vspl/shell.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace vspl::testing {

// Copies the sample files into `folder` (created).
inline bool CopySamples(const QString& folder)
{
    QDir().mkpath(folder);
    const QDir samples(QStringLiteral(VSPL_SAMPLES_DIR));
    for (const QString& name : samples.entryList(QDir::Files)) {
        if (!QFile::copy(samples.filePath(name), folder + QLatin1Char('/') + name))
            return false;
    }
    return true;
}

// The player on the real engines, started on `folder` with nothing selected.
inline std::unique_ptr<frmMain> StartPlayer(const QString& folder, const QString& ini)
{
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return nullptr;
    f.write("[AppSetting]\nFPath=" + QFile::encodeName(folder) + "/\nListIndex=-1\nShowTitle=True\n");
    f.close();
    auto w = std::make_unique<frmMain>(AppPaths{QStringLiteral(VSPL_RUNTIME_DIR "/"), ini});
    if (!w->Load())
        return nullptr;
    w->show();
    return w;
}

} // namespace vspl::testing
