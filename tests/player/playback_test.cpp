// The player with its real engines on the sample folder: the music list's titles, an MP3 that
// plays and shows its time, and a WAVE file whose end moves on to the video that follows it.
#include "companions/frmAVI.h"
#include "engines/Vbmp3.h"
#include "player/common/LabelButton.h"
#include "player/frmMain.h"
#include "vspl/FileListBox.h"
#include "vspl/shell.h"

#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace vspl;

class PlaybackTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<frmMain> w_;

private slots:
    void initTestCase()
    {
        shell::SetMessageHandler([](shell::MessageIcon, const QString&, const QString& text) {
            QFAIL(qPrintable("unexpected message: " + text));
        });
        const QString ini = dir_.filePath("vspl.ini");
        QFile f(ini);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[AppSetting]\nFPath=" VSPL_SAMPLES_DIR "/\nListIndex=-1\nShowTitle=True\n");
        f.close();
        w_ = std::make_unique<frmMain>(AppPaths{VSPL_RUNTIME_DIR "/", ini});
        QVERIFY(w_->Load());
        w_->show();
    }
    void cleanupTestCase()
    {
        if (w_)
            w_->close();
        w_.reset();
    }

    void musicListTitles()
    {
        QStringList titles;
        for (int i = 0; i < w_->List1->count(); ++i)
            titles << w_->List1->item(i)->text();
        QCOMPARE(titles, QStringList({"Sweep.wav", "Test Picture.avi", "Vesprine Theme",
                                      "Vesprine Tone  -  Vesprine Ensemble"}));
    }

    void mp3PlaysAndShowsItsTime()
    {
        w_->List1->setCurrentRow(3);
        w_->File1_DblClick();
        QCOMPARE(w_->lblTitle->text(), QString("Vesprine Tone"));
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QTRY_COMPARE_WITH_TIMEOUT(w_->lblTime->text(), QString("0 : 6 / 0 : 1"), 5000);
        QVERIFY(w_->progressTwips() > 0);
        w_->CmdBtn_Click(1);
        QCOMPARE(w_->lblTime->text(), QString("0 : 6 / 0 : 0"));
    }

    void waveEndsAndTheVideoFollows()
    {
        w_->List1->setCurrentRow(0);
        w_->File1_DblClick();
        QCOMPARE(w_->lblTime->text(), QString("0 : 2 / 0 : 0"));
        QCOMPARE(w_->state.TotalSeconds, 2);
        // The two-second sweep ends; the AVI that follows is loaded and played in its window.
        QTRY_COMPARE_WITH_TIMEOUT(w_->state.CurrentFile, QString("Test Picture.avi"), 6000);
        QCOMPARE(w_->windowTitle(), QString("Vspl - PLAYING"));
        QVERIFY(frmAVI::Window() && frmAVI::Window()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!frmAVI::Window()->picAVI->frame().isNull(), 5000);
        w_->CmdBtn_Click(1);
        QCOMPARE(w_->windowTitle(), QString("Vesprine MediaPlayer"));
    }
};

QTEST_MAIN(PlaybackTest)
#include "playback_test.moc"
