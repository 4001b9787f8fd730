// What the information windows share: they are modeless and loaded at most once at a time.
// Opening a window that is loaded only brings it forward; otherwise a new one is made, loaded and
// shown, and it is deleted when it unloads (so the next opening loads it afresh).
#pragma once

#include "skin/DialogWindow.h"

#include <QPointer>

namespace vspl {

template <typename Window, typename Make>
Window* OpenInfoWindow(QPointer<Window>& slot, Make make)
{
    Window* window = slot.data();
    if (!window || window->isUnloaded()) {
        window = make();
        QObject::connect(window, &DialogWindow::unloaded, window, &QObject::deleteLater);
        slot = window;
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace vspl
