// Every window of the player under a real window manager (openbox on Xvfb at 96 dpi), with the
// real engines on a copy of the sample folder. The pointer is driven through the X server
// (xdotool's XTEST), so presses and releases reach the windows as a user's do, window manager
// included. For each window: its _NET_WM_NAME is its caption; its border lines are there as it
// opens; a press and release with no delay at ten places of its background never moves it, while
// a slow drag does; and its pixels equal its reference picture (reference/*.png; written with
// VSPL_WM_WRITE_REFERENCES=1 by make_references.sh). Then the music list's empty area, the genre
// drop-down, the video's size and the player's own caption.
#include "companions/VideoSink.h"
#include "companions/frmAVI.h"
#include "companions/frmLyrics.h"
#include "dialogs/frmFolder.h"
#include "dialogs/frmHelp.h"
#include "dialogs/frmOption.h"
#include "dialogs/frmSetting.h"
#include "info/frmMIDIInfo.h"
#include "info/frmMPEGInfo.h"
#include "info/frmTech.h"
#include "info/frmWAVEInfo.h"
#include "skin/Artwork.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "player/frmMain.h"
#include "vspl/DirListBox.h"
#include "vspl/DriveListBox.h"
#include "vspl/FileListBox.h"
#include "vspl/shell.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace vspl;

namespace {

constexpr std::uint32_t kBlack = 0x00000000;

// Runs a program and gives what it printed ("<failed>" when it cannot run or fails). The windows
// go on handling their events meanwhile, as they would while a user clicks.
QString Run(const QString& program, const QStringList& args, bool quiet = false)
{
    QProcess p;
    p.start(program, args);
    QDeadlineTimer deadline(20000);
    while (p.state() != QProcess::NotRunning && !deadline.hasExpired())
        if (!p.waitForFinished(1))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (p.state() != QProcess::NotRunning || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        if (!quiet)
            qWarning() << program << args << "failed:" << p.readAllStandardError();
        return QStringLiteral("<failed>");
    }
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The pointer, through the X server.
void Xdotool(const QStringList& args) { Run(QStringLiteral("xdotool"), args); }
// A press and release of the left button at a point of the screen, with nothing between them.
void QuickClick(QPoint at)
{
    Xdotool({"mousemove", "--sync", QString::number(at.x()), QString::number(at.y()), "mousedown", "1",
             "mouseup", "1"});
}

// The window's name as the window manager reads it.
QString NetWmName(WId id)
{
    const QString out = Run(QStringLiteral("xprop"), {"-id", QString::number(id), "_NET_WM_NAME"});
    const auto first = out.indexOf(u'"'), last = out.lastIndexOf(u'"');
    return first >= 0 && last > first ? out.mid(first + 1, last - first - 1) : out.trimmed();
}

// A widget's place on the screen.
QRect ScreenRect(const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }

// The screen's pixels in a rectangle of the screen.
QImage Grab(const QRect& r)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, r.x(), r.y(), r.width(), r.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

// Polls `check` every 20 ms, letting events run, for up to `ms`.
template <typename Check>
bool WaitFor(Check check, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!check()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}

// The window's pixels once its drawing has settled (two grabs 60 ms apart alike).
QImage SettledShot(QWidget* w)
{
    QImage last = Grab(ScreenRect(w));
    QImage now;
    WaitFor([&] {
        QTest::qWait(60);
        now = Grab(ScreenRect(w));
        const bool same = now == last;
        last = now;
        return same;
    });
    return now;
}

// Paints the given rectangles of a picture flat: parts that show this machine's folders.
QImage Masked(QImage shot, const QList<QRect>& rects)
{
    QPainter p(&shot);
    for (const QRect& r : rects)
        p.fillRect(r, Qt::magenta);
    return shot;
}

// The places of a window's background, spread over it: points where no control lies.
QList<QPoint> BackgroundPlaces(QWidget* w, int count)
{
    QList<QPoint> places;
    for (int row = 1; row < 24; ++row)
        for (int col = 1; col < 24; ++col) {
            const QPoint p(w->width() * col / 24, w->height() * row / 24);
            if (!w->childAt(p))
                places << p;
        }
    QList<QPoint> spread;
    const qsizetype step = std::max<qsizetype>(1, places.size() / count);
    for (qsizetype i = step / 2; i < places.size() && spread.size() < count; i += step)
        spread << places[i];
    return spread;
}

} // namespace

class WindowManagerTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString folder_;
    std::unique_ptr<frmMain> m_;
    // Windows the test made itself (the modal dialogs are shown modeless here).
    std::unique_ptr<DialogWindow> own_;
    // The window a row opened.
    QString open_;
    QPointer<QWidget> opened_;

