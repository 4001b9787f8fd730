// The MP3 engine settings window: the choices edit the live records, the buffer boxes take
// digits only, OK takes the output rate, CANCEL restores both records, Escape presses CANCEL.
#include "dialogs/frmSetting.h"
#include "state/ProgramState.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QTimer>

using namespace vspl;

namespace {
// Puts both records in a known state before each test; in DecodeOption the first two fields are
// zero and freqLimit is 25000.
void FreshSettings()
{
    auto& P = Program();
    P.DecodeOption = {0, 0, 25000};
    P.EngineOption.inputBlock = 32;
    P.EngineOption.inputSleep = 30;
    P.EngineOption.outputBlock = 16;
    P.EngineOption.outputSleep = 10;
}
// Returns the text of the first selected entry, or an empty string when nothing is selected.
QString Selected(const QListWidget* list)
{
    const auto s = list->selectedItems();
    return s.isEmpty() ? QString() : s.front()->text();
}
} // namespace

class frmSettingTest : public QObject {
    Q_OBJECT
private slots:
    void init() { FreshSettings(); }
    void freshSettingsAreShownAsListed();
    void versionText_data();
    void versionText();
    void samplingChoiceThenCancelRestoresBothRecords();
    void choicesOutsideTheLabelsHighlightNothing();
    void deleteEmptiesABoxAndItKeepsTheLastNumber();
    void lettersBackspaceAndPasteAreRefused();
    void numberBeyondSixteenBitsIsClamped();
    void escapeHeldPressesCancelOnceEnterDoesNotClose();
    void outputRateTakenOnOkOnly();
    void rateNoneOfTheEntriesStaysOnOk();
    void showReturnsAfterOk();
};

void frmSettingTest::freshSettingsAreShownAsListed()
{
    frmSetting w;
    // Supplies the engine version in hundredths instead of asking the engine, so the label text is
    // fixed.
    w.setVersionSource([] { return 152; });
    w.Load();
    QCOMPARE(w.List1->count(), 10);
    QCOMPARE(w.List1->item(0)->text(), QString("5000"));
    QCOMPARE(w.List1->item(9)->text(), QString("50000"));
    QCOMPARE(w.lblDLLVersion->text(), QString("DLL VERSION : 1.52"));
    // reduction 0 and convert 0 mark the first label of each row as chosen.
    QCOMPARE(w.lblOutputSam[0]->foreColour(), kChosenColour);
    QCOMPARE(w.lblOutputSam[1]->foreColour(), kNotChosenColour);
    QCOMPARE(w.lblOutputSam[2]->foreColour(), kNotChosenColour);
    QCOMPARE(w.lblChannels[0]->foreColour(), kChosenColour);
    QCOMPARE(w.lblChannels[1]->foreColour(), kNotChosenColour);
    // The stored rate 25000 is one of the ten entries, so it is selected.
    QCOMPARE(Selected(w.List1), QString("25000"));
    QCOMPARE(w.txtInputFrame->text(), QString("32"));
    QCOMPARE(w.txtInputSleep->text(), QString("30"));
    QCOMPARE(w.txtOutputFrame->text(), QString("16"));
    QCOMPARE(w.txtOutputSleep->text(), QString("10"));
    QCOMPARE(w.lblOutputSam[0]->text(), QString(" 1  /  1 "));
    QCOMPARE(w.Label2[1]->text(), QString("CANCEL"));
}

void frmSettingTest::versionText_data()
{
    QTest::addColumn<int>("hundredths");
    QTest::addColumn<QString>("text");
    // The value is shown as hundredths divided by 100 with trailing zeros dropped: 150 gives 1.5,
    // 200 gives 2, 0 gives 0.
    QTest::newRow("1.50") << 150 << "DLL VERSION : 1.5";
    QTest::newRow("1.52") << 152 << "DLL VERSION : 1.52";
    QTest::newRow("2.00") << 200 << "DLL VERSION : 2";
    QTest::newRow("no engine") << 0 << "DLL VERSION : 0";
}

void frmSettingTest::versionText()
{
    QFETCH(int, hundredths);
    QFETCH(QString, text);
    // The text is produced by a static function, without a window.
    QCOMPARE(frmSetting::DllVersionText(hundredths), text);
}

