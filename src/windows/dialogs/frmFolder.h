// The folder selection window: a drive list, a directory list, the quick jumps (DESKTOP,
// MY DOCUMENTS and two user folders stored with the right mouse button); OK hands the open
// folder back through FolderPath, CANCEL hands nothing back.
#pragma once

#include "skin/DialogWindow.h"

#include <QString>
#include <array>

namespace vspl {

class DirListBox;
class DriveListBox;

class frmFolder : public DialogWindow {
    Q_OBJECT
public:
    explicit frmFolder(QWidget* parent = nullptr);

    // Centres the window, opens the lists on `fileListFolder` (the main window's file list
    // folder) or, when FolderPath is empty, on the program's folder, and captions the user
    // folders.
    void Load(const QString& fileListFolder, const QString& appFolder);
    // Load, then shows the window modally; returns after OK or CANCEL.
    void Show(const QString& fileListFolder, const QString& appFolder);

    // The handlers, also run by the program and the keys.
    void DriveChange();
    void QuickSelect(std::int32_t specialFolder);
    void UserFolderClick(int which);
    void UserFolderMouseUp(int which, Qt::MouseButton button);
    void CmdBtnClick(int index);

    QString QuickFolderPath;
    bool keyHeld() const { return keyHeld_; }

    // The controls, by their design names.
    StaticLabel* Label1;
    StaticLabel* Label3;
    LabelButton* Label2;
    LabelButton* Label4;
    LabelButton* lblUser1;
    LabelButton* lblUser2;
    DriveListBox* Drive1;
    DirListBox* Dir1;
    std::array<LabelButton*, 2> CmdBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    LabelButton* targetOf(int key) const;
    bool keyHeld_ = false;
    bool fallingBack_ = false;
};

} // namespace vspl
