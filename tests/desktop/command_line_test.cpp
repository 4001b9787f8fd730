// The command line, read before anything else: what each kind of argument gives.
#include "app/CommandLine.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

using vspl::CommandLine;
using Action = vspl::CommandLine::Action;
// Registers the enum with Qt's meta-type system so that addColumn<Action> and QFETCH can hold it
// in the test data.
Q_DECLARE_METATYPE(Action)

class CommandLineTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        // mkpath also creates "music", so the loop below can create files in it; "sub" stays empty
        // and is only used as the folder argument.
        QDir().mkpath(dir_.filePath("music/sub"));
        for (const char* name : {"music/a.mp3", "music/B.MID", "music/-dash.wav", "music/notes.txt"}) {
            QFile f(dir_.filePath(name));
            // Opening write-only is enough to create an empty file; the parser is only checked on
            // whether the file exists and on its extension.
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
    }

    void parses_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Action>("action");
        // An empty entry expects a null path; otherwise the entry is joined to the temporary
        // folder and cleaned, so "music/sub/" expects ".../music/sub" with no trailing slash.
        QTest::addColumn<QString>("path");     // relative to the temporary folder
        // An empty entry means no error at all, since contains("") always holds and the emptiness
        // is compared separately.
        QTest::addColumn<QString>("error");    // a part of the message
        QTest::addColumn<bool>("usage");
        const QString music = dir_.filePath("music");
        QTest::newRow("bare") << QStringList{} << Action::Run << "" << "" << false;
        QTest::newRow("--help") << QStringList{"--help"} << Action::Help << "" << "" << false;
        // Help is still chosen when a path comes before it, so the path is neither checked nor
        // returned.
        QTest::newRow("-h after a path") << QStringList{"music/a.mp3", "-h"} << Action::Help << "" << "" << false;
        QTest::newRow("--version") << QStringList{"--version"} << Action::Version << "" << "" << false;
        QTest::newRow("-V") << QStringList{"-V"} << Action::Version << "" << "" << false;
        QTest::newRow("unknown option") << QStringList{"--play"} << Action::Error << "" << "unknown option '--play'" << true;
        QTest::newRow("relative file") << QStringList{"music/a.mp3"} << Action::Run << "music/a.mp3" << "" << false;
        QTest::newRow("upper-case extension") << QStringList{"music/B.MID"} << Action::Run << "music/B.MID" << "" << false;
        QTest::newRow("folder") << QStringList{"music/sub/"} << Action::Run << "music/sub" << "" << false;
        QTest::newRow("file URL") << QStringList{QUrl::fromLocalFile(music + "/a.mp3").toString()} << Action::Run
                                  << "music/a.mp3" << "" << false;
        QTest::newRow("-- then a dash name") << QStringList{"--", "music/-dash.wav"} << Action::Run
                                             << "music/-dash.wav" << "" << false;
        // Without a leading "--", a name starting with a dash is read as an option, even though
        // the file exists under music/.
        QTest::newRow("dash name as an option") << QStringList{"-dash.wav"} << Action::Error << ""
                                                << "unknown option" << true;
        QTest::newRow("missing") << QStringList{"music/gone.mp3"} << Action::Error << ""
                                 << "music/gone.mp3: no such file or folder" << false;
        QTest::newRow("not played") << QStringList{"music/notes.txt"} << Action::Error << ""
                                    << "music/notes.txt: not a file the player plays" << false;
        QTest::newRow("remote URL") << QStringList{"https://example.org/a.mp3"} << Action::Error << ""
                                    << "only local files" << false;
        QTest::newRow("two paths") << QStringList{"music/a.mp3", "music/B.MID"} << Action::Error << ""
                                   << "one file or folder at a time" << true;
        QTest::newRow("empty") << QStringList{""} << Action::Error << "" << "empty" << false;
    }
    void parses()
    {
        QFETCH(QStringList, args);
        QFETCH(Action, action);
        QFETCH(QString, path);
        QFETCH(QString, error);
        QFETCH(bool, usage);
        // Relative arguments are resolved against the temporary folder, not the process's working
        // folder.
        const CommandLine line = vspl::ParseCommandLine(args, dir_.path());
        QCOMPARE(line.action, action);
        QCOMPARE(line.path, path.isEmpty() ? QString() : QDir::cleanPath(dir_.filePath(path)));
        // On failure, the actual message is printed.
        QVERIFY2(line.error.contains(error), qPrintable(line.error));
        QCOMPARE(line.error.isEmpty(), error.isEmpty());
        QCOMPARE(line.showUsage, usage);
        // What main() does with it: go on (-1), or exit 0 or 2.
        const int status = action == Action::Run ? -1 : action == Action::Error ? 2 : 0;
        // Expected exit statuses: Run gives -1, Error gives 2, and Help and Version both give 0.
        QCOMPARE(vspl::ReportCommandLine(line), status);
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp, not in a header.
QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