void frmSettingTest::samplingChoiceThenCancelRestoresBothRecords()
{
    frmSetting w;
    w.Load();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A real click through the window: " 1  /  4 ".
    LabelButton* quarter = w.lblOutputSam[2];
    const QPoint at = quarter->mapTo(&w, quarter->rect().center());
    // The click goes to the window at the label's centre, so the window routes the event to the
    // label itself.
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, at);
    QCOMPARE(Program().DecodeOption.reduction, 2); // live at once
    QCOMPARE(quarter->foreColour(), kChosenColour);
    QCOMPARE(w.lblOutputSam[0]->foreColour(), kNotChosenColour);
    // After the release the label is back at its twips rectangle.
    QCOMPARE(quarter->geometry(), TwipsRect(2100, 780, 795, 255)); // back in place
    QTest::mouseClick(w.lblChannels[1], Qt::LeftButton);
    QCOMPARE(Program().DecodeOption.convert, 1);
    // Setting the text updates the live record at once, without OK.
    w.txtOutputSleep->setText("99");
    QCOMPARE(Program().EngineOption.outputSleep, 99);

    // CANCEL puts back both records as they were at Load, undoing the choices and the box edit.
    QTest::mouseClick(w.Label2[1], Qt::LeftButton);
    QVERIFY(w.isUnloaded());
    QCOMPARE(Program().DecodeOption.reduction, 0);
    QCOMPARE(Program().DecodeOption.convert, 0);
    QCOMPARE(Program().EngineOption.outputSleep, 10);
}

void frmSettingTest::choicesOutsideTheLabelsHighlightNothing()
{
    // Values outside both rows mark no label as chosen, and Load does not change them.
    Program().DecodeOption.reduction = 7;
    Program().DecodeOption.convert = -1;
    frmSetting w;
    w.Load();
    for (auto* l : w.lblOutputSam)
        QCOMPARE(l->foreColour(), kNotChosenColour);
    for (auto* l : w.lblChannels)
        QCOMPARE(l->foreColour(), kNotChosenColour);
    QCOMPARE(Program().DecodeOption.reduction, 7);
    QCOMPARE(Program().DecodeOption.convert, -1);
}

void frmSettingTest::deleteEmptiesABoxAndItKeepsTheLastNumber()
{
    frmSetting w;
    w.Load();
    w.show();
    QLineEdit* box = w.txtInputFrame;
    box->setFocus();
    box->setCursorPosition(0);
    QTest::keyClick(box, Qt::Key_Delete); // "32" -> "2"
    QCOMPARE(box->text(), QString("2"));
    QCOMPARE(Program().EngineOption.inputBlock, 2);
    // An empty box does not write to the record, so the record keeps the last number, 2.
    QTest::keyClick(box, Qt::Key_Delete); // empty: the field keeps 2
    QCOMPARE(box->text(), QString());
    QCOMPARE(Program().EngineOption.inputBlock, 2);
    QTest::mouseClick(w.Label2[0], Qt::LeftButton);
    QVERIFY(w.isUnloaded());
    QCOMPARE(Program().EngineOption.inputBlock, 2); // OK does not restore it
    // The list selection was not touched, so OK leaves the rate at its stored value.
    QCOMPARE(Program().DecodeOption.freqLimit, 25000);
}

void frmSettingTest::lettersBackspaceAndPasteAreRefused()
{
    frmSetting w;
    w.Load();
    w.show();
    QLineEdit* box = w.txtInputSleep;
    box->setFocus();
    box->end(false);
    QApplication::clipboard()->setText("77");
    // Letters, signs, space and dot are refused, Backspace is refused, and both paste keys are
    // refused even though the clipboard holds only digits.
    QTest::keyClicks(box, "ab-+ .");
    QTest::keyClick(box, Qt::Key_Backspace);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
    QCOMPARE(box->text(), QString("30"));
    QCOMPARE(Program().EngineOption.inputSleep, 30);
    // Text pasted by the context menu that is not digits is refused too.
    QApplication::clipboard()->setText("1x");
    // A paste through the box's paste slot with non-digit text is refused as well.
    box->paste();
    QCOMPARE(box->text(), QString("30"));
    // Digits pass.
    QTest::keyClicks(box, "5");
    QCOMPARE(box->text(), QString("305"));
    QCOMPARE(Program().EngineOption.inputSleep, 305);
}

