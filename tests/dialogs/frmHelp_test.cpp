// The help window (its text, the missing file, typing, placement) and the version window.
#include "dialogs/frmHelp.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/shell.h"

#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

using namespace vspl;

namespace {
int ScreenTwipsW()
{
    // The screen width is converted to twips, the unit the placement rule below works in.
    return static_cast<int>(PxToTwipsX(QGuiApplication::primaryScreen()->geometry().width()));
}
// QVERIFY inside this helper returns only from the helper: a failed open marks the test failed,
// but the caller goes on.
void Write(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class frmHelpTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    // Clears the handler after each test, so no handler that captures this fixture outlives the
    // test.
    void cleanup() { shell::SetMessageHandler(nullptr); }
    void helpText_data();
    void helpText();
    void missingFileIsReportedEachTimeAndTheWindowOpensEmpty();
    void placementAwayFromTheMainWindow_data();
    void placementAwayFromTheMainWindow();
    void typingChangesNothingEscapeCloses();
    void installedHelpFileIsTheProductsHelp();
    void versionWindow();

private:
    QTemporaryDir dir_;
    QStringList messages_;
};

void frmHelpTest::init()
{
    messages_.clear();
    // Catches each message instead of showing a box, recording it as "title|text"; any icon other
    // than Error fails the test.
    shell::SetMessageHandler([this](shell::MessageIcon icon, const QString& title, const QString& text) {
        QCOMPARE(icon, shell::MessageIcon::Error);
        messages_ << title + "|" + text;
    });
    // Removes help.txt before each test, so a test that writes none sees a missing file.
    QFile::remove(dir_.filePath("help.txt"));
}

void frmHelpTest::helpText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("three lines, CR LF") << QByteArray("one\r\ntwo\r\nthree\r\n") << "one\ntwo\nthree\n";
    // A last line without a break still gets one, so the text always ends in "\n" unless the file
    // is empty.
    QTest::newRow("last line without its break") << QByteArray("one\r\ntwo\r\nthree") << "one\ntwo\nthree\n";
    QTest::newRow("LF lines and an empty one") << QByteArray("a\n\nb\n") << "a\n\nb\n";
    QTest::newRow("empty file") << QByteArray() << "";
    QTest::newRow("UTF-8 Japanese") << QByteArray("最小化\r\n") << "最小化\n";
    // A file past the limit is read for its first part, never cut inside a character.
    const qsizetype limit = frmHelp::kHelpReadLimit;
    // Each "abc\n" is 4 bytes, so limit/2 copies make 2*limit bytes; reading only limit bytes
    // keeps limit/4 copies, e.g. a limit of 8 gives 16 bytes in the file and 2 copies read.
    QTest::newRow("twice the limit") << QByteArray("abc\n").repeated(limit / 2) << QString("abc\n").repeated(limit / 4);
    // The first multi-byte character starts at byte limit-1 and runs past the limit, so it and
    // everything after it are dropped, and the line break is added to what is left.
    QTest::newRow("a character across the limit")
        << QByteArray(limit - 1, 'a') + QByteArray("最小化\r\n") << QString(limit - 1, 'a') + "\n";
}

void frmHelpTest::helpText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    Write(dir_.filePath("help.txt"), bytes);
    frmHelp w;
    w.Load(0, dir_.path() + "/");
    QCOMPARE(w.txtHelp->toPlainText(), text);
    // A readable file raises no message.
    QVERIFY(messages_.isEmpty());
}

void frmHelpTest::missingFileIsReportedEachTimeAndTheWindowOpensEmpty()
{
    // Two windows in a row: each Load reports the missing file again, so the count rises to i.
    for (int i = 1; i <= 2; ++i) {
        frmHelp w;
        // Passing the folder without a trailing "/" still finds, or here still misses, help.txt
        // inside it.
        w.Load(0, dir_.path()); // the folder without its trailing "/" works too
        QCOMPARE(messages_.size(), i);
        QCOMPARE(messages_.back(), QString("Vesprine MediaPlayer|Help.txtが見つかりません。"));
        QCOMPARE(w.txtHelp->toPlainText(), QString());
    }
}

void frmHelpTest::placementAwayFromTheMainWindow_data()
{
    QTest::addColumn<int>("mainLeft");
    QTest::addColumn<bool>("atLeftEdge");
    // A quarter of the screen width in twips is the threshold: only a main window left of strictly
    // more than it puts help at x 0; otherwise help goes 6540 twips in from the right edge.
    const int quarter = ScreenTwipsW() / 4;
    QTest::newRow("main at the left edge") << 0 << false;
    QTest::newRow("main exactly at a quarter") << quarter << false;
    QTest::newRow("main just right of a quarter") << quarter + 1 << true;
    QTest::newRow("main at the right") << ScreenTwipsW() - 500 << true;
}

