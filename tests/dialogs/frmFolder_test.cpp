// The folder selection window: OK hands back the open folder with one trailing "/", CANCEL hands
// back nothing, the quick jumps, the user folders, the keys and the drive fallback.
#include "dialogs/frmFolder.h"
#include "state/ProgramState.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/DirListBox.h"
#include "vspl/DriveListBox.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

using namespace vspl;

class frmFolderTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void okOnAFolderAndOnTheRoot();
    void okTakesTheOpenFolderNotTheHighlightedOne();
    void cancelByMouseAndByHeldEscape();
    void loadWithoutFolderPathOpensTheProgramFolder();
    void userFolderCaptions_data();
    void userFolderCaptions();
    void rightReleaseStoresLeftClickJumps();
    void f5HeldOncePressesDesktopAndJumpsOnRelease();
    void missingDocumentsFolderKeepsTheCurrentFolder();
    void driveWithoutMediumFallsBack();
    void showReturnsAfterEnterOnTheDriveList();
    void labelsAndListsDoNotDrag();

private:
    std::unique_ptr<frmFolder> open(const QString& folder);
    QTemporaryDir home_;
    QString base_;
};

// Runs once before every test, so the environment and the folder tree below are in place before
// any window is made; home_ outlives all tests.
void frmFolderTest::initTestCase()
{
    // The special folders come from a home of our own: a desktop, and no documents folder.
    base_ = QDir(home_.path()).canonicalPath();
    qputenv("HOME", base_.toUtf8());
    qputenv("XDG_CONFIG_HOME", (base_ + "/.config").toUtf8());
    // Music gets two subfolders so the folder list has entries to move through; in the tests Alpha
    // is the first entry under Music.
    for (const char* d : {"Desktop", "Music/Alpha", "Music/beta"})
        QVERIFY(QDir().mkpath(base_ + "/" + d));
}

void frmFolderTest::init()
{
    // Runs before each test so an OK, a CANCEL or a right-click store in one test never leaks into
    // the next.
    auto& P = Program();
    P.FolderPath = base_ + "/";
    // "(unknown)" is the value meaning no folder is stored: its caption stays "(unknown)" and a
    // click on it goes nowhere.
    P.UserFolder1 = "(unknown)";
    P.UserFolder2 = "(unknown)";
}

// The caller owns the window; it is destroyed when the returned pointer leaves the test's scope.
std::unique_ptr<frmFolder> frmFolderTest::open(const QString& folder)
{
    auto w = std::make_unique<frmFolder>();
    // Init has set FolderPath, so the first argument picks the open folder; the second matters
    // only when FolderPath is empty.
    w->Load(folder, base_ + "/");
    w->show();
    return w;
}

void frmFolderTest::okOnAFolderAndOnTheRoot()
{
    auto w = open(base_ + "/Music/");
    // The folder is given with a trailing "/" but the list reports it without one; OK adds exactly
    // one back.
    QCOMPARE(w->Dir1->path(), base_ + "/Music");
    QCOMPARE(w->Drive1->drive(), DriveOf(base_));
    QTest::mouseClick(w->CmdBtn[0], Qt::LeftButton);
    QVERIFY(w->isUnloaded());
    QCOMPARE(Program().FolderPath, base_ + "/Music/");

    // A second window, opened while the first still exists but is unloaded.
    auto root = open(base_ + "/");
    QVERIFY(root->Dir1->setPath("/"));
    // Calls the handler directly instead of through a click; index 0 is OK, as with CmdBtn[0]
    // above.
    root->CmdBtnClick(0);
    QCOMPARE(Program().FolderPath, QString("/")); // no second "/"
}

