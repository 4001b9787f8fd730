// The classic directory list: the chain of folders from the drive's root down to the open folder,
// then the open folder's subfolders (sorted case-insensitively, hidden ones left out).
//
// The list's path is the open folder: an absolute path without a trailing "/" except at "/".
// Entries are numbered the classic way: -1 is the open folder, -2 its parent and so on up to the
// drive's root; 0 to listCount() - 1 are the subfolders. A double click, or Space released on the
// list, opens the highlighted entry; a single click or the arrow keys only highlight.
#pragma once

#include <QListWidget>

namespace vspl {

class DirListBox : public QListWidget {
    Q_OBJECT
public:
    explicit DirListBox(QWidget* parent = nullptr);

    QString path() const { return path_; }
    // Opens a folder (a change emits change()). A path that is not absolute, or names no folder
    // that can be read, leaves the list as it was and returns false.
    bool setPath(const QString& folder);
    // Reads the open folder again.
    void refresh();

    // The number of subfolders of the open folder.
    int listCount() const;
    // The highlighted entry, numbered as above.
    int listIndex() const;
    void setListIndex(int index);
    // The full path of an entry, numbered as above; empty when there is no such entry.
    QString list(int index) const;
    // Opens the highlighted entry.
    void openHighlighted();

signals:
    void change();

protected:
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    int rowOf(int index) const;
    QString path_;
    int chainLength_ = 0; // rows of the chain, the open folder included
};

} // namespace vspl
