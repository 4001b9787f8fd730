/*
 * Gives a MIDI file's title, storing what ReadMidiInfo read into Program().MidiInfo, else the
 * file's name.
 */
#include "Titles.h"

#include "readers/vsmMIDIInfo.h"
#include "state/ProgramState.h"
#include "text/TextHelpers.h"

namespace vspl {

QString MidiTitle(const QString& path)
{
    Program().MidiInfo = ReadMidiInfo(path);
    if (!Program().MidiInfo.title.isEmpty())
        return Program().MidiInfo.title;
    return TitleFromPath(path);
}

} // namespace vspl
