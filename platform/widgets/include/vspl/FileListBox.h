// The classic file list box: the files of one folder that match a pattern such as
// "*.mid;*.wav;*.avi;*.mp3;*.mp2;*.mp1", matched and sorted case-insensitively, hidden files
// left out. Names (and the folder) are held as vspl/codec.h's NameFromBytes gives them, so a name
// that is not UTF-8 keeps its bytes; the list shows such a name through the code-page rule.
//
// Every change of the selected entry (mouse, keyboard or program) emits click(); a press on the
// entry that is already selected does too, and a double click emits click() (its first press)
// then dblClick().
#pragma once

#include <QListWidget>
#include <string>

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
    // The entry's name with its bytes kept (what the list shows may differ: see above).
    QString fileName(int index) const;
    // The bytes of a name or path held as the list holds them.
    static std::string NameBytes(const QString& name);

signals:
    void click();
    void dblClick();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    static constexpr int kNameRole = Qt::UserRole + 1;
    QString path_;
    QString pattern_;
};

} // namespace vspl
