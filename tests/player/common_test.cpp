// The shared helpers and the shared window behaviour: time label, progress width, paths, answer
// buffers, the pressed look of label buttons and the Escape pattern.
#include "skin/LabelButton.h"
#include "skin/SkinnedWindow.h"
#include "skin/vsmCommon.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vspl;

// Each private slot is a Qt Test case; a slot ending in _data only adds rows, and the slot of the
// same name without the suffix runs once per row, reading its columns with QFETCH.
class CommonTest : public QObject {
    Q_OBJECT
private slots:
    void timeText_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("text");
        // Total and position are whole seconds, total first, each written as minutes : seconds
        // with no padding: 205 s is 3 : 25 and 65 s is 1 : 5.
        QTest::newRow("205 at 65") << 205 << 65 << "3 : 25 / 1 : 5";
        QTest::newRow("205 at 0") << 205 << 0 << "3 : 25 / 0 : 0";
        QTest::newRow("zero") << 0 << 0 << "0 : 0 / 0 : 0";
        // Minutes never roll over into hours: 3725 s is 62 min 5 s and 3600 s is 60 : 0.
        QTest::newRow("hours") << 3725 << 3600 << "62 : 5 / 60 : 0";
    }
    void timeText()
    {
        QFETCH(int, total);
        QFETCH(int, position);
        QFETCH(QString, text);
        QCOMPARE(TimeText(total, position), text);
    }

    void progressWidth_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<double>("width");
        QTest::addColumn<float>("expected");
        QTest::newRow("start") << 0.0 << 5475.0 << 0.0f;
        QTest::newRow("end") << 1.0 << 5475.0 << 5475.0f;
        // The ratio 65/205 is about 0.317; the expected width uses it rounded to two decimals,
        // 0.32, times the full width.
        QTest::newRow("hundredths") << 65.0 / 205.0 << 5475.0 << float(0.32 * 5475.0);
        // Rounded as decimal text, halves away from zero: 0.285 is 0.28499999... in binary.
        QTest::newRow("decimal half") << 0.285 << 100.0 << 29.0f;
        QTest::newRow("tiny half") << 0.005 << 100.0 << 1.0f;
        QTest::newRow("below half") << 0.0049 << 100.0 << 0.0f;
        // A ratio past 1 is not clamped: 1.234 rounds to 1.23, so the width comes out at 1230 of
        // 1000.
        QTest::newRow("past the end") << 1.234 << 1000.0 << 1230.0f;
        // A NaN ratio must yield a width of zero rather than NaN.
        QTest::newRow("not a number") << std::nan("") << 1000.0 << 0.0f;
    }
    void progressWidth()
    {
        QFETCH(double, ratio);
        QFETCH(double, width);
        QFETCH(float, expected);
        QCOMPARE(ProgressWidth(ratio, width), expected);
    }

    // The progress tick sleeps until what it shows can next change, never below its 100 ms pace
    // and never past the next whole second.
    void progressTick_data()
    {
        QTest::addColumn<qint64>("position");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<qint64>("lyrics");
        QTest::addColumn<int>("sleep");
        // Each sleep here is the distance to the next thing that changes plus 15 ms: from 5300 the
        // next whole second is 6000, 700 ms away, so 715.
        QTest::newRow("mid-second") << qint64(5300) << qint64(60000) << qint64(-1) << 715;
        QTest::newRow("on a second") << qint64(5000) << qint64(60000) << qint64(-1) << 1015;
        QTest::newRow("lyric line first") << qint64(5300) << qint64(60000) << qint64(5600) << 315;
        QTest::newRow("lyric line within the pace") << qint64(5300) << qint64(60000) << qint64(5320) << 100;
        // A lyric time already behind the position is ignored and the next second rules.
        QTest::newRow("lyric line already shown") << qint64(5300) << qint64(60000) << qint64(5000) << 715;
        // kEveryTick asks for the plain 100 ms pace whatever else is near.
        QTest::newRow("lyric lines not known") << qint64(5300) << qint64(60000) << qint64(kEveryTick) << 100;
        // The track ends at 59800, before the second at 60000, so the end rules: 300 + 15 = 315.
        QTest::newRow("end before the second") << qint64(59500) << qint64(59800) << qint64(-1) << 315;
        QTest::newRow("at the end") << qint64(59800) << qint64(59800) << qint64(-1) << 100;
        QTest::newRow("past the end") << qint64(61000) << qint64(59800) << qint64(-1) << 100;
        // A length of zero adds no end to wait for; from 100 the next second is 900 away, so 915.
        QTest::newRow("length unknown") << qint64(100) << qint64(0) << qint64(-1) << 915;
        // A negative position is expected to count as zero: 1000 to the next second, so 1015.
        QTest::newRow("before the start") << qint64(-50) << qint64(60000) << qint64(-1) << 1015;
    }
    void progressTick()
    {
        QFETCH(qint64, position);
        QFETCH(qint64, length);
        QFETCH(qint64, lyrics);
        QFETCH(int, sleep);
        QCOMPARE(NextProgressTickMs(position, length, lyrics), sleep);
    }

    void paths()
    {
        QCOMPARE(FileNameOf("/music/a b/song.mp3"), QString("song.mp3"));
        QCOMPARE(FileNameOf("song.mp3"), QString("song.mp3"));
        // A path ending in a slash has an empty file name.
        QCOMPARE(FileNameOf("/music/"), QString());
    }

    // Names that are not UTF-8 keep their bytes through text, URLs and the file system, and read
    // through the code page; a title from such a path too.
    void fileNameBytes()
    {
        // The locale is forced to UTF-8 so that the lone 0xE7 and 0xE9 bytes below are not valid
        // text in it.
        qputenv("LC_ALL", "en_US.UTF-8");
        QTemporaryDir dir;
        const QByteArray folderBytes = QFile::encodeName(dir.path()) + "/Chanson fran\xe7" "aise";
        const QByteArray fileBytes = folderBytes + "/Caf\xe9 #1.mp3";
        // The folder and file are made with POSIX calls on the exact bytes, so no string
        // conversion decides the names on disk.
        QVERIFY(::mkdir(folderBytes.constData(), 0700) == 0);
        const int fd = ::open(fileBytes.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);

        const QString folder = FileNameFromBytes(folderBytes);
        const QString file = FileNameFromBytes(fileBytes);
        // Bytes to QString and back must give the same bytes.
        QCOMPARE(FileNameBytes(file), fileBytes);
        QCOMPARE(KindOf(file), PathKind::File);
        QCOMPARE(KindOf(folder), PathKind::Folder);
        // In UTF-8 the é of this literal becomes two bytes, which is not the one byte on disk.
        QCOMPARE(KindOf(folder + "/Caf\u00e9 #1.mp3"), PathKind::Missing); // the UTF-8 name is another
        QCOMPARE(KindOf(QString()), PathKind::Missing);
        // Read through the code page, the byte 0xE9 shows as é.
        QCOMPARE(DisplayName(FileNameOf(file)), QString("Caf\u00e9 #1.mp3"));
        QCOMPARE(TitleFromPath(file), QString("Caf\u00e9 #1.mp3"));
        QCOMPARE(DisplayName(QString("Caf\u00e9.mp3")), QString("Caf\u00e9.mp3"));

        const QString url = FileUrl(file);
        // The URL escapes the raw bytes one by one: 0xE7 as %E7, the space as %20 and # as %23.
        QVERIFY2(url.endsWith("/Chanson%20fran%E7aise/Caf%E9%20%231.mp3"), qPrintable(url));
        QVERIFY(url.startsWith("file:///"));
        QCOMPARE(PathOfFileUrl(QUrl(url)), file);
        // Escapes that are UTF-8 read as UTF-8; a scheme other than file gives an empty path.
        QCOMPARE(PathOfFileUrl(QUrl("file:///tmp/Caf%C3%A9.mp3")), QString("/tmp/Caf\u00e9.mp3"));
        QCOMPARE(PathOfFileUrl(QUrl("https://example.org/a.mp3")), QString());
        // Unset so that later cases do not run under the forced locale.
        qunsetenv("LC_ALL");
    }

    void trimAtNul()
    {
        QCOMPARE(TrimAtNul(QString("abc") + QChar(0) + "def"), QString("abc"));
        QCOMPARE(TrimAtNul(QString("abc")), QString("abc"));
        // With no NUL, the length alone bounds the read.
        const char field[4] = {'a', 'b', 'c', 'd'}; // full field, no NUL: read whole
        QCOMPARE(TrimAtNul(field, 4), QString("abcd"));
        // The read stops at the first NUL, so the y after it is dropped.
        const char buffer[5] = {'x', 0, 'y', 0, 0};
        QCOMPARE(TrimAtNul(buffer, 5), QString("x"));
    }

    void colours()
    {
        // Colour reads its argument as 0x00BBGGRR: the lowest byte is red, the third blue.
        QCOMPARE(Colour(0x0080FF80), QColor(0x80, 0xFF, 0x80));
        QCOMPARE(Colour(0x00400000), QColor(0, 0, 0x40));
        QCOMPARE(Colour(0x0080C0FF), QColor(0xFF, 0xC0, 0x80));
    }

    // Press, then release outside: colour and place come back, no click.
    void pressedLookAndReleaseOutside()
    {
        QWidget window;
        window.resize(400, 200);
        LabelButton label(&window, "PLAY");
        label.setDesignGeometry(1080, 960, 915, 255);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint home = label.pos();
        QSignalSpy clicks(&label, &LabelButton::clicked);

        // A left press inside turns the caption to the pressed colour and shifts the label down
        // and right by NudgePx(10).
        QTest::mousePress(&label, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(label.foreColour(), kPressedColour);
        QCOMPARE(label.pos(), home + QPoint(NudgePx(10), NudgePx(10)));
        // Releasing outside the label undoes both and must emit no click.
        QTest::mouseRelease(&label, Qt::LeftButton, {}, QPoint(-50, -50));
        QCOMPARE(label.foreColour(), kCaptionColour);
        QCOMPARE(label.pos(), home);
        QCOMPARE(clicks.count(), 0);

        // Inside: one click. A right button presses and releases but never clicks.
        QTest::mouseClick(&label, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.count(), 1);
        // The right button still moves the label on press and back on release, shown by pos being
        // home afterwards.
        QTest::mouseClick(&label, Qt::RightButton, {}, QPoint(5, 5));
        QCOMPARE(clicks.count(), 1);
        QCOMPARE(label.pos(), home);
    }

    // A state label (ONE REPEAT) only moves; its state colour stays.
    void stateLabelOnlyMoves()
    {
        QWidget window;
        // MoveOnly keeps the colour set by the caller while pressed; only the place changes.
        LabelButton label(&window, "ONE REPEAT", LabelButton::Look::MoveOnly);
        label.setDesignGeometry(3180, 960, 1155, 255);
        label.setForeColour(0x00C0C0FF);
        const QPoint home = label.pos();
        // mouseDown and mouseUp are called directly, so no window needs to be shown.
        label.mouseDown(Qt::LeftButton);
        QCOMPARE(label.foreColour(), 0x00C0C0FFu);
        QVERIFY(label.pos() != home);
        label.mouseUp(Qt::LeftButton);
        QCOMPARE(label.pos(), home);
    }

    // Holding Escape presses OK once although the key repeats; the release clicks it.
    void escapeHeldPressesOnce()
    {
        SkinnedWindow dialog(SkinnedWindow::Kind::Tool, 3840, 1545);
        auto* ok = new LabelButton(&dialog, "O  K");
        ok->setDesignGeometry(1500, 1100, 800, 255);
        // Escape on the dialog is bound to ok, which shows the pressed look on press and clicks on
        // release.
        dialog.addEscape(&dialog, ok);
        QSignalSpy pressed(ok, &LabelButton::pressed);
        QSignalSpy clicked(ok, &LabelButton::clicked);

        // Events go straight to the dialog, so no focus or shown window is needed.
        const auto send = [&](QEvent::Type type, bool repeat, int key = Qt::Key_Escape) {
            QKeyEvent e(type, key, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(&dialog, &e);
        };
        send(QEvent::KeyPress, false);
        QVERIFY(dialog.keyHeld());
        QCOMPARE(ok->foreColour(), kPressedColour);
        for (int i = 0; i < 5; ++i) { // the auto-repeat of a held key
            // A held key arrives as release and press pairs marked autoRepeat; these must neither
            // press again nor click.
            send(QEvent::KeyRelease, true);
            send(QEvent::KeyPress, true);
        }
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(clicked.count(), 0);
        // Only the release without autoRepeat completes the click and ends the held state.
        send(QEvent::KeyRelease, false);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!dialog.keyHeld());
        QCOMPARE(ok->foreColour(), kCaptionColour);

        // Other keys do nothing.
        send(QEvent::KeyPress, false, Qt::Key_Return);
        send(QEvent::KeyRelease, false, Qt::Key_Return);
        QCOMPARE(pressed.count(), 1);
        QCOMPARE(clicked.count(), 1);
    }

    // Without a window manager to move it, the window follows the mouse itself, from its
    // background.
    void dragWithoutWindowManager()
    {
        SkinnedWindow w(SkinnedWindow::Kind::Tool, 3000, 1500);
        w.move(100, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        {
            QWidget* from = &w;
            const QPoint start = w.pos();
            QTest::mousePress(from, Qt::LeftButton, {}, QPoint(30, 15));
            // The mouse moves by (40, 30) from the press point with the left button held; the
            // window must move by that same amount.
            QMouseEvent move(QEvent::MouseMove, QPointF(70, 45), from->mapToGlobal(QPointF(70, 45)),
                             Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(from, &move);
            QCOMPARE(w.pos(), start + QPoint(40, 30));
            QTest::mouseRelease(from, Qt::LeftButton, {}, QPoint(70, 45));
        }
        // A right-button press does not move the window.
        const QPoint start = w.pos();
        QTest::mousePress(&w, Qt::RightButton, {}, QPoint(30, 15));
        // Buttons holds the right button only, so this move must not drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(90, 90), w.mapToGlobal(QPointF(90, 90)),
                         Qt::NoButton, Qt::RightButton, Qt::NoModifier);
        QApplication::sendEvent(&w, &move);
        QTest::mouseRelease(&w, Qt::RightButton, {}, QPoint(90, 90));
        QCOMPARE(w.pos(), start);
    }

    void bordersFromFirstActivation()
    {
        SkinnedWindow w(SkinnedWindow::Kind::Tool, 3000, 1500);
        // The size is the design size converted with TwipsToPxX and TwipsToPxY.
        QCOMPARE(w.size(), QSize(TwipsToPxX(3000), TwipsToPxY(1500)));
        // Borders are not drawn until the window is first activated.
        QVERIFY(!w.bordersDrawn());
        w.show();
        w.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QVERIFY(w.bordersDrawn());
        const QImage shot = w.grab().toImage();
        // The outermost pixels are the border colour on the left, right and bottom edges; one
        // pixel further in is the background.
        QCOMPARE(shot.pixelColor(0, 10), Colour(kBorderColour));
        QCOMPARE(shot.pixelColor(w.width() - 1, 10), Colour(kBorderColour));
        QCOMPARE(shot.pixelColor(10, w.height() - 1), Colour(kBorderColour));
        QCOMPARE(shot.pixelColor(10, 10), Colour(kBackColour));
    }
};

// QTEST_MAIN makes the application and runs every slot; the moc include is needed because the
// Q_OBJECT class lives in this file.
QTEST_MAIN(CommonTest)
#include "common_test.moc"
