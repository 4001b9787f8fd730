// What a screen reader and a keyboard user meet, with the stand-in engine: the accessible
// interfaces of the skinned windows' controls (roles, names, states, the press action), the
// keyboard (Tab in reading order, Space and Enter, the seek bar's Left and Right, Escape from a
// label) and the focus mark.
#include "companions/frmAVI.h"
#include "companions/frmLyrics.h"
#include "dialogs/frmFolder.h"
#include "dialogs/frmHelp.h"
#include "dialogs/frmOption.h"
#include "dialogs/frmSetting.h"
#include "info/frmMIDIInfo.h"
#include "info/frmMPEGInfo.h"
#include "info/frmTech.h"
#include "info/frmWAVEInfo.h"
#include "engines/Vbmp3.h"
#include "player/frmMain.h"
#include "skin/Accessibility.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/FileListBox.h"
#include "vspl/shell.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QListWidget>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace vspl;

namespace {

QAccessibleInterface* A(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

// Whether any pixel of `image` has `colour`.
bool HasColour(const QImage& image, const QColor& colour)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

// The controls of `parent` that Tab reaches (not the parts of a control that takes the focus).
void FocusTakers(QWidget* parent, QList<QWidget*>& out)
{
    for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow())
            continue;
        if (w->focusPolicy() & Qt::TabFocus)
            out << w;
        else
            FocusTakers(w, out);
    }
}

// The label buttons of `window` that keep a rich-text document of their caption (a QLabel that
// takes the focus makes one): each costs kilobytes and draws the caption otherwise.
int LabelsWithDocuments(QWidget* window)
{
    int n = 0;
    for (LabelButton* b : window->findChildren<LabelButton*>())
        for (QObject* o : b->children())
            if (qstrcmp(o->metaObject()->className(), "QWidgetTextControl") == 0)
                ++n;
    return n;
}