    static bool Writing() { return qEnvironmentVariableIsSet("VSPL_WM_WRITE_REFERENCES"); }

    void Select(int index)
    {
        if (m_->File1->listIndex() != index)
            m_->SelectEntry(index);
        QCOMPARE(m_->File1->listIndex(), index);
    }

    // Opens the window of a row; the main window stands behind every other one.
    QWidget* Open(const QString& name)
    {
        Select(3); // Vesprine Tone.mp3
        if (name == "main") {
            m_->activateWindow();
            return m_.get();
        }
        if (name == "mpeg")
            return frmMPEGInfo::Open(m_.get());
        if (name == "tech")
            return frmTech::Open(m_.get());
        if (name == "lyrics") {
            m_->LyricsClick();
            return m_->LyricsWindow;
        }
        if (name == "wave") {
            Select(0);
            m_->lblTitle_Click();
            return frmWAVEInfo::Loaded();
        }
        if (name == "midi") {
            Select(2);
            m_->lblTitle_Click();
            return frmMIDIInfo::Loaded();
        }
        if (name == "video") {
            Select(1);
            return frmAVI::Window();
        }
        if (name == "help") {
            m_->ShowHelpWindow();
            return m_->helpWindow();
        }
        if (name == "version") {
            m_->ShowVersionWindow();
            return m_->versionWindow();
        }
        if (name == "setting") {
            auto* w = new frmSetting(m_.get());
            w->Load();
            own_.reset(w);
        } else if (name == "option") {
            auto* w = new frmOption(m_.get());
            w->Load();
            own_.reset(w);
        } else if (name == "folder") {
            auto* w = new frmFolder(m_.get());
            w->Load(m_->File1->path(), m_->paths().appFolder);
            own_.reset(w);
        }
        own_->show();
        own_->raise();
        own_->activateWindow();
        return own_.get();
    }

    // Closes the window of the row that ran, whether it passed or not.
    void CloseRow()
    {
        if (open_ == "lyrics" && Program().ShowLyrics == 1)
            m_->LyricsClick();
        else if (open_ == "video")
            Select(3);
        else if (opened_ && opened_ != m_.get() && !own_)
            static_cast<DialogWindow*>(opened_.data())->Unload();
        own_.reset();
        open_.clear();
        opened_ = nullptr;
        QTest::qWait(0);
    }

    // Parts of a window that show this machine rather than the program: the folder window's
    // drive and directory lists.
    static QList<QRect> MachineParts(QWidget* w)
    {
        QList<QRect> parts;
        if (auto* folder = qobject_cast<frmFolder*>(w))
            for (QWidget* list : {static_cast<QWidget*>(folder->Drive1), static_cast<QWidget*>(folder->Dir1)})
                parts << QRect(list->mapTo(w, QPoint(0, 0)), list->size());
        return parts;
    }

    void CompareWithReference(const QString& name, QWidget* w)
    {
        const QString reference = QStringLiteral(VSPL_REFERENCE_DIR) + name + ".png";
        if (Writing()) {
            const QImage shot = SettledShot(w);
            QVERIFY(Masked(shot, MachineParts(w)).save(reference));
            if (!MachineParts(w).isEmpty()) // the whole window, to look at
                QVERIFY(shot.save(QDir::current().filePath("unmasked-" + name + ".png")));
            return;
        }
        const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!expected.isNull(), qPrintable("no reference picture " + reference +
                                                ": run tests/wm/make_references.sh"));
        QImage shot;
        const bool same = WaitFor([&] {
            shot = Masked(Grab(ScreenRect(w)), MachineParts(w));
            return shot == expected;
        });
        if (same)
            return;
        const QString actual = QDir::current().filePath("actual-" + name + ".png");
        shot.save(actual);
        QString detail = QStringLiteral("size %1x%2, reference %3x%4")
                             .arg(shot.width()).arg(shot.height()).arg(expected.width()).arg(expected.height());
        if (shot.size() == expected.size()) {
            QRect box;
            int differ = 0;
            for (int y = 0; y < shot.height(); ++y)
                for (int x = 0; x < shot.width(); ++x)
                    if (shot.pixel(x, y) != expected.pixel(x, y))
                        ++differ, box |= QRect(x, y, 1, 1);
            detail = QStringLiteral("%1 pixels differ in %2,%3 %4x%5")
                         .arg(differ).arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height());
        }
        QFAIL(qPrintable(name + " differs from its reference picture: " + detail + "; this run's picture: " +
                         actual + " (if the change is meant, look at it and run tests/wm/make_references.sh)"));
    }

