// The help window: the text of help.txt, opened at the top of the screen on the side away from
// the main window. Typing does not change the text; OK or Escape closes the window.
#pragma once

#include "skin/DialogWindow.h"

class QPlainTextEdit;

namespace vspl {

class frmHelp : public DialogWindow {
    Q_OBJECT
public:
    explicit frmHelp(QWidget* parent = nullptr);

    // Places the window away from the main window (whose left edge is `mainLeftTwips`) and reads
    // help.txt from `appFolder` (or, for an installed copy, its data folder); a missing file is
    // reported and leaves the text empty.
    void Load(int mainLeftTwips, const QString& appFolder);

    // The help file's lines, each followed by a line break. Empty when the file cannot be read.
    // Only its first kHelpReadLimit bytes are read.
    static constexpr qsizetype kHelpReadLimit = 1024 * 1024;
    static QString ReadHelpText(const QString& file);
    // Where help.txt is: beside the executable, else in the installed data folder. The first
    // place when it is in neither.
    static QString HelpFile(const QString& appFolder);

    QPlainTextEdit* txtHelp;
    LabelButton* Label3;
};

// The version window: the program's name and version, and its copyright line.
class frmVer : public DialogWindow {
    Q_OBJECT
public:
    explicit frmVer(QWidget* parent = nullptr);
    // Centres the window.
    void Load();

    StaticLabel* Label1;
    StaticLabel* Label2;
    LabelButton* Label3;
};

} // namespace vspl
