// The file list box's listing: which files a pattern takes, their order, and what is left out.
#include "vspl/FileListBox.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vspl/codec.h"

using vspl::FileListBox;

namespace {

// A write-only open creates an empty file. A failed QVERIFY returns from Touch only, so the caller
// keeps running.
void Touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

} // namespace

// The folder is built once in initTestCase, and every slot then reads the same files through
// folder_, which ends in a slash.
class FileListTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString folder_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        folder_ = dir_.path() + "/";
        // These names cover case variants, a hidden file, extensions the player pattern leaves
        // out, and a name with a suffix after ".mp3". They also include digits and a non-ASCII
        // name to test the order.
        for (const char* name : {"b.WAV", "a.mp3", "a.MP3", "C.Mp1", "notes.txt", ".hidden.mp3", "x.wav",
                                 "\xC3\xA4.mp3", "song.mp3.bak", "tune.mp2", "1.wav"})
            Touch(folder_ + QString::fromUtf8(name));
        // A directory, a symlink to a real file, a dangling symlink and a file with no
        // permissions. The expected lists keep only link.mp3 out of these four.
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
        // The pattern's parts are split on ';' and matched without regard to case, so b.WAV
        // matches *.wav. The order ignores case, puts digits first and sorts the non-ASCII name
        // after every ASCII one.
        QTest::newRow("the player's pattern")
            << "*.mid;*.wav;*.avi;*.mp3;*.mp2;*.mp1"
            << QStringList{"1.wav", "a.MP3", "a.mp3", "b.WAV", "C.Mp1", "link.mp3"} + locked +
                   QStringList{"tune.mp2", "x.wav", QString::fromUtf8("\xC3\xA4.mp3")};
        // Even "*" leaves out the hidden file, the directory and the dangling link.
        QTest::newRow("everything") << "*"
                                    << QStringList{"1.wav", "a.MP3", "a.mp3", "b.WAV", "C.Mp1", "link.mp3"} +
                                           locked +
                                           QStringList{"notes.txt", "song.mp3.bak", "tune.mp2", "x.wav",
                                                       QString::fromUtf8("\xC3\xA4.mp3")};
        // '?' stands for exactly one character, so a.mp3 is not taken.
        QTest::newRow("one character") << "?.wav" << QStringList{"1.wav", "b.WAV", "x.wav"};
        // Spaces around each part are trimmed, and the pattern's own case does not matter.
        QTest::newRow("spaces around the parts") << " *.MP2 ; ?.Mp1 " << QStringList{"C.Mp1", "tune.mp2"};
        // The trailing star also covers the ".bak" after ".mp3".
        QTest::newRow("a star inside") << "*.mp*" << QStringList{"a.MP3", "a.mp3", "C.Mp1", "link.mp3"} + locked +
                                                         QStringList{"song.mp3.bak", "tune.mp2",
                                                                     QString::fromUtf8("\xC3\xA4.mp3")};
        // The case-insensitive match must work beyond ASCII for the upper-case pattern to take the
        // lower-case name.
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
        // A folder that does not exist gives an empty list rather than an error.
        QCOMPARE(FileListBox::ListFolder(folder_ + "nowhere/", "*"), QStringList{});
        FileListBox box;
        box.setPattern("*.wav");
        QVERIFY(box.setPath(folder_));
        QCOMPARE(box.listCount(), 3);
        // A failed setPath returns false and leaves both the list and path() as they were.
        QVERIFY(!box.setPath(folder_ + "nowhere/")); // the list stays as it was
        QCOMPARE(box.listCount(), 3);
        QCOMPARE(box.path(), folder_);
    }

    void refreshSelectsNothingAndEmitsNothing()
    {
        FileListBox box;
        box.setPattern("*.wav");
        QVERIFY(box.setPath(folder_));
        // Selects an item before the refresh, so the checks below show that refresh clears the
        // selection without emitting click.
        box.setListIndex(1);
        QSignalSpy clicks(&box, &FileListBox::click);
        box.refresh();
        QCOMPARE(box.listIndex(), -1);
        QCOMPARE(clicks.count(), 0);
        // After the refresh the list holds the same names in the same order.
        QCOMPARE(box.fileName(2), QString("x.wav"));
    }

    // A folder and files named in Latin-1: listed, shown through the code page (Windows-1252
    // here), and each name given back with its bytes.
    void namesThatAreNotUtf8()
    {
        // Under a UTF-8 locale, the Latin-1 bytes below are not valid text in the locale's own
        // encoding.
        qputenv("LC_ALL", "en_US.UTF-8");
        QTemporaryDir dir;
        // The literal is split because a hex escape takes every hex digit that follows it, so
        // "\xe7ais" would swallow the 'a'.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/fran\xe7" "ais";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        for (const char* name : {"Caf\xe9.mp3", "Cafe.mp3", "\xc9t\xe9.wav", "\x80uro.mid"}) {
            // POSIX open is used so the name reaches the file system as these exact bytes.
            const int fd = ::open((folder + "/" + name).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            ::close(fd);
        }
        FileListBox box;
        box.setPattern("*.mid;*.wav;*.avi;*.mp3;*.mp2;*.mp1");
        // The path is built from the folder's bytes, the same way the box itself would build it.
        const QString path = QString::fromStdU16String(vspl::codec::NameFromBytes(folder.toStdString()));
        QVERIFY(box.setPath(path));
        QCOMPARE(FileListBox::NameBytes(box.path()), folder.toStdString() + "/");
        QStringList shown, bytes;
        for (int i = 0; i < box.listCount(); ++i) {
            shown << box.item(i)->text();
            // fromLatin1 maps each byte to one character, which lets the byte form be compared as
            // a QStringList.
            bytes << QString::fromLatin1(FileListBox::NameBytes(box.fileName(i)));
        }
        QCOMPARE(shown, (QStringList{"Cafe.mp3", "Caf\u00e9.mp3", "\u20acuro.mid", "\u00c9t\u00e9.wav"}));
        QCOMPARE(bytes, (QStringList{"Cafe.mp3", QString::fromLatin1("Caf\xe9.mp3"), QString::fromLatin1("\x80uro.mid"),
                                     QString::fromLatin1("\xc9t\xe9.wav")}));
        // Clears LC_ALL so later tests do not inherit the UTF-8 setting.
        qunsetenv("LC_ALL");
    }
};

QTEST_MAIN(FileListTest)
#include "file_list_test.moc"
