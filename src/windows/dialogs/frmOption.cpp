#include "frmOption.h"

#include "state/ProgramState.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

namespace vspl {

namespace {
constexpr int kWidth = 3030, kHeight = 1485;
} // namespace

frmOption::frmOption(QWidget* parent) : DialogWindow(kWidth, kHeight, parent)
{
    setWindowTitle(QStringLiteral("Option"));
    // No control takes the focus: the window itself gets the keys.
    setFocusPolicy(Qt::StrongFocus);

    Frame1 = new Frame(this, QStringLiteral(" GLOBAL OPTION "), 120, 120, 2775, 795, kCaptionColour);
    lblInTaskTray = MakeButton(Frame1, tr(" 最小化時にタスクトレイに格納 "), 240, 360, 2355,
                               255, kNotChosenColour, kMoveOnly);
    lblInTaskTray->setCheckedByColour();
    lblInTaskTray->setFont(GothicFont(9, false, true));
    Label1 = MakeButton(this, QStringLiteral("O  K"), 120, 1080, 2775, 255, kCaptionColour, kColourAndMove);

    // Every release after a press on the switch flips it, whatever the button and wherever the
    // mouse was released.
    connect(lblInTaskTray, &LabelButton::released, this, [this](Qt::MouseButton) { InTaskTrayMouseUp(); });
    connect(Label1, &LabelButton::clicked, this, &DialogWindow::Unload);
    addEscape(this, Label1);
}

void frmOption::Load()
{
    centreOnScreen();
    lblInTaskTray->setForeColour(Program().InTaskTray == 1 ? kChosenColour : kNotChosenColour);
}

void frmOption::Show()
{
    Load();
    showModal();
}

void frmOption::InTaskTrayMouseUp()
{
    auto& tray = Program().InTaskTray;
    tray = tray == 0 ? 1 : 0;
    lblInTaskTray->setForeColour(tray == 1 ? kChosenColour : kNotChosenColour);
}

} // namespace vspl
