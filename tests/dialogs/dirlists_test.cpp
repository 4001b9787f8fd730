// The classic drive list and directory list.
#include "vspl/DirListBox.h"
#include "vspl/DriveListBox.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace vspl;

class DirListsTest : public QObject {
    Q_OBJECT
private slots:
    void driveOfPath_data();
    void driveOfPath();
    void driveListChoosesTheDriveOfAPath();
    void directoryListShowsChainThenSubfolders();
    void highlightingDoesNotOpenSpaceAndDoubleClickDo();
    void unreadableOrMissingFolderLeavesTheList();
};

// The expected drive is the longest listed drive equal to the path or containing it at a '/'
// boundary. "/media/usb2" does not fall under "/media/usb". A trailing slash is ignored, and a
// non-absolute or empty path gives no drive.
void DirListsTest::driveOfPath_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("drive");
    QTest::newRow("root") << "/" << "/";
    QTest::newRow("plain folder") << "/home/user/Music" << "/";
    QTest::newRow("mount point itself") << "/media/usb" << "/media/usb";
    QTest::newRow("inside a mount") << "/media/usb/Music/" << "/media/usb";
    QTest::newRow("nested mount wins") << "/media/usb/inner/x" << "/media/usb/inner";
    QTest::newRow("name sharing a prefix") << "/media/usb2/x" << "/";
    QTest::newRow("not absolute") << "(unknown)" << "";
    QTest::newRow("empty") << "" << "";
}

void DirListsTest::driveOfPath()
{
    QFETCH(QString, path);
    QFETCH(QString, drive);
    const QStringList drives{"/", "/media/usb", "/media/usb/inner", "/boot"};
    QCOMPARE(DriveOf(path, drives), drive);
}

void DirListsTest::driveListChoosesTheDriveOfAPath()
{
    // setDrives sorts the list and puts "/" in front of it.
    DriveListBox box;
    box.setDrives({"/mnt/b", "/mnt/a"});
    // "/" always comes first.
    QCOMPARE(box.drives(), (QStringList{"/", "/mnt/a", "/mnt/b"}));
    // Set before the spy is made, so only the following call's change is counted.
    box.setDrive("/");
    QSignalSpy change(&box, &DriveListBox::change);
    QVERIFY(box.setDrive("/mnt/b/some/folder"));
    QCOMPARE(box.drive(), QString("/mnt/b"));
    QCOMPARE(change.count(), 1);
    // The same drive again is no change; a text that names no drive changes nothing.
    QVERIFY(box.setDrive("/mnt/b/other"));
    QVERIFY(!box.setDrive("(unknown)"));
    QCOMPARE(box.drive(), QString("/mnt/b"));
    QCOMPARE(change.count(), 1);
    // A drive that does not hold the process's current folder opens at its root.
    QCOMPARE(box.currentFolder(), QString("/mnt/b"));
    // When the drive holds the current folder, currentFolder is that folder instead of the drive's
    // root.
    box.setDrive(QDir::currentPath());
    QCOMPARE(box.currentFolder(), QDir::currentPath());
}

void DirListsTest::directoryListShowsChainThenSubfolders()
{
    QTemporaryDir tmp;
    // A canonical base keeps links out of the expected strings, so they compare equal to the
    // list's entries.
    const QString base = QDir(tmp.path()).canonicalPath();
    for (const char* d : {"Music/beta", "Music/Alpha", "Music/.hidden", "Music/gamma"})
        QVERIFY(QDir().mkpath(base + "/" + d));
    // A file inside Music must not appear among the subfolders.
    QFile(base + "/Music/file.mp3").open(QIODevice::WriteOnly);

    DirListBox list;
    QSignalSpy change(&list, &DirListBox::change);
    QVERIFY(list.setPath(base + "/Music/"));
    QCOMPARE(change.count(), 1);
    QCOMPARE(list.path(), base + "/Music"); // no trailing "/"
    // Subfolders sorted regardless of case, hidden ones and files left out.
    QCOMPARE(list.listCount(), 3);
    QCOMPARE(list.list(0), base + "/Music/Alpha");
    QCOMPARE(list.list(1), base + "/Music/beta");
    QCOMPARE(list.list(2), base + "/Music/gamma");
    QCOMPARE(list.list(3), QString());
    // -1 is the open folder, -2 its parent, up to the drive's root.
    QCOMPARE(list.listIndex(), -1);
    QCOMPARE(list.list(-1), base + "/Music");
    QCOMPARE(list.list(-2), base);
    // With root "/" and base "/tmp/x", depth is 2, so list(-4) is "/". The rows are "/", "tmp",
    // "x", "Music" and three subfolders: 7 in all, with "Music" at row 3.
    const QString root = DriveOf(base);
    const int depth = static_cast<int>(
        base.mid(root.size()).split('/', Qt::SkipEmptyParts).size());
    QCOMPARE(list.list(-2 - depth), root);
    QCOMPARE(list.count(), depth + 2 + 3);
    QCOMPARE(list.item(0)->text(), root);
    QCOMPARE(list.item(depth + 1)->text(), QString("Music"));

    // The root of the whole tree is "/" without a second slash.
    QVERIFY(list.setPath("/"));
    QCOMPARE(list.path(), QString("/"));
    QCOMPARE(list.list(-1), QString("/"));
    QVERIFY(list.list(0).startsWith("/") && !list.list(0).startsWith("//"));
}

void DirListsTest::highlightingDoesNotOpenSpaceAndDoubleClickDo()
{
    QTemporaryDir tmp;
    const QString base = QDir(tmp.path()).canonicalPath();
    QVERIFY(QDir().mkpath(base + "/a/b"));
    DirListBox list;
    list.resize(300, 400);
    // Shown, so key and mouse events reach the list and its viewport.
    list.show();
    QVERIFY(list.setPath(base));
    QTest::keyClick(&list, Qt::Key_Down); // highlights "a"
    QCOMPARE(list.listIndex(), 0);
    QCOMPARE(list.path(), base);
    QTest::keyClick(&list, Qt::Key_Space);
    QCOMPARE(list.path(), base + "/a");
    QCOMPARE(list.listIndex(), -1);
    // A double click on the parent entry opens it.
    const QRect r = list.visualItemRect(list.item(list.count() - 3)); // the entry of `base`
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, r.center());
    QCOMPARE(list.path(), base);
}

void DirListsTest::unreadableOrMissingFolderLeavesTheList()
{
    QTemporaryDir tmp;
    const QString base = QDir(tmp.path()).canonicalPath();
    QVERIFY(QDir().mkpath(base + "/locked"));
    DirListBox list;
    QVERIFY(list.setPath(base));
    // Taken before the failed calls: each failure must keep the same path, the same rows and emit
    // no change.
    const int rows = list.count();
    QSignalSpy change(&list, &DirListBox::change);
    QVERIFY(!list.setPath(base + "/missing"));
    QVERIFY(!list.setPath("relative/path"));
    QVERIFY(!list.setPath(""));
    QFile::setPermissions(base + "/locked", QFileDevice::Permissions());
    // An account that reads folders without permission would open it, so the test is skipped
    // there.
    if (QDir(base + "/locked").isReadable())
        QSKIP("running with rights that read every folder");
    QVERIFY(!list.setPath(base + "/locked"));
    // Permissions are restored before the comparisons, because a failing comparison returns early
    // and QTemporaryDir must still be able to remove the folder.
    QFile::setPermissions(base + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
    QCOMPARE(list.path(), base);
    QCOMPARE(list.count(), rows);
    QCOMPARE(change.count(), 0);
}

QTEST_MAIN(DirListsTest)
#include "dirlists_test.moc"