// The names the keyboard focus passes with Tab from where it is, `count` times.
QStringList TabWalk(QWidget* window, int count, Qt::Key key = Qt::Key_Tab)
{
    QStringList names;
    for (int i = 0; i < count; ++i) {
        QWidget* from = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(from, key);
        QAccessibleInterface* a = A(QApplication::focusWidget());
        names << (a ? a->text(QAccessible::Name) : QStringLiteral("<none>"));
    }
    return names;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString media_;
    QStringList messages_;

    // A main window on a folder of two (stand-in) tracks, the first loaded, shown and active.
    std::unique_ptr<frmMain> Loaded()
    {
        QFile ini(dir_.filePath("vspl.ini"));
        ini.open(QIODevice::WriteOnly | QIODevice::Truncate);
        ini.write(QStringLiteral("[AppSetting]\nFPath=%1/\nListIndex=0\nShowTitle=False\n").arg(media_).toUtf8());
        ini.close();
        auto w = std::make_unique<frmMain>(AppPaths{QStringLiteral(VSPL_STANDIN_DIR), dir_.filePath("vspl.ini")});
        if (!w->Load())
            return nullptr;
        w->show();
        w->activateWindow();
        if (!QTest::qWaitForWindowActive(w.get()))
            return nullptr;
        return w;
    }

private slots:
    void initTestCase()
    {
        media_ = dir_.filePath("media");
        QDir().mkpath(media_);
        for (const char* name : {"a.mp3", "b.mp3"}) {
            QFile f(media_ + "/" + name);
            f.open(QIODevice::WriteOnly);
            f.write(QByteArray(4096, '\0'));
        }
    }

    void init()
    {
        Program() = ProgramState{};
        Vbmp3::instance().unload();
        messages_.clear();
        shell::SetMessageHandler([this](shell::MessageIcon, const QString&, const QString& text) {
            messages_ << text;
        });
    }
    void cleanup() { shell::SetMessageHandler(nullptr); }

    void spokenNames_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("spoken");
        QTest::newRow("letter-spaced") << " P L A Y " << "Play";
        QTest::newRow("two letters kept") << "O  K" << "OK";
        QTest::newRow("one space OK") << "O K" << "OK";
        QTest::newRow("capitals as a sentence") << "ONE REPEAT" << "One repeat";
        QTest::newRow("framing dashes") << "- FILE LIST -" << "File list";
        QTest::newRow("mixed case kept") << " Vesprine MediaPlayer " << "Vesprine MediaPlayer";
        QTest::newRow("fraction") << " 1  /  2 " << "1/2";
        QTest::newRow("path kept") << "/home/A B" << "/home/A B";
        QTest::newRow("empty") << "" << "";
    }
    void spokenNames()
    {
        QFETCH(QString, caption);
        QFETCH(QString, spoken);
        QCOMPARE(SpokenName(caption), spoken);
    }

    // Every control of the main window as a screen reader meets it.
    void mainWindowTree()
    {
        auto w = Loaded();
        QVERIFY(w);
        QAccessibleInterface* win = A(w.get());
        QCOMPARE(win->role(), QAccessible::Window);
        QCOMPARE(win->text(QAccessible::Name), QString("Vesprine MediaPlayer"));

        const struct {
            LabelButton* control;
            QAccessible::Role role;
            const char* name;
        } controls[] = {
            {w->lblVer, QAccessible::PushButton, "About"},
            {w->imgOption, QAccessible::PushButton, "Options"},
            {w->imgSetting, QAccessible::PushButton, "Engine settings"},
            {w->MinBtn, QAccessible::PushButton, "Minimise"},
            {w->EndBtn, QAccessible::PushButton, "Close"},
            {w->CmdBtn[frmMain::CmdPlay], QAccessible::PushButton, "Play"},
            {w->CmdBtn[frmMain::CmdStop], QAccessible::PushButton, "Stop"},
            {w->CmdBtn[frmMain::CmdPause], QAccessible::PushButton, "Pause"},
            {w->CmdBtn[frmMain::CmdBack], QAccessible::PushButton, "Back"},
            {w->CmdBtn[frmMain::CmdNext], QAccessible::PushButton, "Next"},
            {w->CmdBtn[frmMain::CmdFolderSelect], QAccessible::PushButton, "Folder select"},
            {w->lblPrev, QAccessible::PushButton, "Step back"},
            {w->lblStep, QAccessible::PushButton, "Step forward"},
            {w->lblVolume, QAccessible::PushButton, "Volume"},
            {w->lblOneRepeat, QAccessible::CheckBox, "One repeat"},
            {w->lblAllRepeat, QAccessible::CheckBox, "All repeat"},
            {w->lblLyrics, QAccessible::CheckBox, "Lyrics"},
            {w->Label2, QAccessible::CheckBox, "Music list"},
            {w->lblTime, QAccessible::StaticText, nullptr},
        };
        for (const auto& c : controls) {
            QAccessibleInterface* a = A(c.control);
            QVERIFY(a);
            QCOMPARE(a->role(), c.role);
            if (c.name)
                QCOMPARE(a->text(QAccessible::Name), QString(c.name));
            if (c.role == QAccessible::StaticText) {
                QCOMPARE(a->text(QAccessible::Name), c.control->text());
                QVERIFY(!a->state().focusable);
                continue;
            }
            QVERIFY2(a->state().focusable, c.name);
            // A disabled label offers no press (PAUSE while nothing plays).
            QCOMPARE(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                     c.control->isEnabled());
            QCOMPARE(bool(a->state().checkable), c.role == QAccessible::CheckBox);
        }
        // The title: its text as written, with what pressing it does.
        QCOMPARE(A(w->lblTitle)->text(QAccessible::Name), w->lblTitle->text().trimmed());
        QCOMPARE(A(w->lblTitle)->text(QAccessible::Description), QString("Track information"));

        // The seek bar: a slider over the track, with no parts of its own.
        QAccessibleInterface* bar = A(w->picSeekBar);
        QCOMPARE(bar->role(), QAccessible::Slider);
        QCOMPARE(bar->text(QAccessible::Name), QString("Position"));
        QCOMPARE(bar->childCount(), 0);
        QAccessibleValueInterface* v = bar->valueInterface();
        QVERIFY(v);
        QCOMPARE(v->minimumValue().toDouble(), 0.0);
        QCOMPARE(v->maximumValue().toDouble(), w->TrackLengthMs() / 1000.0);
        QCOMPARE(v->currentValue().toDouble(), w->TrackPositionMs() / 1000.0);
    }

    // Every window is a dialog or a frame named by its caption; whatever Tab reaches in it has a
    // name, and every label button is a button or check box that can be pressed.
    void everyWindowNamedAndItsControlsToo()
    {
        QWidget mainStandIn;
        std::vector<std::unique_ptr<QWidget>> windows;
        windows.emplace_back(new frmHelp);
        windows.emplace_back(new frmVer);
        windows.emplace_back(new frmOption);
        windows.emplace_back(new frmSetting);
        windows.emplace_back(new frmFolder);
        windows.emplace_back(new frmMPEGInfo);
        windows.emplace_back(new frmTech);
        windows.emplace_back(new frmWAVEInfo);
        windows.emplace_back(new frmMIDIInfo);
        windows.emplace_back(new frmLyrics(&mainStandIn));
        windows.emplace_back(new frmAVI(&mainStandIn));
        for (const auto& w : windows) {
            const QByteArray what = w->metaObject()->className();
            QAccessibleInterface* a = A(w.get());
            QVERIFY2(a, what);
            QCOMPARE(a->role(), qobject_cast<DialogWindow*>(w.get()) ? QAccessible::Dialog : QAccessible::Window);
            QCOMPARE(a->text(QAccessible::Name), w->windowTitle());
            QList<QWidget*> controls;
            FocusTakers(w.get(), controls);
            for (QWidget* c : controls) {
                QAccessibleInterface* ca = A(c);
                QVERIFY2(ca, what);
                const QByteArray control = what + " " + c->metaObject()->className() + " " + c->objectName().toUtf8();
                QVERIFY2(!ca->text(QAccessible::Name).trimmed().isEmpty() || !c->isVisibleTo(w.get()),
                         control.constData());
                if (auto* b = qobject_cast<LabelButton*>(c)) {
                    QVERIFY2(ca->role() == QAccessible::PushButton || ca->role() == QAccessible::CheckBox,
                             control.constData());
                    QCOMPARE(ca->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()),
                             b->isEnabled());
                }
            }
        }
    }

    // The press action is a click: the switch flips and says so; a disabled label does nothing.
    void pressActionDoesWhatAClickDoes()
    {
        auto w = Loaded();
        QVERIFY(w);
        QAccessibleInterface* repeat = A(w->lblOneRepeat);
        QVERIFY(!repeat->state().checked);
        // The press runs from the event loop (a modal window it opens must not hold the call).
        repeat->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QVERIFY(!w->state.OneRepeat);
        QTRY_VERIFY(w->state.OneRepeat);
        QVERIFY(repeat->state().checked);
        QVERIFY(!w->lblOneRepeat->isPressed());
        repeat->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
        QTRY_VERIFY(!w->state.OneRepeat);
        QVERIFY(!repeat->state().checked);

        QSignalSpy clicks(w->CmdBtn[frmMain::CmdPause], &LabelButton::clicked);
        QVERIFY(!w->CmdBtn[frmMain::CmdPause]->isEnabled());
        A(w->CmdBtn[frmMain::CmdPause])->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCoreApplication::processEvents(); // where the press would run
        QCOMPARE(clicks.size(), 0);
        QVERIFY(!A(w->CmdBtn[frmMain::CmdPause])->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }

    // Tab walks the controls in reading order, from the file list on; Shift+Tab walks back.
    void tabFollowsReadingOrder()
    {
        auto w = Loaded();
        QVERIFY(w);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w->File1));
        // STOP and PAUSE are disabled while nothing plays: Tab passes them.
        const QStringList forward = TabWalk(w.get(), 19);
        const QStringList expected = {"About", "Options", "Engine settings", "Minimise", "Close",
                                      w->lblTitle->text().trimmed(), "Step back", "Play", "Step forward",
                                      "One repeat", "All repeat", "Volume", "Lyrics", "Back",
                                      "Next", "Folder select", "Position", "Music list", "File list"};
        QCOMPARE(forward, expected);
        QCOMPARE(TabWalk(w.get(), 2, Qt::Key_Backtab), (QStringList{"Music list", "Position"}));
        // Focused, renamed, refonted, enabled and disabled: still plain labels.
        w->lblTitle->setText(QStringLiteral("another"));
        w->lblTitle->setFont(PlainFont());
        w->DisableTransport();
        QCOMPARE(LabelsWithDocuments(w.get()), 0);
    }

    // Space and Enter press the focused label: one click per press, however long the key
    // repeats; the pressed look while it is held.
    void spaceAndEnterPressTheFocusedLabel_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("space") << int(Qt::Key_Space);
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("enter") << int(Qt::Key_Enter);
    }
    void spaceAndEnterPressTheFocusedLabel()
    {
        QFETCH(int, key);
        auto w = Loaded();
        QVERIFY(w);
        LabelButton* repeat = w->lblAllRepeat;
        repeat->setFocus(Qt::TabFocusReason);
        QSignalSpy clicks(repeat, &LabelButton::clicked);
        QTest::sendKeyEvent(QTest::Press, repeat, Qt::Key(key), QString(), Qt::NoModifier);
        QVERIFY(repeat->isPressed());
        QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(repeat, &again);
        QKeyEvent repeatUp(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(repeat, &repeatUp);
        QCOMPARE(clicks.size(), 0);
        QTest::sendKeyEvent(QTest::Release, repeat, Qt::Key(key), QString(), Qt::NoModifier);
        QCOMPARE(clicks.size(), 1);
        QVERIFY(!repeat->isPressed());
        QVERIFY(w->state.AllRepeat);
    }

    // Left and Right on the focused seek bar press PREV and STEP while held.
    void arrowsOnTheSeekBarArePrevAndStep_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("forward");
        QTest::newRow("left") << int(Qt::Key_Left) << false;
        QTest::newRow("right") << int(Qt::Key_Right) << true;
    }
    void arrowsOnTheSeekBarArePrevAndStep()
    {
        QFETCH(int, key);
        QFETCH(bool, forward);
        auto w = Loaded();
        QVERIFY(w);
        LabelButton* label = forward ? w->lblStep : w->lblPrev;
        QVERIFY(label->isEnabled());
        w->picSeekBar->setFocus(Qt::TabFocusReason);
        QSignalSpy pressed(label, &LabelButton::pressed), released(label, &LabelButton::released);
        QTest::sendKeyEvent(QTest::Press, w->picSeekBar, Qt::Key(key), QString(), Qt::NoModifier);
        QKeyEvent again(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(w->picSeekBar, &again);
        QVERIFY(label->isPressed());
        QCOMPARE(pressed.size(), 1);
        QTest::sendKeyEvent(QTest::Release, w->picSeekBar, Qt::Key(key), QString(), Qt::NoModifier);
        QCOMPARE(released.size(), 1);
        QVERIFY(!label->isPressed());

        // Not while the labels are disabled (no track).
        w->DisableTransport();
        QTest::sendKeyEvent(QTest::Press, w->picSeekBar, Qt::Key(key), QString(), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w->picSeekBar, Qt::Key(key), QString(), Qt::NoModifier);
        QCOMPARE(pressed.size(), 1);
    }

    // The focus mark shows from a Tab on, in the skin's colour, and never for the mouse.
    void focusMarkOnlyForTheKeyboard()
    {
        auto w = Loaded();
        QVERIFY(w);
        const QColor mark = Colour(kChosenColour);
        LabelButton* play = w->CmdBtn[frmMain::CmdPlay];
        const QImage plain = play->grab().toImage();
        QVERIFY(!HasColour(plain, mark));
        // A press (released away from it, so nothing plays) takes no focus and marks nothing.
        QTest::mousePress(play, Qt::LeftButton);
        QTest::mouseRelease(play, Qt::LeftButton, {}, QPoint(-20, -20));
        QVERIFY(!play->hasFocus());
        QCOMPARE(play->grab().toImage(), plain);
        // Tab to it: marked.
        w->lblPrev->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(w->lblPrev, Qt::Key_Tab);
        QVERIFY(play->hasFocus());
        QVERIFY(FocusMarkShown());
        QVERIFY(HasColour(play->grab().toImage(), mark));
        // A mouse press anywhere hides it again, though the focus stays.
        QTest::mousePress(w->lblTime, Qt::LeftButton);
        QTest::mouseRelease(w->lblTime, Qt::LeftButton);
        QVERIFY(play->hasFocus());
        QVERIFY(!FocusMarkShown());
        QCOMPARE(play->grab().toImage(), plain);
    }

    // Escape on a dialog's label reached with Tab closes it as Escape in its text does.
    void escapeFromAFocusedLabelClosesTheDialog()
    {
        frmHelp help;
        help.Load(0, dir_.path());
        help.show();
        QVERIFY(QTest::qWaitForWindowExposed(&help));
        help.Label3->setFocus(Qt::TabFocusReason);
        QTest::keyPress(help.Label3, Qt::Key_Escape);
        QVERIFY(help.Label3->isPressed());
        QTest::keyRelease(help.Label3, Qt::Key_Escape);
        QVERIFY(help.isUnloaded());
        QCOMPARE(A(&help)->role(), QAccessible::Dialog);
        QCOMPARE(A(&help)->text(QAccessible::Name), QString("How to"));
        QCOMPARE(A(help.Label3)->text(QAccessible::Name), QString("OK"));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
