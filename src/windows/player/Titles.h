// The title the player shows for a MIDI file: the loading of a track and the music list use it.
#pragma once

#include <QString>

namespace vspl {

// The program's MidiInfo := ReadMidiInfo(path); returns its title, or else the file's name.
QString MidiTitle(const QString& path);

} // namespace vspl
