#include "vspl/FileListBox.h"

#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>

namespace vspl {

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::currentRowChanged, this, [this](int) { emit click(); });
}

void FileListBox::setPattern(const QString& pattern)
{
    pattern_ = pattern;
    refresh();
}

bool FileListBox::setPath(const QString& folder)
{
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return false;
    QString p = dir.absolutePath();
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    path_ = p;
    refresh();
    return true;
}

void FileListBox::refresh()
{
    const QSignalBlocker block(this);
    clear();
    if (path_.isEmpty())
        return;
    QDir dir(path_);
    dir.setNameFilters(pattern_.isEmpty() ? QStringList{QStringLiteral("*")}
                                          : pattern_.split(QLatin1Char(';'), Qt::SkipEmptyParts));
    dir.setFilter(QDir::Files | QDir::Readable);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    addItems(dir.entryList());
    setCurrentRow(-1);
}

void FileListBox::setListIndex(int index)
{
    if (index < -1 || index >= count())
        return;
    setCurrentRow(index);
}

QString FileListBox::fileName(int index) const
{
    const QListWidgetItem* it = item(index);
    return it ? it->text() : QString();
}

void FileListBox::mousePressEvent(QMouseEvent* e)
{
    const int before = currentRow();
    QListWidget::mousePressEvent(e);
    if (e->button() == Qt::LeftButton && itemAt(e->position().toPoint()) && currentRow() == before)
        emit click();
}

void FileListBox::mouseDoubleClickEvent(QMouseEvent* e)
{
    QListWidget::mouseDoubleClickEvent(e);
    // The first press of the double click has already emitted click().
    if (e->button() == Qt::LeftButton && itemAt(e->position().toPoint()))
        emit dblClick();
}

void FileListBox::keyReleaseEvent(QKeyEvent* e)
{
    QListWidget::keyReleaseEvent(e);
    if (!e->isAutoRepeat())
        emit keyUp(e->key());
}

} // namespace vspl