void frmFolderTest::okTakesTheOpenFolderNotTheHighlightedOne()
{
    // Two passes: Down alone only highlights, while Down then Space opens the highlighted folder,
    // so Return gives Music in the first pass and Music/Alpha in the second.
    for (const bool space : {false, true}) {
        Program().FolderPath = base_ + "/";
        auto w = open(base_ + "/Music/");
        w->Dir1->setFocus();
        QTest::keyClick(w->Dir1, Qt::Key_Down); // highlights Alpha
        QCOMPARE(w->Dir1->listIndex(), 0);
        if (space)
            QTest::keyClick(w->Dir1, Qt::Key_Space);
        // Neither Down nor Space closes the window; only Return does.
        QVERIFY(!w->isUnloaded());
        QTest::keyClick(w->Dir1, Qt::Key_Return);
        QVERIFY(w->isUnloaded());
        QCOMPARE(Program().FolderPath, space ? base_ + "/Music/Alpha/" : base_ + "/Music/");
    }
}

void frmFolderTest::cancelByMouseAndByHeldEscape()
{
    auto w = open(base_ + "/Music/");
    // The folder changes before CANCEL, yet FolderPath keeps the value init set.
    w->Dir1->setPath(base_ + "/Music/beta");
    QTest::mouseClick(w->CmdBtn[1], Qt::LeftButton);
    QVERIFY(w->isUnloaded());
    QCOMPARE(Program().FolderPath, base_ + "/");

    for (const bool onDir : {false, true}) {
        auto v = open(base_ + "/Music/");
        // The cast gives the conditional expression a common type, because Dir1 and Drive1 are
        // different widget classes.
        QWidget* list = onDir ? static_cast<QWidget*>(v->Dir1) : v->Drive1;
        v->Dir1->setPath(base_ + "/Music/beta");
        const QRect home = v->CmdBtn[1]->geometry();
        // Two presses without a release stand for key repeat: CANCEL looks pressed and the key
        // counts as held, but the window closes only on the release.
        QTest::keyPress(list, Qt::Key_Escape);
        QTest::keyPress(list, Qt::Key_Escape);
        QVERIFY(v->CmdBtn[1]->isPressed());
        QCOMPARE(v->CmdBtn[1]->foreColour(), kPressedColour);
        QVERIFY(v->keyHeld());
        QVERIFY(!v->isUnloaded());
        QTest::keyRelease(list, Qt::Key_Escape);
        QVERIFY(v->isUnloaded());
        QVERIFY(!v->keyHeld());
        // The release puts CANCEL back in its place and restores its caption colour.
        QCOMPARE(v->CmdBtn[1]->geometry(), home);
        QCOMPARE(v->CmdBtn[1]->foreColour(), kCaptionColour);
        QCOMPARE(Program().FolderPath, base_ + "/");
    }
}

void frmFolderTest::loadWithoutFolderPathOpensTheProgramFolder()
{
    // With FolderPath empty, Load opens its second argument, again reported without the trailing
    // "/".
    Program().FolderPath.clear();
    frmFolder w;
    w.Load(base_ + "/Music/", base_ + "/Music/Alpha/");
    QCOMPARE(w.Dir1->path(), base_ + "/Music/Alpha");
}

void frmFolderTest::userFolderCaptions_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("caption");
    QTest::newRow("default") << "(unknown)" << "(unknown)";
    // The caption is the last part of the stored path: "/srv/Music" gives "Music", and the root,
    // which has no last part, gives an empty caption.
    QTest::newRow("root") << "/" << "";
    QTest::newRow("folder") << "/srv/Music" << "Music";
}

void frmFolderTest::userFolderCaptions()
{
    QFETCH(QString, stored);
    QFETCH(QString, caption);
    Program().UserFolder1 = stored;
    Program().UserFolder2 = stored;
    frmFolder w;
    w.Load(base_ + "/", base_ + "/");
    QCOMPARE(w.lblUser1->text(), caption);
    QCOMPARE(w.lblUser2->text(), caption);
}

