// vsmGetWaveInfo: reading the WAVE header of a file for the player, with the hourglass pointer
// and a message box on failure.
#pragma once

#include "readers/WaveHeader.h"

#include <QString>

namespace vspl {

// Reads the header of the file at `path`, with the hourglass pointer meanwhile. A file that
// cannot be opened or read shows the system's description of the error in a message box titled
// "Error Message" and gives the record as far as it was filled.
WaveInfo ReadWaveInfo(const QString& path);

// Loading a WAVE file: the program's WaveInfo := ReadWaveInfo(path); the title is the file's
// name.
QString WaveTitle(const QString& path);

} // namespace vspl