private slots:
    void cleanup() { CloseRow(); }

    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server with a window manager (tests/support/with-session.sh --wm)");
        shell::SetMessageHandler([](shell::MessageIcon, const QString&, const QString& text) {
            QFAIL(qPrintable("unexpected message: " + text));
        });
        shell::InstallFontSubstitutions();
        // A caret that does not blink: the pictures of a window with a text box stay alike.
        QApplication::setCursorFlashTime(0);
        folder_ = dir_.filePath("samples/");
        QDir().mkpath(folder_);
        for (const QString& f : QDir(VSPL_SAMPLES_DIR).entryList(QDir::Files))
            QVERIFY(QFile::copy(VSPL_SAMPLES_DIR + f, folder_ + f));
        const QString ini = dir_.filePath("vspl.ini");
        QFile settings(ini);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write(("[AppSetting]\nFPath=" + folder_ + "\nListIndex=3\nShowTitle=True\n").toUtf8());
        settings.close();
        m_ = std::make_unique<frmMain>(AppPaths{VSPL_RUNTIME_DIR, ini});
        QVERIFY(m_->Load());
        m_->show();
        m_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_.get()));
    }

    void cleanupTestCase()
    {
        own_.reset();
        if (m_) {
            m_->close();
            m_.reset();
        }
    }

    void eachWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<bool>("borders");
        QTest::addColumn<uint>("borderColour");
        const auto row = [](const char* name, const char* caption, bool borders = true,
                            std::uint32_t colour = kBorderColour) {
            QTest::newRow(name) << QString(name) << QString(caption) << borders << uint(colour);
        };
        row("main", "Vesprine MediaPlayer", true, kBlack);
        row("mpeg", "MPEG Information");
        row("tech", "Technical Information");
        row("wave", "WAVE Infomation");
        row("midi", "MIDI Information");
        row("lyrics", "Lyrics");
        row("video", "Test Picture.avi", false);
        row("setting", "VBMP3.DLL Setting");
        row("folder", "FOLDER SELECT");
        row("option", "Option");
        row("help", "How to");
        row("version", "Version");
    }

    void eachWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(bool, borders);
        QFETCH(uint, borderColour);
        QWidget* w = Open(name);
        open_ = name;
        opened_ = w;
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));

        // The caption, exactly: nothing added to it.
        QTRY_COMPARE(NetWmName(w->winId()), caption);

        // The border lines are there as the window opens, before anything is clicked.
        if (borders) {
            const QImage shot = SettledShot(w);
            const QColor line = Colour(borderColour);
            int wrong = 0;
            for (int x = 0; x < shot.width(); ++x)
                wrong += (shot.pixelColor(x, 0) != line) + (shot.pixelColor(x, shot.height() - 1) != line);
            for (int y = 0; y < shot.height(); ++y)
                wrong += (shot.pixelColor(0, y) != line) + (shot.pixelColor(shot.width() - 1, y) != line);
            QVERIFY2(wrong == 0, qPrintable(QString("%1 border pixels are not %2").arg(wrong).arg(line.name())));
        }

        CompareWithReference(name, w);

        // A press and release with no delay at ten places of the background: the window stays.
        QWidget* surface = name == "video" ? static_cast<frmAVI*>(w)->picAVI : w;
        const QPoint start = w->geometry().topLeft();
        const QList<QPoint> places = BackgroundPlaces(surface, 10);
        QCOMPARE(places.size(), 10);
        for (const QPoint& p : places) {
            QuickClick(surface->mapToGlobal(p));
            QCOMPARE(w->geometry().topLeft(), start);
        }
        // Had any of them started a move, the window would now follow the pointer.
        const QPoint away = surface->mapToGlobal(places.last()) + QPoint(57, 43);
        Xdotool({"mousemove", "--sync", QString::number(away.x()), QString::number(away.y())});
        QTest::qWait(250);
        QCOMPARE(w->geometry().topLeft(), start);

        // A drag, at a hand's pace, moves it with the pointer and leaves it there.
        const QPoint grab = surface->mapToGlobal(places.first());
        const QPoint to = grab + QPoint(40, 30);
        Xdotool({"mousemove", "--sync", QString::number(grab.x()), QString::number(grab.y()), "mousedown", "1",
                 "sleep", "0.15", "mousemove_relative", "--sync", "10", "6", "sleep", "0.15", "mousemove",
                 "--sync", QString::number(to.x()), QString::number(to.y()), "sleep", "0.15", "mouseup", "1"});
        QTRY_COMPARE(w->geometry().topLeft(), start + QPoint(40, 30));
        Xdotool({"mousemove", "--sync", QString::number(to.x() + 60), QString::number(to.y() + 40)});
        QTest::qWait(250);
        QCOMPARE(w->geometry().topLeft(), start + QPoint(40, 30));
        w->move(w->pos() - QPoint(40, 30));
    }

    // A press below the last entry of the music list keeps the entry selected.
    void musicListKeepsItsSelection()
    {
        Select(3);
        Select(1);
        QListWidget* list = m_->List1;
        QVERIFY(list->isVisible());
        QCOMPARE(list->currentRow(), 1);
        const QRect last = list->visualItemRect(list->item(list->count() - 1));
        QVERIFY(last.bottom() + 20 < list->viewport()->height());
        QuickClick(list->viewport()->mapToGlobal(QPoint(last.center().x(), last.bottom() + 15)));
        QTest::qWait(100);
        QCOMPARE(list->currentRow(), 1);
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->row(list->selectedItems().front()), 1);
        QCOMPARE(m_->File1->listIndex(), 1);
        // A press on an entry still selects it.
        QuickClick(list->viewport()->mapToGlobal(list->visualItemRect(list->item(3)).center()));
        QTRY_COMPARE(list->currentRow(), 3);
        QTRY_COMPARE(m_->File1->listIndex(), 3);
    }

    // The genre drop-down: the skin's colours, about twelve rows.
    void genreDropDown()
    {
        Select(3);
        frmMPEGInfo* w = frmMPEGInfo::Open(m_.get());
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QComboBox* genre = w->cboGenre;
        QVERIFY(genre->count() > 100);
        const QRect arrow = genre->rect();
        QuickClick(genre->mapToGlobal(QPoint(arrow.width() - 6, arrow.height() / 2)));
        QWidget* popup = genre->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(popup));
        const int row = genre->view()->sizeHintForRow(0);
        QVERIFY(row > 0);
        const int rows = genre->view()->viewport()->height() / row;
        QVERIFY2(rows >= 11 && rows <= 13, qPrintable(QString("%1 rows").arg(rows)));
        QVERIFY(popup->height() < 14 * row + 8);
        const QImage shot = SettledShot(popup);
        const auto keep = qScopeGuard([&] {
            if (QTest::currentTestFailed())
                shot.save(QDir::current().filePath("actual-genre-popup.png"));
        });
        // The ground is the skin's dark blue; the names are drawn in the boxes' colour.
        QHash<QRgb, int> colours;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ++colours[shot.pixel(x, y)];
        const int area = shot.width() * shot.height();
        QVERIFY2(colours.value(Colour(kBackColour).rgb()) > area / 2,
                 qPrintable(QString("dark blue on %1 of %2 pixels").arg(colours.value(Colour(kBackColour).rgb())).arg(area)));
        // (The italic names are smoothed: their pixels are shades of the boxes' colour.)
        int names = 0;
        for (auto it = colours.cbegin(); it != colours.cend(); ++it)
            if (qRed(it.key()) > 200 && qGreen(it.key()) > 200 && qBlue(it.key()) < 160)
                names += it.value();
        QVERIFY2(names > 200, qPrintable(QString("%1 pixels in the names' colour").arg(names)));
        QCOMPARE(colours.value(qRgb(255, 255, 255)), 0);
        // (Escape would close the window too: its key-up is the window's OK.)
        genre->hidePopup();
        QTRY_VERIFY(!popup->isVisible());
        w->Label1->click();
    }

    // The video at its own size, centred, while the window has the size it opened with; scaled
    // to the window once the user resizes it.
    void videoAtItsOwnSize()
    {
        const FrameSinkService library = FrameSinks();
        QList<QSize> targets;
        FrameSinkService recording;
        recording.registerSink = [&](std::intptr_t, FrameSinkFn, void*, int w, int h) {
            targets << QSize(w, h);
            return 0;
        };
        recording.setSize = [&](std::intptr_t, int w, int h) {
            targets << QSize(w, h);
            return 0;
        };
        recording.unregisterSink = [](std::intptr_t) { return 0; };
        SetFrameSinkService(recording);
        Program().AviInfo = AviInfo{QStringLiteral("clip.avi"), 120, 160};
        frmAVI::PictureHandle(m_.get());
        frmAVI* w = frmAVI::Window();
        QVERIFY(w);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QImage frame(160, 120, QImage::Format_RGB32);
        frame.fill(qRgb(200, 40, 40));
        w->picAVI->showFrame(frame);
        QTRY_VERIFY(!targets.isEmpty());
        // The service hands frames at the video's own size.
        QCOMPARE(targets.last(), QSize(0, 0));
        const QSize box = w->picAVI->size();
        QCOMPARE(w->picAVI->frameRect(),
                 QRect((box.width() - 160) / 2, (box.height() - 120) / 2, 160, 120));
        QImage shot = SettledShot(w->picAVI);
        const QRect r = w->picAVI->frameRect();
        QCOMPARE(shot.pixel(r.topLeft()), qRgb(200, 40, 40));
        QCOMPARE(shot.pixel(r.bottomRight()), qRgb(200, 40, 40));
        QCOMPARE(shot.pixel(r.topLeft() - QPoint(1, 1)), Colour(kBackColour).rgb());
        QCOMPARE(shot.pixel(r.bottomRight() + QPoint(1, 1)), Colour(kBackColour).rgb());

        // The user makes the window larger: the picture fills it, keeping its shape.
        w->resize(w->size() + QSize(160, 120));
        QTRY_VERIFY(w->picAVI->width() > box.width() + 100 && w->picAVI->height() > box.height() + 80);
        QCOMPARE(targets.last(), w->picAVI->size());
        QImage big(320, 240, QImage::Format_RGB32); // what the service then hands
        big.fill(qRgb(200, 40, 40));
        w->picAVI->showFrame(big);
        const QSize fitted = QSize(160, 120).scaled(w->picAVI->size(), Qt::KeepAspectRatio);
        QCOMPARE(w->picAVI->frameRect().size(), fitted);

        Program().AviShown = 0;
        frmAVI::Unload();
        QTRY_VERIFY(!frmAVI::Window());
        SetFrameSinkService(library);
    }

    // The main window's icon reaches the window manager at every size it is drawn at, each the
    // picture drawn at that size (_NET_WM_ICON: width, height, then ARGB pixels, per size).
    void windowIconAtEverySize()
    {
        const QString out = Run(QStringLiteral("xprop"), {"-id", QString::number(m_->winId()), "-len", "1000000",
                                                           "-notype", "-f", "_NET_WM_ICON", "32c", " = $0+\\n",
                                                           "_NET_WM_ICON"});
        QList<quint32> v;
        for (const QString& n : out.section(u'=', 1).split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            v << n.trimmed().toUInt(&ok);
            QVERIFY2(ok, qPrintable(out.left(200)));
        }
        QList<int> sizes;
        for (qsizetype at = 0; at + 2 <= v.size();) {
            const int w = int(v[at]), h = int(v[at + 1]);
            QCOMPARE(h, w);
            QVERIFY2(at + 2 + qsizetype(w) * h <= v.size(), qPrintable(QString("%1 x %2, cut short").arg(w).arg(h)));
            const QImage drawn = artwork::IconPixmap(w).toImage().convertToFormat(QImage::Format_ARGB32);
            int differ = 0;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    differ += v[at + 2 + y * w + x] != drawn.pixel(x, y);
            QCOMPARE(differ, 0);
            sizes << w;
            at += 2 + qsizetype(w) * h;
        }
        QCOMPARE(sizes, QList<int>({16, 24, 32, 48, 64, 128, 256}));
    }

    // The player itself: its window's name is its caption alone.
    void playerCaption()
    {
        // A private copy of the program folder: its settings file is written beside it.
        const QString bin = dir_.filePath("bin/");
        QDir().mkpath(bin);
        for (const QString& f : QDir(VSPL_RUNTIME_DIR).entryList(QDir::Files))
            QVERIFY(QFile::copy(VSPL_RUNTIME_DIR + f, bin + f));
        QFile::setPermissions(bin + "vspl", QFile::permissions(bin + "vspl") | QFile::ExeOwner);
        QFile::remove(bin + "vspl.ini");
        QProcess player;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_RUNTIME_DIR", dir_.path());
        player.setProcessEnvironment(env);
        player.setProcessChannelMode(QProcess::ForwardedChannels);
        player.setWorkingDirectory(folder_);
        player.start(bin + "vspl", {});
        QVERIFY(player.waitForStarted());
        QString id;
        const bool found = WaitFor([&] {
            id = Run("xdotool", {"search", "--pid", QString::number(player.processId()), "--classname", "vspl"}, true)
                     .section(u'\n', 0, 0)
                     .trimmed();
            return !id.isEmpty() && id != "<failed>" && NetWmName(id.toULongLong()) == "Vesprine MediaPlayer";
        }, 15000);
        QVERIFY2(found, qPrintable(QString("player state %1, window %2, name %3")
                                       .arg(player.state()).arg(id, id.toULongLong() ? NetWmName(id.toULongLong()) : "-")));
        player.terminate();
        player.waitForFinished(5000);
    }
};

QTEST_MAIN(WindowManagerTest)
#include "wm_test.moc"
