/*
 * Finds the mounted volumes through QStorageInfo, keeps those whose root is a folder, and orders
 * them with "/" first. A path is resolved to its drive by the longest mount point that contains
 * it. The combo box stores each mount point as its item data and displays a caption that may add
 * the volume name. The box re-emits every index change as change(). The constructor and list
 * rebuilds block signals, so only choosing a different entry reaches listeners.
 */
#include "vspl/DriveListBox.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <algorithm>

namespace vspl {

namespace {

// Puts "/" first and sorts the rest, without duplicates.
QStringList Ordered(QStringList drives)
{
    drives.removeAll(QStringLiteral("/"));
    drives.removeDuplicates();
    std::sort(drives.begin(), drives.end());
    // Removing and then prepending "/" guarantees it appears exactly once, first, even when the
    // input lacked it.
    drives.prepend(QStringLiteral("/"));
    return drives;
}

bool Holds(const QString& drive, const QString& path)
{
    if (drive == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    // The added "/" stops "/media/usb" from claiming "/media/usb2".
    return path == drive || path.startsWith(drive + QLatin1Char('/'));
}

} // namespace

QStringList MountedDrives()
{
    QStringList drives;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid())
            continue;
        // cleanPath drops a trailing slash, so mount points compare with plain string equality.
        const QString root = QDir::cleanPath(volume.rootPath());
        // Files bind-mounted into a container are not drives.
        if (QFileInfo(root).isDir())
            drives << root;
    }
    return Ordered(drives);
}

QString DriveOf(const QString& path, const QStringList& drives)
{
    if (!path.startsWith(QLatin1Char('/')))
        return {};
    const QString clean = QDir::cleanPath(path);
    QString best = QStringLiteral("/");
    for (const QString& d : drives)
        if (d.size() > best.size() && Holds(d, clean))
            best = d;
    return best;
}

QString DriveOf(const QString& path) { return DriveOf(path, MountedDrives()); }

DriveListBox::DriveListBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) { emit change(); });
    // The list starts on the drive of the process's current folder, without a change.
    const QSignalBlocker block(this);
    drives_ = MountedDrives();
    fill(DriveOf(QDir::currentPath(), drives_));
}

void DriveListBox::refresh() { setDrives(MountedDrives()); }

void DriveListBox::setDrives(const QStringList& drives)
{
    // Read before drives_ changes so the same drive can be found again.
    const QString keep = drive();
    drives_ = Ordered(drives);
    const QSignalBlocker block(this);
    fill(keep);
}

void DriveListBox::fill(const QString& keep)
{
    clear();
    for (const QString& d : drives_) {
        QString caption = d;
        const QStorageInfo volume(d);
        const QString name = volume.isValid() ? volume.name() : QString();
        if (!name.isEmpty() && d != QLatin1String("/"))
            caption += QStringLiteral(" [") + name + QLatin1Char(']');
        // The caption is only for display; drive() and findData use the mount point stored as
        // data.
        addItem(caption, d);
    }
    const int i = findData(keep);
    // A kept drive that is no longer listed falls back to row 0, which is "/".
    setCurrentIndex(i >= 0 ? i : 0);
}

QString DriveListBox::drive() const { return currentData().toString(); }

bool DriveListBox::setDrive(const QString& path)
{
    const QString d = DriveOf(path, drives_);
    if (d.isEmpty())
        return false;
    const int i = findData(d);
    if (i < 0)
        return false;
    // QComboBox emits currentIndexChanged, and with it change(), only when the index actually
    // differs.
    setCurrentIndex(i);
    return true;
}

QString DriveListBox::currentFolder() const
{
    const QString d = drive();
    const QString cwd = QDir::currentPath();
    // For example, with cwd "/home/u" and "/" chosen this gives "/home/u"; with "/media/usb"
    // chosen it gives "/media/usb".
    return DriveOf(cwd, drives_) == d ? cwd : d;
}

} // namespace vspl
