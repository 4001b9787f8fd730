// The file list box's listing: which files a pattern takes, their order, and what is left out.
#include "vspl/FileListBox.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <unistd.h>

using vspl::FileListBox;

namespace {

void Touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

class FileListTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString folder_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        folder_ = dir_.path() + "/";
        for (const char* name : {"b.WAV", "a.mp3", "a.MP3", "C.Mp1", "notes.txt", ".hidden.mp3", "x.wav",
                                 "\xC3\xA4.mp3", "song.mp3.bak", "tune.mp2", "1.wav"})
            Touch(folder_ + QString::fromUtf8(name));
        QVERIFY(QDir().mkdir(folder_ + "folder.mp3"));
        QVERIFY(QFile::link(folder_ + "tune.mp2", folder_ + "link.mp3"));
        QVERIFY(QFile::link(folder_ + "gone.mp3", folder_ + "broken.mp3"));
        Touch(folder_ + "locked.mp3");
        QVERIFY(QFile::setPermissions(folder_ + "locked.mp3", QFileDevice::Permissions()));
    }

    void listing_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QStringList>("names");
        // Names that differ only in case: upper case first. Files the user cannot read are left
        // out (root reads everything).
        const QStringList locked = geteuid() == 0 ? QStringList{"locked.mp3"} : QStringList{};
        QTest::newRow("the player's pattern")
            << "*.mid;*.wav;*.avi;*.mp3;*.mp2;*.mp1"
            << QStringList{"1.wav", "a.MP3", "a.mp3", "b.WAV", "C.Mp1", "link.mp3"} + locked +
                   QStringList{"tune.mp2", "x.wav", QString::fromUtf8("\xC3\xA4.mp3")};
        QTest::newRow("everything") << "*"
                                    << QStringList{"1.wav", "a.MP3", "a.mp3", "b.WAV", "C.Mp1", "link.mp3"} +
                                           locked +
                                           QStringList{"notes.txt", "song.mp3.bak", "tune.mp2", "x.wav",
                                                       QString::fromUtf8("\xC3\xA4.mp3")};
        QTest::newRow("one character") << "?.wav" << QStringList{"1.wav", "b.WAV", "x.wav"};
        QTest::newRow("spaces around the parts") << " *.MP2 ; ?.Mp1 " << QStringList{"C.Mp1", "tune.mp2"};
        QTest::newRow("a star inside") << "*.mp*" << QStringList{"a.MP3", "a.mp3", "C.Mp1", "link.mp3"} + locked +
                                                         QStringList{"song.mp3.bak", "tune.mp2",
                                                                     QString::fromUtf8("\xC3\xA4.mp3")};
        QTest::newRow("non-ASCII in the pattern, other case") << QString::fromUtf8("\xC3\x84*")
                                                               << QStringList{QString::fromUtf8("\xC3\xA4.mp3")};
        QTest::newRow("nothing matches") << "*.avi" << QStringList{};
    }
    void listing()
    {
        QFETCH(QString, pattern);
        QFETCH(QStringList, names);
        QCOMPARE(FileListBox::ListFolder(folder_, pattern), names);
    }

    void missingFolderListsNothing()
    {
        QCOMPARE(FileListBox::ListFolder(folder_ + "nowhere/", "*"), QStringList{});
        FileListBox box;
        box.setPattern("*.wav");
        QVERIFY(box.setPath(folder_));
        QCOMPARE(box.listCount(), 3);
        QVERIFY(!box.setPath(folder_ + "nowhere/")); // the list stays as it was
        QCOMPARE(box.listCount(), 3);
        QCOMPARE(box.path(), folder_);
    }

    void refreshSelectsNothingAndEmitsNothing()
    {
        FileListBox box;
        box.setPattern("*.wav");
        QVERIFY(box.setPath(folder_));
        box.setListIndex(1);
        QSignalSpy clicks(&box, &FileListBox::click);
        box.refresh();
        QCOMPARE(box.listIndex(), -1);
        QCOMPARE(clicks.count(), 0);
        QCOMPARE(box.fileName(2), QString("x.wav"));
    }
};

QTEST_MAIN(FileListTest)
#include "file_list_test.moc"