void frmFolderTest::rightReleaseStoresLeftClickJumps()
{
    auto w = open(base_ + "/Music/");
    // Waits until the window is shown, so events sent to its QWindow reach the label at the mapped
    // point.
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    // A right press and release: press look, release look and the store; no jump.
    LabelButton* user1 = w->lblUser1;
    const QRect home = user1->geometry();
    // Converts to window coordinates because the press goes to the window handle, not to the
    // label.
    const QPoint at = user1->mapTo(w.get(), user1->rect().center());
    QTest::mousePress(w->windowHandle(), Qt::RightButton, {}, at);
    QCOMPARE(user1->foreColour(), kPressedColour);
    QVERIFY(user1->geometry() != home);
    QTest::mouseRelease(w->windowHandle(), Qt::RightButton, {}, at);
    QCOMPARE(user1->geometry(), home);
    // After the release the caption takes this fixed colour, which differs from kPressedColour.
    QCOMPARE(user1->foreColour(), 0x0080FFFFu);
    QCOMPARE(Program().UserFolder1, base_ + "/Music"); // no trailing "/"
    QCOMPARE(user1->text(), QString("Music"));
    QCOMPARE(w->Dir1->path(), base_ + "/Music");

    // The default "(unknown)" goes nowhere; a stored folder is a jump, and a left click stores
    // nothing.
    QTest::mouseClick(w->lblUser2, Qt::LeftButton);
    QCOMPARE(w->Dir1->path(), base_ + "/Music");
    QCOMPARE(Program().UserFolder2, QString("(unknown)"));
    // Moves away first, so the following left click on user folder 1 is seen to jump back to
    // Music.
    w->Dir1->setPath(base_ + "/Desktop");
    QTest::mouseClick(w->lblUser1, Qt::LeftButton);
    QCOMPARE(w->Dir1->path(), base_ + "/Music");
    QCOMPARE(Program().UserFolder1, base_ + "/Music");
    // A stored folder that is gone: the lists stay on its drive.
    Program().UserFolder2 = base_ + "/gone";
    QTest::mouseClick(w->lblUser2, Qt::LeftButton);
    QCOMPARE(w->Dir1->path(), base_ + "/Music");
    // The root is stored as "/".
    w->Dir1->setPath("/");
    // The handler is called directly with index 2 and the right button, which stores the open
    // folder in UserFolder2.
    w->UserFolderMouseUp(2, Qt::RightButton);
    QCOMPARE(Program().UserFolder2, QString("/"));
    // The root's caption is empty, matching the "root" row of userFolderCaptions.
    QCOMPARE(w->lblUser2->text(), QString());
}

void frmFolderTest::f5HeldOncePressesDesktopAndJumpsOnRelease()
{
    // The F5 key works the same with focus on either list.
    for (const bool onDir : {false, true}) {
        auto w = open(base_ + "/Music/");
        QWidget* list = onDir ? static_cast<QWidget*>(w->Dir1) : w->Drive1;
        list->setFocus();
        const QRect home = w->Label2->geometry();
        // The first press moves Label2 into its pressed place; the repeats that follow leave it
        // there.
        QTest::keyPress(list, Qt::Key_F5);
        const QRect pressed = w->Label2->geometry();
        QVERIFY(pressed != home);
        QTest::keyPress(list, Qt::Key_F5); // the key repeats
        QTest::keyPress(list, Qt::Key_F5);
        QCOMPARE(w->Label2->geometry(), pressed);
        QCOMPARE(w->Dir1->path(), base_ + "/Music"); // nothing before the release
        QTest::keyRelease(list, Qt::Key_F5);
        QCOMPARE(w->Label2->geometry(), home);
        QCOMPARE(w->Dir1->path(), base_ + "/Desktop");
        // QuickFolderPath records the folder that the quick jump went to.
        QCOMPARE(w->QuickFolderPath, base_ + "/Desktop");
        QVERIFY(!w->keyHeld());
        QVERIFY(!w->isUnloaded());
    }
}

