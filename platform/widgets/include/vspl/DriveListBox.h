// The classic drive list: a drop-down of the mounted volumes, the root "/" always first. A
// volume's "drive" is its mount point; the drive of a path is the mount point that holds it.
//
// Every change of the chosen drive (user or program) emits change(). A volume that cannot be
// read is still listed and can be chosen; it behaves as a drive without a medium (a directory
// list cannot open it).
#pragma once

#include <QComboBox>
#include <QStringList>

namespace vspl {

// The mount points of the mounted volumes that are folders, "/" first, the others sorted.
QStringList MountedDrives();
// The drive (mount point) of an absolute path among `drives`: the longest mount point that holds
// it; "/" when none does. Empty for a path that is not absolute (it names no drive).
QString DriveOf(const QString& path, const QStringList& drives);
// The same among the mounted volumes.
QString DriveOf(const QString& path);

class DriveListBox : public QComboBox {
    Q_OBJECT
public:
    explicit DriveListBox(QWidget* parent = nullptr);

    // Lists the mounted volumes again, keeping the chosen drive when it is still there.
    void refresh();
    // Lists the given drives instead of the mounted volumes ("/" is put first when missing).
    void setDrives(const QStringList& drives);
    QStringList drives() const { return drives_; }

    // The chosen drive's mount point.
    QString drive() const;
    // Chooses the drive that holds `path` (a change emits change()). False, and nothing changes,
    // when the path names no drive (it is not absolute).
    bool setDrive(const QString& path);
    // The folder a directory list goes to when this drive is chosen: the process's current
    // folder when it lies on the drive, otherwise the drive's root.
    QString currentFolder() const;

signals:
    void change();

private:
    void fill(const QString& keep);
    QStringList drives_;
};

} // namespace vspl
