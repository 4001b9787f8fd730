/*
 * Lists the readable plain files of one folder whose names match ";"-separated wildcards.
 * Directory entries are read as raw bytes with POSIX calls, and each name is converted through the
 * codec so that non-UTF-8 bytes survive the round trip. Matching folds case once in the patterns
 * and per character in the names. Sorting uses a lower-case key. refresh() rebuilds the rows with
 * signals blocked. A row whose name holds raw bytes shows a display form and keeps the real name
 * as item data. Selection changes reach listeners as click() through currentRowChanged; the mouse
 * handlers add the presses that do not change the row.
 */
#include "vspl/FileListBox.h"

#include "vspl/codec.h"

#include <QDir>
#include <QMouseEvent>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vspl {

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // Covers every row change, whether it comes from the mouse, the keyboard or setListIndex.
    connect(this, &QListWidget::currentRowChanged, this, [this](int) { emit click(); });
}

void FileListBox::setPattern(const QString& pattern)
{
    pattern_ = pattern;
    // Re-lists at once; while no path is set this only clears the list.
    refresh();
}

bool FileListBox::setPath(const QString& folder)
{
    struct stat st {};
    // stat is given the name's bytes, not its UTF-8 form, and it follows links, so a link to a
    // folder is accepted.
    if (folder.isEmpty() || ::stat(NameBytes(folder).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    QString p = QDir(folder).absolutePath();
    // path_ always ends in "/".
    if (!p.endsWith(QLatin1Char('/')))
        p += QLatin1Char('/');
    path_ = p;
    refresh();
    return true;
}

namespace {

std::u16string_view Units(const QString& s)
{
    // A view into the string's own UTF-16 storage; it is valid only while that string is alive and
    // unchanged.
    return {reinterpret_cast<const char16_t*>(s.utf16()), static_cast<std::size_t>(s.size())};
}

} // namespace

std::string FileListBox::NameBytes(const QString& name) { return codec::NameToBytes(Units(name)); }

namespace {

char16_t Folded(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u;
    return c.toCaseFolded().unicode();
}

// A classic wildcard match, case-insensitive: "*" any run of characters, "?" any one. The
// pattern comes already case-folded.
bool WildcardMatch(QStringView name, QStringView pattern)
{
    // starP and starN record the last "*" and the name position it last absorbed, so a mismatch
    // can retry with that star taking one more character.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == QLatin1Char('?') || pattern[p].unicode() == Folded(name[n]))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            // Backtracking step: with "*.mp3" against "song.mp3", the star grows over "s", "so",
            // "son" and "song" until "." lines up.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "a*" matches "a".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

} // namespace

QStringList FileListBox::ListFolder(const QString& folder, const QString& pattern)
{
    QStringList patterns = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& p : patterns) {
        p = p.trimmed();
        for (QChar& c : p)
            c = QChar(Folded(c));
    }
    // An empty pattern, or one of only ";", lists every file.
    if (patterns.isEmpty())
        patterns << QStringLiteral("*");

    struct Entry {
        QString key; // the name in lower case: the order of the list
        QString name;
    };
    std::vector<Entry> entries;
    DIR* dir = opendir(NameBytes(folder).c_str());
    if (!dir)
        return {};
    const int fd = dirfd(dir);
    while (const dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') // hidden files, "." and ".."
            continue;
        // NameFromBytes is given the raw bytes, so a name that is not valid UTF-8 still maps back
        // to the same bytes through NameBytes.
        const QString name = QString::fromStdU16String(codec::NameFromBytes(e->d_name));
        if (!std::any_of(patterns.cbegin(), patterns.cend(),
                         [&](const QString& p) { return WildcardMatch(name, p); }))
            continue;
        // Plain files (or links to them) that can be read; the type from the folder when it
        // knows it, else from the file.
        bool plain = e->d_type == DT_REG;
        // Links and unknown types are stat'ed with flag 0, which follows links; directories,
        // devices and dangling links drop out.
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            plain = fstatat(fd, e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode);
        }
        // The R_OK check is made relative to the open directory fd, so the path is never rebuilt.
        if (!plain || faccessat(fd, e->d_name, R_OK, 0) != 0)
            continue;
        entries.push_back({name.toLower(), name});
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (const int c = a.key.compare(b.key); c != 0)
            return c < 0;
        // QString's operator< compares UTF-16 units, so "Song" sorts before "song".
        return a.name < b.name; // names that differ only in case: upper case first
    });
    QStringList names;
    names.reserve(static_cast<qsizetype>(entries.size()));
    for (Entry& e : entries)
        names << std::move(e.name);
    return names;
}

void FileListBox::refresh()
{
    // The blocker covers both the clearing and the setCurrentRow(-1) below, so a refresh never
    // emits click().
    const QSignalBlocker block(this);
    clear();
    if (path_.isEmpty())
        return;
    for (const QString& name : ListFolder(path_, pattern_)) {
        // A name that is not UTF-8 is shown through the code-page rule and keeps its bytes.
        auto* item = new QListWidgetItem(this);
        if (codec::NameHoldsRawBytes(Units(name))) {
            item->setText(QString::fromStdString(codec::NameForDisplay(Units(name))));
            // The raw name is kept only when the display text differs from it; fileName falls back
            // to the text otherwise.
            item->setData(kNameRole, name);
        } else {
            item->setText(name);
        }
    }
    setCurrentRow(-1);
}

void FileListBox::setListIndex(int index)
{
    // -1 is allowed and clears the selection.
    if (index < -1 || index >= count())
        return;
    setCurrentRow(index);
}

QString FileListBox::fileName(int index) const
{
    const QListWidgetItem* it = item(index);
    if (!it)
        return {};
    const QVariant kept = it->data(kNameRole);
    return kept.isValid() ? kept.toString() : it->text();
}

void FileListBox::mousePressEvent(QMouseEvent* e)
{
    const int before = currentRow();
    QListWidget::mousePressEvent(e);
    // Pressing the row that is already current does not fire currentRowChanged, so click() is
    // emitted here; a press that changes the row has already emitted it through the connection in
    // the constructor.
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

} // namespace vspl
