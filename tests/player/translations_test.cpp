// The messages and captions in the user's language, with the stand-in engine: the Japanese
// ones as written under a Japanese locale, English under every other.
#include "dialogs/frmHelp.h"
#include "dialogs/frmOption.h"
#include "engines/Vbmp3.h"
#include "player/frmMain.h"
#include "skin/LabelButton.h"
#include "skin/Translations.h"
#include "vspl/shell.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace vspl;

// Each row installs one locale's translations, then drives the help dialog, the options dialog and
// two main-window loads, and collects every message box text through the shell's message handler
// instead of showing it.
class TranslationsTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Message box texts raised since the last init, in order; they are compared as a whole list,
    // so an extra or a missing message fails the row.
    QStringList messages_;

private slots:
    void init()
    {
        // Resetting the program state and unloading the engine before each row keeps an earlier
        // row's load from changing which messages this row sees.
        Program() = ProgramState{};
        Vbmp3::instance().unload();
        messages_.clear();
        shell::SetMessageHandler([this](shell::MessageIcon, const QString&, const QString& text) {
            messages_ << text;
        });
    }
    void cleanup()
    {
        // The handler captures this fixture's list, so it is removed after each row.
        shell::SetMessageHandler(nullptr);
        qunsetenv("VSPL_STANDIN_VERSION");
    }

    // The Japanese messages and caption as written under a Japanese locale; English under
    // every other.
    void messagesInTheUsersLanguage_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("helpMissing");
        QTest::addColumn<QString>("tray");
        QTest::addColumn<QString>("engineFailed");
        QTest::newRow("ja_JP") << "ja_JP" << "Help.txtが見つかりません。" << " 最小化時にタスクトレイに格納 "
                               << "VBMP3.DLLの初期化に失敗しました。";
        QTest::newRow("en_US") << "en_US" << "Help.txt was not found." << " Minimise to the tray "
                               << "VBMP3.DLL could not be initialised.";
        QTest::newRow("en_GB") << "en_GB" << "Help.txt was not found." << " Minimise to the tray "
                               << "VBMP3.DLL could not be initialised.";
        QTest::newRow("de_DE") << "de_DE" << "Help.txt was not found." << " Minimise to the tray "
                               << "VBMP3.DLL could not be initialised.";
        QTest::newRow("C") << "C" << "Help.txt was not found." << " Minimise to the tray "
                           << "VBMP3.DLL could not be initialised.";
    }
    void messagesInTheUsersLanguage()
    {
        QFETCH(QString, locale);
        QFETCH(QString, helpMissing);
        QFETCH(QString, tray);
        QFETCH(QString, engineFailed);
        // The install must report true exactly when the locale does not start with "ja", so ja_JP
        // runs on the texts as written.
        QCOMPARE(InstallTranslations(QLocale(locale)), !locale.startsWith("ja"));

        frmHelp help;
        // The temporary folder holds no Help.txt, which raises the first expected message.
        help.Load(0, dir_.path());
        frmOption option;
        {
            // The empty folder and the absent none.ini make Load fail, which raises the engine
            // message second.
            frmMain w(AppPaths{dir_.path() + "/", dir_.filePath("none.ini")});
            QVERIFY(!w.Load());
        }
        QCOMPARE(messages_, (QStringList{helpMissing, engineFailed}));
        // The expected captions keep their leading and trailing blanks in every language.
        QCOMPARE(option.lblInTaskTray->text(), tray);

        // The old-engine warning: three lines either way, the Japanese ones as written.
        messages_.clear();
        qputenv("VSPL_STANDIN_VERSION", "149");
        {
            frmMain w(AppPaths{QStringLiteral(VSPL_STANDIN_DIR), dir_.filePath("none.ini")});
            QVERIFY(w.Load());
        }
        QCOMPARE(messages_.size(), 1);
        const QStringList lines = messages_[0].split('\n');
        QCOMPARE(lines.size(), 3);
        // Each language checks a single line: the second of the Japanese text, or the third of the
        // English.
        if (locale.startsWith("ja"))
            QCOMPARE(lines[1], QString("されていたもの（バージョン1.50）よりも古いものです。"));
        else
            QCOMPARE(lines[2], QString("With a DLL older than version 1.50, MPEG audio is not guaranteed to work."));
    }
};

QTEST_MAIN(TranslationsTest)
#include "translations_test.moc"
