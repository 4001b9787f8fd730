// Seeking: a press on the seek bar jumps to that point; STEP and PREV move the position one
// second per quarter second while held. Timer1 rests while the user seeks.
#include "frmMain.h"

#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

#include <algorithm>
#include <cmath>

namespace vspl {

namespace {
double Ratio(double position, double total) { return total > 0 ? position / total : 0.0; }
} // namespace

void frmMain::picSeekBar_MouseDown(double xTwips)
{
    const double width = PxToTwipsX(picSeekBar->width());
    const double fraction = RoundHundredths(Ratio(xTwips, width));
    Timer1.stop();
    const Playback::Seek seek = Playback::instance().seekTo(fraction);
    if (seek.moved) {
        lblTime->setText(TimeText(seek.total, seek.seconds));
        setProgressTwips(ProgressWidth(Ratio(xTwips, width), width));
    }
    if (seek.playsOn)
        Timer1.start();
}

void frmMain::StepPress(bool forward)
{
    Playback::instance().stepBegin(forward);
    Timer1.stop();
    Timer2.start();
}

void frmMain::Timer2_Timer()
{
    const double width = PxToTwipsX(picSeekBar->width());
    const Playback::Step step = Playback::instance().stepOnce();
    if (step.bound)
        Timer2.stop();
    lblTime->setText(TimeText(step.total, step.seconds));
    const float bar = ProgressWidth(Ratio(step.seconds, step.total), width);
    if (step.keepVisible)
        setProgressTwips(std::max<std::int32_t>(15, static_cast<std::int32_t>(std::nearbyint(bar))));
    else
        setProgressTwips(bar);
}

void frmMain::StepRelease()
{
    Timer2.stop();
    if (Playback::instance().stepEnd())
        Timer1.start();
}

} // namespace vspl
