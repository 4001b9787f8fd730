// The main window's side of the information windows: a click on the title label opens the
// window that describes the current file.
#include "frmMain.h"

#include "info/frmMIDIInfo.h"
#include "info/frmMPEGInfo.h"
#include "info/frmWAVEInfo.h"
#include "skin/LabelButton.h"

namespace vspl {

void frmMain::wireInfo()
{
    connect(lblTitle, &LabelButton::clicked, this, &frmMain::lblTitle_Click);
}

void frmMain::lblTitle_Click()
{
    if (Playback::instance().mpegAudio())
        frmMPEGInfo::Open(this);
    else if (state.CurrentExt == QLatin1String("mid"))
        frmMIDIInfo::Open(this);
    else if (state.CurrentExt == QLatin1String("wav"))
        frmWAVEInfo::Open(this);
}

} // namespace vspl
