#include "vsmMIDIInfo.h"

#include "state/ProgramState.h"

namespace vspl {

QString MidiTitle(const QString& path)
{
    Program().MidiInfo = ReadMidiInfo(path);
    if (!Program().MidiInfo.title.isEmpty())
        return Program().MidiInfo.title;
    // The part after the last "/", empty when the path holds none.
    const auto slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.mid(slash + 1);
}

} // namespace vspl