void frmFolderTest::missingDocumentsFolderKeepsTheCurrentFolder()
{
    auto w = open(base_ + "/Music/");
    w->Dir1->setFocus();
    // Init left the temporary home without a Documents folder, so F6 finds nothing:
    // QuickFolderPath stays empty and the folder is unchanged.
    QTest::keyClick(w->Dir1, Qt::Key_F6);
    QCOMPARE(w->QuickFolderPath, QString());
    QCOMPARE(w->Dir1->path(), base_ + "/Music");
    // Once the folder exists, MY DOCUMENTS goes there.
    QVERIFY(QDir().mkpath(base_ + "/Documents"));
    // Label4 is the MY DOCUMENTS jump; a mouse click triggers it as F6 does.
    QTest::mouseClick(w->Label4, Qt::LeftButton);
    QCOMPARE(w->Dir1->path(), base_ + "/Documents");
    // Removes the folder again so the home once more has no documents folder for any later test.
    QDir(base_ + "/Documents").removeRecursively();
}

void frmFolderTest::driveWithoutMediumFallsBack()
{
    auto w = open(base_ + "/Music/");
    // Remembered so the fallback can be checked against the drive shown before.
    const QString drive = w->Drive1->drive();
    // A listed drive whose folder cannot be opened behaves as a drive without a medium.
    w->Drive1->setDrives(w->Drive1->drives() << "/no-medium-here");
    // Selecting the dead entry leaves the folder list where it was and puts the drive list back on
    // the previous drive.
    w->Drive1->setCurrentIndex(w->Drive1->findData("/no-medium-here"));
    QCOMPARE(w->Dir1->path(), base_ + "/Music");
    QCOMPARE(w->Drive1->drive(), drive);
    // Choosing "/" opens the current folder of that drive.
    if (drive != "/") {
        w->Drive1->setCurrentIndex(0);
        QCOMPARE(w->Drive1->drive(), QString("/"));
        QCOMPARE(w->Dir1->path(), w->Drive1->currentFolder());
    }
}

void frmFolderTest::showReturnsAfterEnterOnTheDriveList()
{
    frmFolder w;
    // A zero timer fires only once Show's own event loop is running, because Show does not return
    // while the window is open.
    QTimer::singleShot(0, &w, [&] {
        w.Dir1->setPath(base_ + "/Music/beta");
        // Enter on the drive list acts as OK, so FolderPath takes the open folder with one "/"
        // added.
        QTest::keyClick(w.Drive1, Qt::Key_Enter);
    });
    w.Show(base_ + "/", base_ + "/");
    QVERIFY(!w.isVisible());
    QCOMPARE(Program().FolderPath, base_ + "/Music/beta/");
}

void frmFolderTest::labelsAndListsDoNotDrag()
{
    auto w = open(base_ + "/Music/");
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QWindow* win = w->windowHandle();
    // The window's position before any drag, compared after each attempt.
    const QPoint start = w->pos();
    // The caption, the quick-select line and the list: no drag.
    for (QWidget* part : {static_cast<QWidget*>(w->Label1), static_cast<QWidget*>(w->Dir1->viewport())}) {
        const QPoint at = part->mapTo(w.get(), QPoint(2, 2));
        QTest::mousePress(win, Qt::LeftButton, {}, at);
        QTest::mouseMove(win, at + QPoint(40, 30));
        QTest::mouseRelease(win, Qt::LeftButton, {}, at + QPoint(40, 30));
        QCOMPARE(w->pos(), start);
    }
    // The background drags.
    const QPoint bg(4, TwipsToPxY(1800));
    QTest::mousePress(win, Qt::LeftButton, {}, bg);
    QTest::mouseMove(win, bg + QPoint(40, 30));
    // (The window has moved under the mouse: the same screen point is `bg` in it now.)
    QTest::mouseRelease(win, Qt::LeftButton, {}, bg);
    // The window follows the mouse by exactly the distance moved.
    QCOMPARE(w->pos(), start + QPoint(40, 30));
}

QTEST_MAIN(frmFolderTest)
#include "frmFolder_test.moc"
