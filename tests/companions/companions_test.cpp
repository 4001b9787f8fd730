// The lyrics window with the main window's LYRICS label, and the video window.
#include "companions/VideoSink.h"
#include "companions/frmAVI.h"
#include "companions/frmLyrics.h"
#include "engines/Vbmp3.h"
#include "skin/LabelButton.h"
#include "player/frmMain.h"
#include "vspl/shell.h"
#include "vbmp3_standin.h"

#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>
#include <cstring>
#include <thread>

using namespace vspl;

namespace {

template <std::size_t N> void Put(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text, std::strlen(text));
}

struct SinkCall {
    QString what;
    std::intptr_t handle;
    int width, height;
};

} // namespace

class CompanionsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<frmMain> main_;

    // The frame-sink service as the window used it.
    QList<SinkCall> sinkCalls_;
    FrameSinkFn sink_ = nullptr;
    void* sinkContext_ = nullptr;

    frmMain& Main()
    {
        if (!main_)
            main_ = std::make_unique<frmMain>(AppPaths{QStringLiteral(VSPL_ENGINE_DIR), dir_.filePath("vspl.ini")});
        return *main_;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(Vbmp3::instance().load(QStringLiteral(VSPL_ENGINE_DIR)));
        // Every line field of the engine holds a known text, one with bytes after its first
        // NUL, one a whole field of text with no NUL at all.
        StandinEngine engine;
        QVERIFY(engine.bind(QStringLiteral(VSPL_ENGINE_DIR)));
        ::LyricsLines lines{};
        lines.head = 9;
        std::memcpy(lines.line1, "engine line 1", 13);
        std::memcpy(lines.line2, "engine line 2", 13);
        std::memcpy(lines.line3, "engine line 3\0after the NUL", 27);
        std::memcpy(lines.line4, "engine line 4", 13);
        std::memset(lines.line5, 'x', sizeof lines.line5);
        engine.setLyrics(&lines);
        SetFrameSinkService(FrameSinkService{
            [this](std::intptr_t h, FrameSinkFn fn, void* ctx, int w, int hgt) {
                sinkCalls_.append({QStringLiteral("register"), h, w, hgt});
                sink_ = fn;
                sinkContext_ = ctx;
                return 0;
            },
            [this](std::intptr_t h, int w, int hgt) {
                sinkCalls_.append({QStringLiteral("size"), h, w, hgt});
                return 0;
            },
            [this](std::intptr_t h) {
                sinkCalls_.append({QStringLiteral("unregister"), h, 0, 0});
                sink_ = nullptr;
                return 0;
            }});
    }

    void init()
    {
        Program() = ProgramState{};
        main_.reset();
        sinkCalls_.clear();
    }

    void cleanup()
    {
        Program().AviShown = 0;
        frmAVI::Unload();
        main_.reset();
    }

    // ---- The lyrics window ----------------------------------------------------------------------

    void refreshFillsTheWindow_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<QString>("tagTitle");
        QTest::addColumn<QString>("midiTitle");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("artist");
        QTest::addColumn<QStringList>("lines");

        const QStringList engine{QString(128, u'x'), QStringLiteral("engine line 4"),
                                 QStringLiteral("engine line 3"), QStringLiteral("engine line 2"),
                                 QStringLiteral("engine line 1")};
        const QStringList none{QString(), QString(), QString(), QString(), QString()};
        QTest::newRow("MPEG with a tag") << 1 << "Tag title" << "Midi" << "Tag title" << "Tag artist" << engine;
        QTest::newRow("MPEG without a title") << 1 << "" << "Midi" << "song.mp3" << "Tag artist" << engine;
        QTest::newRow("MCI file, MIDI title") << 0 << "Tag title" << "Midi title" << "Midi title" << "" << none;
        QTest::newRow("MCI file, no MIDI title") << 2 << "Tag title" << "" << "song.mp3" << "" << none;
    }
    void refreshFillsTheWindow()
    {
        QFETCH(int, flag);
        QFETCH(QString, tagTitle);
        QFETCH(QString, midiTitle);
        QFETCH(QString, title);
        QFETCH(QString, artist);
        QFETCH(QStringList, lines);

        frmMain& m = Main();
        m.state.CurrentFile = QStringLiteral("song.mp3");
        Put(Program().TagInfo.title, tagTitle.toUtf8().constData());
        Put(Program().TagInfo.artist, "Tag artist");
        Program().MidiInfo.title = midiTitle;
        // Left-overs of an earlier track are replaced.
        for (QLabel* l : m.LyricsWindow->lblLyrics)
            l->setText(QStringLiteral("old"));
        m.LyricsWindow->lblArtist->setText(QStringLiteral("old"));

        m.RefreshLyrics(flag);
        frmLyrics* w = m.LyricsWindow;
        QCOMPARE(w->lblTitle->text(), title);
        QCOMPARE(w->lblArtist->text(), artist);
        for (int i = 0; i < 5; ++i)
            QCOMPARE(w->lblLyrics[i]->text(), lines[i]);
        // The window is filled whether or not it is shown.
        QVERIFY(!w->isVisible());
    }

    void windowLayout()
    {
        frmLyrics* w = Main().LyricsWindow;
        QCOMPARE(w->windowTitle(), QStringLiteral("Lyrics"));
        QCOMPARE(w->size(), QSize(350, 187)); // 5250 x 2805 twips at 96 dpi
        QCOMPARE(w->Label1->text(), QStringLiteral(" Vesprine MediaPlayer - LYRICS "));
        QCOMPARE(w->Label1->geometry(), QRect(12, 12, 325, 17));
        QCOMPARE(w->lblLyrics[0]->geometry(), QRect(8, 80, 333, 13));
        QCOMPARE(w->lblLyrics[4]->geometry(), QRect(8, 160, 333, 13));
        QCOMPARE(w->lblLyrics[2]->palette().color(QPalette::WindowText), QColor(0xFF, 0xFF, 0x80));
        QCOMPARE(w->lblLyrics[1]->palette().color(QPalette::WindowText), QColor(0xC0, 0xFF, 0xFF));
        QCOMPARE(w->lblTitle->palette().color(QPalette::WindowText), QColor(0xFF, 0xC0, 0xFF));
        QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(w->windowFlags() & Qt::Tool);
    }

    void lyricsLabelColours_data()
    {
        QTest::addColumn<int>("showLyrics");
        QTest::addColumn<int>("found");
        QTest::addColumn<uint>("colour");
        QTest::newRow("shown, lyrics found") << 1 << 1 << 0x00FFC0FFu;
        QTest::newRow("shown, none") << 1 << 0 << 0x00FFC0FFu;
        QTest::newRow("hidden, lyrics found") << 0 << 1 << 0x00E0E0E0u;
        QTest::newRow("hidden, none") << 0 << 0 << 0x00808080u;
    }
    void lyricsLabelColours()
    {
        QFETCH(int, showLyrics);
        QFETCH(int, found);
        QFETCH(uint, colour);
        frmMain& m = Main();
        QCOMPARE(frmMain::LyricsLabelColour(static_cast<std::int16_t>(showLyrics), static_cast<std::int16_t>(found)), colour);
        // The click that leads to this state sets the same colour.
        Program().ShowLyrics = static_cast<std::int16_t>(1 - showLyrics);
        m.state.LyricsFileFound = static_cast<std::int16_t>(found);
        m.lblLyrics->click();
        QCOMPARE(int(Program().ShowLyrics), showLyrics);
        QCOMPARE(m.lblLyrics->foreColour(), colour);
        QCOMPARE(m.LyricsWindow->isVisible(), showLyrics == 1);
    }

    void lyricsClickRemembersThePlace()
    {
        frmMain& m = Main();
        Program().LyricsTop = 1500;
        Program().LyricsLeft = 3000;
        Program().IsMpegAudio = true;
        m.lblLyrics->click();
        frmLyrics* w = m.LyricsWindow;
        QVERIFY(w->isVisible());
        QCOMPARE(w->pos(), QPoint(200, 100));
        // Shown through the label: the lines are fetched at once.
        QCOMPARE(w->lblLyrics[4]->text(), QStringLiteral("engine line 1"));

        // Moving the shown window does not store its place...
        w->move(320, 240);
        QCOMPARE(Program().LyricsTop, 1500);
        // ...hiding it through the label does, and showing it again puts it there.
        m.lblLyrics->click();
        QVERIFY(!w->isVisible());
        QCOMPARE(Program().LyricsLeft, 4800);
        QCOMPARE(Program().LyricsTop, 3600);
        w->move(0, 0);
        m.lblLyrics->click();
        QVERIFY(w->isVisible());
        QCOMPARE(w->pos(), QPoint(320, 240));
    }

    void startUpShowsTheWindowWhereItWas()
    {
        frmMain& m = Main();
        Program().ShowLyrics = 1;
        Program().LyricsTop = 750;
        Program().LyricsLeft = 1500;
        m.ShowLyricsAtStartUp();
        QVERIFY(m.LyricsWindow->isVisible());
        QCOMPARE(m.LyricsWindow->pos(), QPoint(100, 50));
        QCOMPARE(m.lblLyrics->foreColour(), 0x00FFC0FFu);

        // A place on no screen brings it up where it was designed to be instead.
        m.LyricsWindow->hide();
        Program().LyricsTop = -200000;
        Program().LyricsLeft = 900000;
        m.ShowLyricsAtStartUp();
        QCOMPARE(m.LyricsWindow->pos(), QPoint(120, 130));
    }

    void followsTheMainWindow()
    {
        frmMain& m = Main();
        m.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m));
        Program().IsMpegAudio = true;
        m.lblLyrics->click();
        QVERIFY(m.LyricsWindow->isVisible());

        // The minimise button (no tray on this screen: the taskbar) hides both.
        m.MinBtn->mouseDown(Qt::LeftButton);
        m.MinBtn->mouseUp(Qt::LeftButton);
        QVERIFY(m.windowState() & Qt::WindowMinimized);
        QVERIFY(!m.LyricsWindow->isVisible());
        // Back from the taskbar: the lyrics window comes back.
        m.showNormal();
        QVERIFY(m.LyricsWindow->isVisible());

        // Back from the tray, likewise.
        m.hide();
        m.LyricsWindow->hide();
        emit m.tray->leftPressed();
        QVERIFY(m.isVisible());
        QVERIFY(m.LyricsWindow->isVisible());

        // Hidden through the label, it stays hidden whatever the main window does.
        m.lblLyrics->click();
        m.MinBtn->mouseDown(Qt::LeftButton);
        m.MinBtn->mouseUp(Qt::LeftButton);
        m.showNormal();
        emit m.tray->leftPressed();
        QVERIFY(!m.LyricsWindow->isVisible());
    }

    void dragsFromTitleAndLines()
    {
        frmMain& m = Main();
        m.lblLyrics->click();
        frmLyrics* w = m.LyricsWindow;
        QVERIFY(QTest::qWaitForWindowExposed(w));
        for (QWidget* source : {static_cast<QWidget*>(w->Label1), static_cast<QWidget*>(w->lblLyrics[3]),
                                static_cast<QWidget*>(w)}) {
            w->move(100, 100);
            const QPoint at = source->mapTo(w, QPoint(5, 5));
            // A right-button press does not move the window.
            QTest::mousePress(w->windowHandle(), Qt::RightButton, {}, at);
            QTest::mouseMove(w->windowHandle(), at + QPoint(30, 20));
            QTest::mouseRelease(w->windowHandle(), Qt::RightButton, {}, at + QPoint(30, 20));
            QCOMPARE(w->pos(), QPoint(100, 100));
            QTest::mousePress(w->windowHandle(), Qt::LeftButton, {}, at);
            QTest::mouseMove(w->windowHandle(), at + QPoint(30, 20));
            QCOMPARE(w->pos(), QPoint(130, 120));
            // Released where the mouse now is: the same place in the moved window.
            QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {}, at);
            QCOMPARE(w->pos(), QPoint(130, 120));
        }
    }

    // ---- The video window -----------------------------------------------------------------------

    void videoWindowSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QSize>("frameExtra");
        QTest::addColumn<QSize>("client");
        const QSize none(0, 0), frame(8, 30);
        QTest::newRow("320 x 240") << 320 << 240 << none << QSize(330, 244);
        QTest::newRow("320 x 240 in a frame") << 320 << 240 << frame << QSize(322, 244);
        QTest::newRow("zero") << 0 << 0 << none << QSize(160, 120);
        QTest::newRow("negative") << -5000 << -1 << frame << QSize(160, 120);
        QTest::newRow("absurd") << 2147483647 << 2147483647 << frame << QSize(1016, 738);
        QTest::newRow("wider than the screen") << 4000 << 100 << none << QSize(1024, 120);
    }
    void videoWindowSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QSize, frameExtra);
        QFETCH(QSize, client);
        AviInfo info;
        info.frameWidth = width;
        info.frameHeight = height;
        QCOMPARE(frmAVI::ClientSize(info, QSize(1024, 768), frameExtra), client);
    }

    void videoWindowSide_data()
    {
        QTest::addColumn<int>("mainLeft");
        QTest::addColumn<int>("left");
        // 1024 pixels are 15360 twips; a quarter is 3840 twips, 256 pixels.
        QTest::newRow("main window at the left edge") << 0 << 1024 - 330;
        QTest::newRow("at the quarter") << 256 << 1024 - 330;
        QTest::newRow("past the quarter") << 257 << 0;
    }
    void videoWindowSide()
    {
        QFETCH(int, mainLeft);
        QFETCH(int, left);
        QCOMPARE(frmAVI::LeftFor(mainLeft, 1024, 330), left);
    }

    void videoWindowLoad()
    {
        QWidget mainWindow;
        mainWindow.move(600, 300);
        Program().AviInfo.fileName = QStringLiteral("clip one.avi");
        Program().AviInfo.frameWidth = 320;
        Program().AviInfo.frameHeight = 240;
        const std::intptr_t handle = frmAVI::PictureHandle(&mainWindow);
        frmAVI* w = frmAVI::Window();
        QVERIFY(w);
        QCOMPARE(frmAVI::PictureHandle(&mainWindow), handle); // one window while it exists
        QCOMPARE(w->windowTitle(), QStringLiteral("clip one.avi"));
        QCOMPARE(w->size(), QSize(330, 244));
        QCOMPARE(w->pos(), QPoint(0, 0));
        QCOMPARE(w->picAVI->geometry(), w->rect());
        QVERIFY(!(w->windowFlags() & Qt::FramelessWindowHint));
        QCOMPARE(sinkCalls_.size(), 1);
        QCOMPARE(sinkCalls_[0].what, QStringLiteral("register"));
        QCOMPARE(sinkCalls_[0].handle, handle);

        // Once framed, the frame's outer width is the video's plus 10 pixels; the inner height is
        // still the video's plus 4, and the window stays at the top left.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_COMPARE(w->frameGeometry().width(), 330);
        QVERIFY(w->width() < 330);
        QCOMPARE(w->height(), 244);
        QCOMPARE(w->frameGeometry().topLeft(), QPoint(0, 0));

        // The picture box fills the window at every size, and the service hears of it.
        w->resize(500, 400);
        QCOMPARE(w->picAVI->geometry(), QRect(0, 0, 500, 400));
        QCOMPARE(sinkCalls_.last().what, QStringLiteral("size"));
        QCOMPARE(QSize(sinkCalls_.last().width, sinkCalls_.last().height), QSize(500, 400));
    }

    void videoWindowRefusesToClose()
    {
        Program().AviInfo.frameWidth = 64;
        Program().AviInfo.frameHeight = 48;
        const std::intptr_t handle = frmAVI::PictureHandle(nullptr);
        QPointer<frmAVI> w = frmAVI::Window();
        Program().AviShown = 1;
        w->show();
        QVERIFY(!w->close());
        QVERIFY(w->isVisible());
        frmAVI::Unload();
        QVERIFY(w->isVisible());
        QCOMPARE(frmAVI::Window(), w.data());

        // Loading another file: AviShown is 0 first, then the window closes and goes.
        Program().AviShown = 0;
        frmAVI::Unload();
        QVERIFY(!frmAVI::Window());
        QTRY_VERIFY(w.isNull());
        QCOMPARE(sinkCalls_.last().what, QStringLiteral("unregister"));
        QCOMPARE(sinkCalls_.last().handle, handle);
        // The next AVI file gets a window of its own.
        QVERIFY(frmAVI::PictureHandle(nullptr) != handle);
    }

    void videoFramesFromAWorkerThread()
    {
        Program().AviInfo.frameWidth = 200;
        Program().AviInfo.frameHeight = 100;
        frmAVI::PictureHandle(nullptr);
        frmAVI* w = frmAVI::Window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QTRY_COMPARE(w->frameGeometry().width(), 210); // fitted to its frame once shown
        w->resize(200, 200);
        QVERIFY(sink_);
        // 40 x 20 frames, red, green, then blue, delivered off the GUI thread as the service does,
        // faster than the GUI thread takes them: the latest one is shown.
        std::thread worker([&] {
            for (std::uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu}) {
                std::vector<std::uint32_t> pixels(40 * 20, colour);
                sink_(sinkContext_, reinterpret_cast<const std::uint8_t*>(pixels.data()), 40, 20, 40 * 4, 0);
            }
        });
        worker.join();
        QVERIFY(w->picAVI->frame().isNull()); // nothing is shown from the worker thread
        QTRY_VERIFY(!w->picAVI->frame().isNull());
        QCOMPARE(w->picAVI->frame().pixelColor(20, 10), QColor(Qt::blue));
        // Scaled to the width, keeping 2:1, centred top to bottom.
        QCOMPARE(w->picAVI->frameRect(), QRect(0, 50, 200, 100));
        const QImage shot = w->picAVI->grab().toImage();
        QCOMPARE(shot.pixelColor(100, 100), QColor(Qt::blue));
        QCOMPARE(shot.pixelColor(100, 10), QColor(0x00, 0x00, 0x40));
    }
};

QTEST_MAIN(CompanionsTest)
#include "companions_test.moc"