void frmSettingTest::numberBeyondSixteenBitsIsClamped()
{
    frmSetting w;
    w.Load();
    w.show();
    QLineEdit* box = w.txtOutputFrame;
    box->setFocus();
    box->end(false);
    // The digits are appended to "16", making 16999, which fits in 16 bits and is stored as is.
    QTest::keyClicks(box, "999"); // 16999
    QCOMPARE(Program().EngineOption.outputBlock, 16999);
    // 169999 is above 32767, so both the record and the box's text become 32767.
    QTest::keyClicks(box, "9"); // 169999
    QCOMPARE(Program().EngineOption.outputBlock, 32767);
    QCOMPARE(box->text(), QString("32767"));
    // A stored value beyond the range is clamped when the box is filled.
    Program().EngineOption.inputBlock = 100000;
    frmSetting again;
    again.Load();
    QCOMPARE(again.txtInputFrame->text(), QString("32767"));
    QCOMPARE(Program().EngineOption.inputBlock, 32767);
    // The saved copy keeps the stored 100000, which is not the clamped value.
    QCOMPARE(again.SavedEngineOption.inputBlock, 100000);
}

void frmSettingTest::escapeHeldPressesCancelOnceEnterDoesNotClose()
{
    // Escape and Return are checked with focus on each of the four boxes and on the list.
    for (int which = 0; which < 5; ++which) {
        FreshSettings();
        frmSetting w;
        w.Load();
        w.show();
        QWidget* boxes[] = {w.txtInputFrame, w.txtInputSleep, w.txtOutputFrame, w.txtOutputSleep, w.List1};
        QWidget* target = boxes[which];
        target->setFocus();
        // Changes reduction to 1, so the last check shows that the held Escape ran CANCEL and
        // restored 0.
        w.OutputSamClick(1);
        // Return in any of these boxes does not close the window.
        QTest::keyClick(target, Qt::Key_Return);
        QVERIFY(!w.isUnloaded());
        const QRect home = w.Label2[1]->geometry();
        QTest::keyPress(target, Qt::Key_Escape);
        QVERIFY(w.Label2[1]->isPressed());
        QCOMPARE(w.Label2[1]->foreColour(), kPressedColour);
        const QRect pressed = w.Label2[1]->geometry();
        // The pressed place is told apart by its top-left corner.
        QVERIFY(pressed.topLeft() != home.topLeft());
        // The key repeats while held: nothing more moves.
        QTest::keyPress(target, Qt::Key_Escape);
        QTest::keyPress(target, Qt::Key_Escape);
        QCOMPARE(w.Label2[1]->geometry(), pressed);
        QVERIFY(w.keyHeld());
        QVERIFY(!w.isUnloaded());
        QTest::keyRelease(target, Qt::Key_Escape);
        QVERIFY(w.isUnloaded());
        QVERIFY(!w.keyHeld());
        QCOMPARE(w.Label2[1]->geometry(), home);
        QCOMPARE(w.Label2[1]->foreColour(), kCaptionColour);
        QCOMPARE(Program().DecodeOption.reduction, 0); // CANCEL, not OK
    }
}

void frmSettingTest::outputRateTakenOnOkOnly()
{
    for (const bool ok : {false, true}) {
        FreshSettings();
        frmSetting w;
        w.Load();
        w.show();
        w.List1->setFocus();
        // Down moves the selection from 25000 to the next entry, 30000; the record is not changed
        // yet.
        QTest::keyClick(w.List1, Qt::Key_Down); // 30000
        QCOMPARE(Program().DecodeOption.freqLimit, 25000);
        // Index 0 is OK and 1 is CANCEL; only OK writes the selected rate.
        w.Label2Click(ok ? 0 : 1);
        QCOMPARE(Program().DecodeOption.freqLimit, ok ? 30000 : 25000);
    }
}

void frmSettingTest::rateNoneOfTheEntriesStaysOnOk()
{
    // 22050 is not in the list, so nothing is selected and OK has no rate to take.
    Program().DecodeOption.freqLimit = 22050;
    frmSetting w;
    w.Load();
    w.show();
    w.List1->setFocus(); // focus makes an entry current, not selected
    QCOMPARE(Selected(w.List1), QString());
    w.Label2Click(0);
    QCOMPARE(Program().DecodeOption.freqLimit, 22050);
}

void frmSettingTest::showReturnsAfterOk()
{
    frmSetting w;
    bool ran = false;
    // Runs inside Show's event loop and notes whether the window was visible and unmodified at
    // that point.
    QTimer::singleShot(0, &w, [&] {
        ran = w.isVisible() && w.isWindowModified() == false;
        // Chooses reduction 1, which the OK click that follows keeps.
        w.lblOutputSam[1]->click();
        QTest::mouseClick(w.Label2[0], Qt::LeftButton);
    });
    w.Show();
    QVERIFY(ran);
    QVERIFY(!w.isVisible());
    QCOMPARE(Program().DecodeOption.reduction, 1);
}

QTEST_MAIN(frmSettingTest)
#include "frmSetting_test.moc"
