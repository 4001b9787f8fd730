// The global options window: one switch, whether minimising puts the player into the tray
// (InTaskTray), flipped at once by every release that follows a press on it; OK closes.
#pragma once

#include "skin/DialogWindow.h"

namespace vspl {

class frmOption : public DialogWindow {
    Q_OBJECT
public:
    explicit frmOption(QWidget* parent = nullptr);

    // Centres the window and colours the switch from InTaskTray.
    void Load();
    // Load, then shows the window modally; returns after OK.
    void Show();

    void InTaskTrayMouseUp();

    // The controls, by their design names.
    Frame* Frame1;
    LabelButton* lblInTaskTray;
    LabelButton* Label1;
};

} // namespace vspl