void frmHelpTest::placementAwayFromTheMainWindow()
{
    QFETCH(int, mainLeft);
    QFETCH(bool, atLeftEdge);
    Write(dir_.filePath("help.txt"), "x\n");
    frmHelp w;
    w.Load(mainLeft, dir_.path() + "/");
    // The help window's top is at 0 in every row.
    QCOMPARE(w.pos().y(), 0);
    QCOMPARE(w.pos().x(), atLeftEdge ? 0 : TwipsToPxX(ScreenTwipsW() - 6540));
}

void frmHelpTest::typingChangesNothingEscapeCloses()
{
    Write(dir_.filePath("help.txt"), "line one\r\nline two\r\n");
    frmHelp w;
    w.Load(0, dir_.path() + "/");
    w.show();
    w.txtHelp->setFocus();
    // The cursor starts at the end, so any typing that got through would change the text.
    w.txtHelp->moveCursor(QTextCursor::End);
    QTest::keyClicks(w.txtHelp, "typed");
    QTest::keyClick(w.txtHelp, Qt::Key_Backspace);
    QTest::keyClick(w.txtHelp, Qt::Key_Return);
    // Ctrl+Home moves the cursor to the start so that Delete would remove the first character if
    // editing were allowed.
    QTest::keyClick(w.txtHelp, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(w.txtHelp, Qt::Key_Delete);
    QCOMPARE(w.txtHelp->toPlainText(), QString("line one\nline two\n"));
    // Selecting still works.
    QTest::keyClick(w.txtHelp, Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(w.txtHelp->textCursor().selectedText(), QString("line one"));
    QVERIFY(!w.isUnloaded());
    // Escape behaves as for the other windows: a held key presses Label3, and the release closes
    // the window.
    QTest::keyPress(w.txtHelp, Qt::Key_Escape);
    QTest::keyPress(w.txtHelp, Qt::Key_Escape);
    QVERIFY(w.Label3->isPressed());
    QVERIFY(!w.isUnloaded());
    QTest::keyRelease(w.txtHelp, Qt::Key_Escape);
    QVERIFY(w.isUnloaded());
    QVERIFY(!w.isVisible());
}

void frmHelpTest::installedHelpFileIsTheProductsHelp()
{
#ifdef VSPL_RUNTIME_DIR
    // The build puts help.txt beside the executable.
    frmHelp w;
    // The runtime folder is given as the build defines it, which may carry no trailing "/".
    w.Load(0, QStringLiteral(VSPL_RUNTIME_DIR));
    QVERIFY(messages_.isEmpty());
    const QString text = w.txtHelp->toPlainText();
    QVERIFY(text.startsWith("Vesprine MediaPlayer ver1.25A"));
    QVERIFY(text.contains("FOLDER SELECT"));
    QVERIFY(text.contains("最小化時にタスクトレイに格納"));
    QVERIFY(text.endsWith('\n'));
#else
    QSKIP("built without the runtime folder");
#endif
}

void frmHelpTest::versionWindow()
{
    // The version window is closed once by a click on Label3 and once by a held Escape.
    for (const bool byEscape : {false, true}) {
        frmVer w;
        w.Load();
        w.show();
        QCOMPARE(w.Label1->text(), QString("Vesprine MediaPlayer ver1.25A"));
        QVERIFY(w.Label2->text().startsWith("Copyright"));
        QVERIFY(w.Label1->y() < w.Label2->y());
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const int sw = static_cast<int>(PxToTwipsX(screen.width()));
        const int sh = static_cast<int>(PxToTwipsY(screen.height()));
        // The window is centred in twips: half the screen minus half of 3840 wide and 1545 high,
        // with integer division, then converted to pixels.
        QCOMPARE(w.pos(), QPoint(TwipsToPxX(sw / 2 - 3840 / 2), TwipsToPxY(sh / 2 - 1545 / 2)));
        if (byEscape) {
            QTest::keyPress(&w, Qt::Key_Escape);
            QTest::keyPress(&w, Qt::Key_Escape);
            QVERIFY(w.Label3->isPressed());
            QTest::keyRelease(&w, Qt::Key_Escape);
        } else {
            QTest::mouseClick(w.Label3, Qt::LeftButton);
        }
        QVERIFY(w.isUnloaded());
        // After it closes, Label3 no longer looks pressed.
        QVERIFY(!w.Label3->isPressed());
    }
}

QTEST_MAIN(frmHelpTest)
#include "frmHelp_test.moc"
