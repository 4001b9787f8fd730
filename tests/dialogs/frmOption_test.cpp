// The global options window: the tray switch flips on every release after a press on it, with
// any button and wherever the release happens; OK and Escape close the window.
#include "dialogs/frmOption.h"
#include "state/ProgramState.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

#include <QTest>
#include <QTimer>

using namespace vspl;

class frmOptionTest : public QObject {
    Q_OBJECT
private slots:
    // Each test starts with the switch off.
    void init() { Program().InTaskTray = 0; }
    void loadColoursTheSwitch_data();
    void loadColoursTheSwitch();
    void anyButtonFlipsTheSwitch();
    void pressMoveOffAndReleaseStillFlips();
    void escapeHeldPressesOkOnce();
    void showReturnsAfterOkAndKeepsTheValue();
    void backgroundDragsTheWindow();
};

void frmOptionTest::loadColoursTheSwitch_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<uint>("colour");
    QTest::addColumn<int>("afterFlip");
    // Only 1 counts as on and is shown in kChosenColour; a release turns 0 into 1 and any other
    // value into 0.
    QTest::newRow("off") << 0 << uint(kNotChosenColour) << 1;
    QTest::newRow("on") << 1 << uint(kChosenColour) << 0;
    // Only possible by editing the settings file: shown grey, the first release sets 0.
    QTest::newRow("other") << 5 << uint(kNotChosenColour) << 0;
}

void frmOptionTest::loadColoursTheSwitch()
{
    QFETCH(int, stored);
    QFETCH(uint, colour);
    QFETCH(int, afterFlip);
    // The field is 16 bits wide, so the table value is narrowed to fit.
    Program().InTaskTray = static_cast<std::int16_t>(stored);
    frmOption w;
    w.Load();
    QCOMPARE(w.lblInTaskTray->foreColour(), colour);
    QCOMPARE(w.lblInTaskTray->text(), QString(" 最小化時にタスクトレイに格納 "));
    QTest::mouseClick(w.lblInTaskTray, Qt::LeftButton);
    QCOMPARE(int(Program().InTaskTray), afterFlip);
}

void frmOptionTest::anyButtonFlipsTheSwitch()
{
    frmOption w;
    w.Load();
    w.show();
    LabelButton* sw = w.lblInTaskTray;
    const QRect home = sw->geometry();
    int expected = 0;
    // Four press and release pairs with left, right, middle and left again; each release flips the
    // value, so it ends at 0.
    for (const Qt::MouseButton b : {Qt::LeftButton, Qt::RightButton, Qt::MiddleButton, Qt::LeftButton}) {
        QTest::mousePress(sw, b);
        QVERIFY(sw->geometry() != home);   // moves while pressed
        QCOMPARE(int(Program().InTaskTray), expected); // flips on the release, not the press
        QTest::mouseRelease(sw, b);
        // Flips 0 and 1 in step with the window.
        expected = 1 - expected;
        QCOMPARE(int(Program().InTaskTray), expected);
        QCOMPARE(sw->foreColour(), expected ? kChosenColour : kNotChosenColour);
        QCOMPARE(sw->geometry(), home);
    }
}

void frmOptionTest::pressMoveOffAndReleaseStillFlips()
{
    frmOption w;
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWindow* win = w.windowHandle();
    LabelButton* sw = w.lblInTaskTray;
    // Both points are in window coordinates because the events go to the window handle.
    const QPoint on = sw->mapTo(&w, sw->rect().center());
    // The release point lies over OK, Label1.
    const QPoint off = w.Label1->mapTo(&w, w.Label1->rect().center());
    QTest::mousePress(win, Qt::LeftButton, {}, on);
    QTest::mouseMove(win, off);
    QTest::mouseRelease(win, Qt::LeftButton, {}, off);
    // The press began on the switch, so the release over OK flips it from 0 to 1.
    QCOMPARE(int(Program().InTaskTray), 1);
    QCOMPARE(sw->foreColour(), kChosenColour);
    QVERIFY(!w.isUnloaded()); // the release over OK is not a click of OK
}

void frmOptionTest::escapeHeldPressesOkOnce()
{
    frmOption w;
    w.Load();
    w.show();
    const QRect home = w.Label1->geometry();
    // The first press moves OK and colours it as pressed; the second stands for key repeat and
    // moves nothing more.
    QTest::keyPress(&w, Qt::Key_Escape);
    const QRect pressed = w.Label1->geometry();
    QVERIFY(pressed != home);
    QCOMPARE(w.Label1->foreColour(), kPressedColour);
    QTest::keyPress(&w, Qt::Key_Escape);
    QCOMPARE(w.Label1->geometry(), pressed);
    QVERIFY(!w.isUnloaded());
    QTest::keyClick(&w, Qt::Key_Return); // other keys do nothing
    QVERIFY(!w.isUnloaded());
    QTest::keyRelease(&w, Qt::Key_Escape);
    QVERIFY(w.isUnloaded());
    // The release closes the window and returns OK to its place and caption colour.
    QCOMPARE(w.Label1->geometry(), home);
    QCOMPARE(w.Label1->foreColour(), kCaptionColour);
}

void frmOptionTest::showReturnsAfterOkAndKeepsTheValue()
{
    frmOption w;
    // Runs inside Show's event loop: a right click turns the switch on, then a left click on OK
    // closes the window and lets Show return.
    QTimer::singleShot(0, &w, [&] {
        QTest::mouseClick(w.lblInTaskTray, Qt::RightButton);
        QTest::mouseClick(w.Label1, Qt::LeftButton);
    });
    w.Show();
    QVERIFY(!w.isVisible());
    // OK keeps the value set while the window was open.
    QCOMPARE(int(Program().InTaskTray), 1);
}

void frmOptionTest::backgroundDragsTheWindow()
{
    frmOption w;
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QWindow* win = w.windowHandle();
    const QPoint start = w.pos();
    const QPoint bg(3, w.height() - 4); // below OK, outside the frame
    // A right-button press does not move the window.
    QTest::mousePress(win, Qt::RightButton, {}, bg);
    QTest::mouseMove(win, bg + QPoint(25, 10));
    QTest::mouseRelease(win, Qt::RightButton, {}, bg + QPoint(25, 10));
    QCOMPARE(w.pos(), start);
    // Nor does a press inside the frame.
    const QPoint inFrame = w.Frame1->mapTo(&w, QPoint(3, w.Frame1->height() - 3));
    QTest::mousePress(win, Qt::LeftButton, {}, inFrame);
    QTest::mouseMove(win, inFrame + QPoint(25, 10));
    QTest::mouseRelease(win, Qt::LeftButton, {}, inFrame + QPoint(25, 10));
    QCOMPARE(w.pos(), start);
    QTest::mousePress(win, Qt::LeftButton, {}, bg);
    QTest::mouseMove(win, bg + QPoint(25, 10));
    // The window has moved with the mouse, so bg now names the same screen point the move ended
    // on.
    QTest::mouseRelease(win, Qt::LeftButton, {}, bg); // the same screen point
    QCOMPARE(w.pos(), start + QPoint(25, 10));
}

QTEST_MAIN(frmOptionTest)
#include "frmOption_test.moc"
