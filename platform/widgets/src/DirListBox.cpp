/*
 * Builds the folder list as one flat QListWidget: the rows of the chain from the drive's root to
 * the open folder come first, then the open folder's subfolders. Each row stores its full path and
 * its indent depth as item data, and the delegate below draws that depth. The classic numbering is
 * an offset: entry index = row - chainLength_. setPath validates the folder and then calls
 * refresh(), which rebuilds every row. Opening an entry goes back through setPath, so it is
 * checked the same way.
 */
#include "vspl/DirListBox.h"

#include "vspl/DriveListBox.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyledItemDelegate>

namespace vspl {

namespace {

// Each item keeps its depth here (0 for the root) and its full path under kPathRole.
constexpr int kDepthRole = Qt::UserRole + 1;
constexpr int kPathRole = Qt::UserRole;

// Indents each entry by its depth, as the classic list draws its folder tree.
class IndentDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        QStyleOptionViewItem o = option;
        // Shifts the cell right by depth times the indent step. With a font 14 pixels high the
        // step is 14/2 + 2 = 9, so a depth-3 row starts 27 pixels in.
        o.rect.adjust(index.data(kDepthRole).toInt() * indent(o), 0, 0, 0);
        QStyledItemDelegate::paint(painter, o, index);
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.rwidth() += index.data(kDepthRole).toInt() * indent(option);
        return s;
    }

private:
    static int indent(const QStyleOptionViewItem& o) { return o.fontMetrics.height() / 2 + 2; }
};

QString Join(const QString& folder, const QString& name)
{
    // Keeps "/" plus "usr" from becoming "//usr".
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

DirListBox::DirListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setItemDelegate(new IndentDelegate(this));
}

bool DirListBox::setPath(const QString& folder)
{
    // Tested before cleanPath so that a relative path is rejected and never resolved.
    if (!folder.startsWith(QLatin1Char('/')))
        return false;
    const QString clean = QDir::cleanPath(folder);
    const QFileInfo info(clean);
    // Executable permission is needed to enter the folder and readable permission to list it.
    if (!info.isDir() || !info.isReadable() || !info.isExecutable())
        return false;
    // Computed before path_ is overwritten. Setting the same path again still re-reads the folder
    // but emits no change().
    const bool changed = clean != path_;
    path_ = clean;
    refresh();
    if (changed)
        emit change();
    return true;
}

void DirListBox::refresh()
{
    clear();
    chainLength_ = 0;
    if (path_.isEmpty())
        return;
    const QIcon openIcon = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closedIcon = style()->standardIcon(QStyle::SP_DirClosedIcon);

    // The chain from the drive's root down to the open folder.
    const QString root = DriveOf(path_);
    QStringList chain{root};
    // For path "/media/usb/music" on drive "/media/usb" this gives ["music"], and the chain
    // becomes "/media/usb", "/media/usb/music".
    const QStringList parts = path_.mid(root.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts)
        chain << Join(chain.back(), part);
    for (int i = 0; i < chain.size(); ++i) {
        // The root row shows the full mount point; the deeper rows show only their own name.
        auto* item = new QListWidgetItem(openIcon, i == 0 ? root : parts[i - 1], this);
        item->setData(kPathRole, chain[i]);
        item->setData(kDepthRole, i);
    }
    chainLength_ = static_cast<int>(chain.size());

    // QDir::Hidden is not among the filters, so hidden folders are left out.
    const QStringList subfolders =
        QDir(path_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : subfolders) {
        auto* item = new QListWidgetItem(closedIcon, name, this);
        item->setData(kPathRole, Join(path_, name));
        item->setData(kDepthRole, chainLength_);
    }
    // Without the blocker, highlighting the open folder (row chainLength_ - 1, which is index -1)
    // would fire the view's selection signals on every rebuild.
    const QSignalBlocker block(this);
    setCurrentRow(chainLength_ - 1);
}

int DirListBox::listCount() const { return count() - chainLength_; }

int DirListBox::rowOf(int index) const { return chainLength_ + index; }

int DirListBox::listIndex() const
{
    const int row = currentRow();
    // When no row is current this also gives -1, the same value as the open folder.
    return row < 0 ? -1 : row - chainLength_;
}

void DirListBox::setListIndex(int index)
{
    // Out-of-range indexes are ignored silently.
    const int row = rowOf(index);
    if (row >= 0 && row < count())
        setCurrentRow(row);
}

QString DirListBox::list(int index) const
{
    const QListWidgetItem* it = item(rowOf(index));
    return it ? it->data(kPathRole).toString() : QString();
}

void DirListBox::openHighlighted()
{
    // Opening -1 re-reads the open folder and emits no change().
    const QString target = list(listIndex());
    if (!target.isEmpty())
        setPath(target);
}

void DirListBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    QListWidget::mouseDoubleClickEvent(e);
    // A double click on empty space below the rows opens nothing.
    if (e->button() == Qt::LeftButton && itemAt(e->position().toPoint()))
        openHighlighted();
}

void DirListBox::keyPressEvent(QKeyEvent* e)
{
    // Space opens on its release; it does not toggle the highlight.
    if (e->key() == Qt::Key_Space) {
        // Swallowing the press keeps the base class from toggling the selection.
        e->accept();
        return;
    }
    QListWidget::keyPressEvent(e);
}

void DirListBox::keyReleaseEvent(QKeyEvent* e)
{
    // Auto-repeated releases are ignored, so holding Space opens only once.
    if (e->key() == Qt::Key_Space && !e->isAutoRepeat()) {
        openHighlighted();
        e->accept();
        return;
    }
    QListWidget::keyReleaseEvent(e);
}

} // namespace vspl
