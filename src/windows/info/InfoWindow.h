// What the modeless windows (information, help, version) share: each is loaded at most once at a
// time. Opening a window that is loaded only brings it forward; otherwise a new one is made, loaded and
// shown, and it is deleted when it unloads (so the next opening loads it afresh).
#pragma once

#include "skin/DialogWindow.h"

#include <QPointer>

namespace vspl {

// `slot` may be typed as the window or as any base of it (the main window keeps QWidget slots).
template <typename Window, typename Slot, typename Make>
Window* OpenModeless(QPointer<Slot>& slot, Make make)
{
    Window* window = qobject_cast<Window*>(slot.data());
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

template <typename Window, typename Make>
Window* OpenInfoWindow(QPointer<Window>& slot, Make make)
{
    return OpenModeless<Window>(slot, make);
}

} // namespace vspl
