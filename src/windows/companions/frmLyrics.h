// The lyrics window: the current track's title and artist and five lines of its lyrics, the
// middle one highlighted. The main window fills it (RefreshLyrics) and shows or hides it.
#pragma once

#include "skin/SkinnedWindow.h"

#include <QLabel>
#include <array>

namespace vspl {

class frmLyrics : public SkinnedWindow {
    Q_OBJECT
public:
    explicit frmLyrics(QWidget* mainWindow = nullptr);

    QLabel* Label1;
    QLabel* lblTitle;
    QLabel* lblArtist;
    // lblLyrics(0) at the top .. lblLyrics(4) at the bottom; (2) is the highlighted line.
    std::array<QLabel*, 5> lblLyrics;

private:
    QLabel* makeLabel(const QString& caption, int left, int top, int width, int height,
                      std::uint32_t fore, const QFont& font);
};

} // namespace vspl
