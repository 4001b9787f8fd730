// The two lists: the file list File1 and the music list List1 of display titles, entry for entry.
#include "frmMain.h"

#include "engines/Vbmp3.h"
#include "info/vsmMIDIInfo.h"
#include "player/common/LabelButton.h"
#include "vspl/FileListBox.h"

#include <QApplication>
#include <QListWidget>

namespace vspl {

QString frmMain::DisplayTitle(const QString& name, ::TagInfo& record)
{
    // The last three characters pick the kind, case-insensitively: "song.MP3" gives "mp3" and its
    // tag is read, while any other extension but "mid" is listed under the bare file name.
    const QString ext = name.right(3).toLower();
    if (ext == QLatin1String("mp3") || ext == QLatin1String("mp2") || ext == QLatin1String("mp1")) {
        // An empty tag title falls back to the file name, and a non-empty artist is appended after
        // two spaces, a dash and two spaces, e.g. "Title  -  Artist".
        Vbmp3::instance().getFileTagInfo(Program().FolderPath + name, record);
        QString title = ReadText(record.title);
        if (title.isEmpty())
            title = name;
        const QString artist = ReadText(record.artist);
        if (!artist.isEmpty())
            title += QStringLiteral("  -  ") + artist;
        return title;
    }
    if (ext == QLatin1String("mid"))
        return MidiTitle(Program().FolderPath + name);
    return name;
}

void frmMain::BuildMusicList()
{
    List1->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // One record for the whole pass, blank before the first entry.
    ::TagInfo record{};
    QStringList titles;
    titles.reserve(File1->listCount());
    // Row i of List1 titles entry i of File1; the row-change handler below relies on that to
    // select the same file.
    for (int i = 0; i < File1->listCount(); ++i)
        titles << DisplayTitle(File1->fileName(i), record);
    List1->addItems(titles);
    QApplication::restoreOverrideCursor();
}

void frmMain::wireLists()
{
    connect(Label2, &LabelButton::clicked, this, [this] {
        // Label2 switches between the music list and, with List1 hidden, the file list; its
        // caption names the list now in view.
        state.ShowTitle = !state.ShowTitle;
        List1->setVisible(state.ShowTitle);
        Label2->setText(state.ShowTitle ? QStringLiteral("- MUSIC LIST -")
                                        : QStringLiteral("- FILE LIST -"));
    });
    connect(List1, &QListWidget::currentRowChanged, this, [this](int row) {
        // Rows only steer File1 while the music list is shown, so a hidden List1 never moves
        // File1's selection.
        if (state.ShowTitle)
            File1->setListIndex(row);
    });
}

} // namespace vspl
