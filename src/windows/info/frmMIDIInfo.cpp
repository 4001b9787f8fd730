/*
 * Builds the MIDI information window: a frame of three labels and an OK button, with Timer1
 * setting the labels again from Program().MidiInfo every 500 ms. Open goes through OpenInfoWindow
 * with loaded_ as its slot, so a loaded window is only brought forward, and a new one is made and
 * loaded otherwise.
 */
#include "frmMIDIInfo.h"

#include "InfoWindow.h"
#include "state/ProgramState.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

namespace vspl {

namespace {
constexpr int kWidth = 3570, kHeight = 2115;
constexpr std::uint32_t kInfoColour = 0x00FFFF80;
} // namespace

// A QPointer, so it becomes null once the unloaded window is deleted; Loaded also checks
// isUnloaded for the time before that deletion.
QPointer<frmMIDIInfo> frmMIDIInfo::loaded_;

frmMIDIInfo::frmMIDIInfo(QWidget* parent) : DialogWindow(kWidth, kHeight, parent)
{
    setWindowTitle(QStringLiteral("MIDI Information"));
    setFocusPolicy(Qt::StrongFocus);

    Frame1 = new Frame(this, QStringLiteral(" INFORMATION "), 120, 120, 3315, 1455, kCaptionColour);
    lblFormat = new StaticLabel(Frame1, QString(), 240, 420, 2835, 195, kInfoColour);
    lblTracks = new StaticLabel(Frame1, QString(), 240, 720, 2835, 195, kInfoColour);
    lblDivision = new StaticLabel(Frame1, QString(), 240, 1020, 2835, 195, kInfoColour);
    Label1 = MakeButton(this, QStringLiteral("O  K"), 120, 1740, 3315, 255, kCaptionColour, kColourAndMove);

    Timer1.setInterval(500);
    connect(&Timer1, &QTimer::timeout, this, &frmMIDIInfo::Timer1_Timer);
    connect(Label1, &LabelButton::clicked, this, &DialogWindow::Unload);
    // Unloading stops the refresh, so the labels are no longer set after OK.
    connect(this, &DialogWindow::unloaded, &Timer1, &QTimer::stop);
    addEscape(this, Label1);
}

void frmMIDIInfo::Load()
{
    centreOnScreen();
    // Fills the labels at once, because the timer's first tick comes only 500 ms after start.
    Timer1_Timer();
    Timer1.start();
}

void frmMIDIInfo::Timer1_Timer()
{
    const MidiInfo& m = Program().MidiInfo;
    lblFormat->setText(QStringLiteral("Format : ") + QString::number(m.format));
    lblTracks->setText(QStringLiteral("Tracks : ") + QString::number(m.tracks));
    lblDivision->setText(QStringLiteral("Division : ") + QString::number(m.division));
}

frmMIDIInfo* frmMIDIInfo::Open(QWidget* parent)
{
    // The lambda runs only when no loaded window exists; otherwise parent is unused.
    return OpenInfoWindow(loaded_, [parent] {
        auto* w = new frmMIDIInfo(parent);
        w->Load();
        return w;
    });
}

frmMIDIInfo* frmMIDIInfo::Loaded()
{
    return loaded_ && !loaded_->isUnloaded() ? loaded_.data() : nullptr;
}

} // namespace vspl
