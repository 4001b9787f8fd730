// The two lists: the file list File1 and the music list List1 of display titles, entry for entry.
#include "frmMain.h"

#include "engines/Vbmp3.h"
#include "Titles.h"
#include "readers/vsmMIDIInfo.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "text/FileNames.h"
#include "vspl/FileListBox.h"

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

namespace vspl {

namespace {

// "title  -  artist" from a tag record; the file's name stands in for a missing title.
QString TagTitle(const QString& name, const ::TagInfo& record)
{
    QString title = ReadText(record.title);
    if (title.isEmpty())
        title = DisplayName(name);
    const QString artist = ReadText(record.artist);
    if (!artist.isEmpty())
        title += QStringLiteral("  -  ") + artist;
    return title;
}

// A press in the list's empty area, below its last entry, changes nothing: the list keeps its
// selection, as a classic list box does. The list still takes the focus.
class KeepSelectionBelowEntries : public QObject {
public:
    explicit KeepSelectionBelowEntries(QListWidget* list) : QObject(list), list_(list) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            const auto* m = static_cast<QMouseEvent*>(e);
            if (!list_->indexAt(m->position().toPoint()).isValid()) {
                list_->setFocus(Qt::MouseFocusReason);
                return true;
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    QListWidget* list_;
};

} // namespace

void frmMain::BuildMusicList()
{
    List1->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const int count = File1->listCount();
    QStringList names, titles;
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names << File1->fileName(i);
    titles.resize(count);
    std::vector<int> mpeg;
    for (int i = 0; i < count; ++i) {
        const QString ext = ExtensionOf(names[i]);
        if (IsMpegExtension(ext))
            mpeg.push_back(i);
        else if (ext == QLatin1String("mid"))
            titles[i] = MidiTitle(Program().FolderPath + names[i]); // replaces the shared MIDI header
        else
            titles[i] = DisplayName(names[i]);
    }

    // Reading the tags is most of the work on a large folder. The engine reads each file on its
    // own and fills the whole record every time (blank for an untagged file), so the MPEG
    // entries are shared out between this thread and a few others, each reusing one record of
    // its own: every title is the one a single pass with one record gives.
    const QString folder = Program().FolderPath;
    QString* const out = titles.data(); // detached here, once: the threads write distinct entries
    std::atomic<std::size_t> next{0};
    const auto readTags = [&] {
        ::TagInfo record{};
        Vbmp3& engine = Vbmp3::instance();
        for (std::size_t k; (k = next.fetch_add(1, std::memory_order_relaxed)) < mpeg.size();) {
            const QString& name = names.at(mpeg[k]);
            engine.getFileTagInfo(folder + name, record);
            out[mpeg[k]] = TagTitle(name, record);
        }
    };
    constexpr std::size_t kEntriesPerThread = 64;
    const std::size_t helpers =
        std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()) - 1, 3,
                               mpeg.size() / kEntriesPerThread});
    std::vector<std::thread> threads;
    threads.reserve(helpers);
    try {
        for (std::size_t t = 0; t < helpers; ++t)
            threads.emplace_back(readTags);
    } catch (const std::system_error&) {
        // No more threads to be had: the ones started and this one share the work.
    }
    readTags();
    for (std::thread& t : threads)
        t.join();

    List1->addItems(titles);
    QApplication::restoreOverrideCursor();
}

void frmMain::wireLists()
{
    List1->viewport()->installEventFilter(new KeepSelectionBelowEntries(List1));
    connect(Label2, &LabelButton::clicked, this, [this] {
        state.ShowTitle = !state.ShowTitle;
        List1->setVisible(state.ShowTitle);
        Label2->setText(state.ShowTitle ? QStringLiteral("- MUSIC LIST -")
                                        : QStringLiteral("- FILE LIST -"));
    });
    connect(List1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (state.ShowTitle)
            File1->setListIndex(row);
    });
}

} // namespace vspl
