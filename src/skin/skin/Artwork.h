// The player's own pictures, drawn in code: the 16 x 16 image buttons and the window icon.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace vspl::artwork {

QPixmap CloseButton();
QPixmap MinimiseButton();
QPixmap OptionButton();
// The settings button, enabled or disabled look.
QPixmap SettingsButton(bool enabled);
// The window icon at a given size (also the tray icon).
QPixmap IconPixmap(int size);
QIcon WindowIcon();

} // namespace vspl::artwork
