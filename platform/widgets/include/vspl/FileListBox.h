// The classic file list box: the files of one folder that match a pattern such as
// "*.mid;*.wav;*.avi;*.mp3;*.mp2;*.mp1", matched and sorted case-insensitively, hidden files
// left out.
//
// Every change of the selected entry (mouse, keyboard or program) emits click(); a press on the
// entry that is already selected does too, and a double click emits click() (its first press)
// then dblClick().
#pragma once

#include <QListWidget>

namespace vspl {

class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr);

    void setPattern(const QString& pattern);
    QString pattern() const { return pattern_; }
    // Points the list at a folder. A folder that does not exist leaves the list as it was and
    // returns false.
    bool setPath(const QString& folder);
    QString path() const { return path_; }
    // Lists the folder again.
    void refresh();
    // The names the list shows for `folder` and `pattern` (";"-separated wildcards, "*" and
    // "?"): plain readable files and links to them, hidden ones left out, in case-insensitive
    // order. Empty when the folder cannot be read.
    static QStringList ListFolder(const QString& folder, const QString& pattern);

    int listCount() const { return count(); }
    int listIndex() const { return currentRow(); }
    // Selects an entry (-1 for none); a change emits click().
    void setListIndex(int index);
    QString fileName(int index) const;

signals:
    void click();
    void dblClick();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    QString path_;
    QString pattern_;
};

} // namespace vspl
