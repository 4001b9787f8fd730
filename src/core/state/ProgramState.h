// The state every window shares: the current file's records, the engine options, the folder and
// the program-wide flags. The main window and the door to the track (Playback: the loaded file's
// records) write it, and so do the dialogs that return their results through it (the folder,
// the engine options, the options window); the information, lyrics and video windows read it.
#pragma once

#include "readers/AviHeader.h"
#include "engines/Records.h"
#include "readers/WaveHeader.h"
#include "readers/vsmMIDIInfo.h"

#include <QString>
#include <cstdint>

namespace vspl {

struct ProgramState {
    QString FolderPath = QStringLiteral("NoFolderName"); // with one trailing "/"
    QString CurrentPath;                                  // FolderPath + CurrentFile
    bool IsMpegAudio = false;
    std::int16_t AviShown = 0;

    ::InputInfo InputInfo{};
    ::TagInfo TagInfo{};
    ::MpegInfo MpegInfo{};
    ::DecodeOption DecodeOption{};
    ::EngineOption EngineOption{};
    // The header of the last file given to the MIDI reader, of the last WAVE and AVI files loaded.
    vspl::MidiInfo MidiInfo{};
    vspl::WaveInfo WaveInfo{};
    vspl::AviInfo AviInfo{};

    std::int16_t InTaskTray = 0;
    std::int16_t ShowLyrics = 0;
    std::int32_t LyricsTop = 0;
    std::int32_t LyricsLeft = 0;
    QString UserFolder1 = QStringLiteral("(unknown)");
    QString UserFolder2 = QStringLiteral("(unknown)");
};

ProgramState& Program();

// Where the program's files are: its folder (with one trailing "/") and its settings file.
struct AppPaths {
    QString appFolder;
    QString settingsFile;
};
// The executable's folder; vspl.ini beside it when that folder holds the engine library (a build
// tree or a portable copy) and is writable, otherwise in the user's configuration folder.
AppPaths DefaultAppPaths();

} // namespace vspl
