// Seeking: a press on the seek bar jumps to that point; STEP and PREV move the position one
// second per quarter second while held. Timer1 rests while the user seeks.
#include "frmMain.h"

#include "engines/Vbmp3.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vspl {

namespace {

// A number of seconds as the 16-bit position: nearest whole second, halves to even, clamped so
// a long track never wraps to a negative position.
std::int16_t ToSeconds16(double seconds)
{
    const double r = std::nearbyint(seconds);
    return static_cast<std::int16_t>(std::clamp(r, 0.0, double(std::numeric_limits<std::int16_t>::max())));
}

double Ratio(double position, double total) { return total > 0 ? position / total : 0.0; }

} // namespace

void frmMain::picSeekBar_MouseDown(double xTwips)
{
    auto& P = Program();
    Vbmp3& engine = Vbmp3::instance();
    const double width = PxToTwipsX(picSeekBar->width());
    const double fraction = RoundHundredths(Ratio(xTwips, width));
    Timer1.stop();

    if (P.IsMpegAudio) {
        const std::int32_t total = P.InputInfo.totalSec;
        std::int32_t position = 0;
        state.SeekStartState = engine.getState(position);
        state.SeekSeconds = ToSeconds16(position);
        const auto seekThere = [&] {
            state.SeekSeconds = ToSeconds16(fraction * total);
            engine.seek(state.SeekSeconds);
            lblTime->setText(TimeText(total, state.SeekSeconds));
            setProgressTwips(ProgressWidth(Ratio(xTwips, width), width));
        };
        if (state.SeekStartState == VBMP3_STATE_STOPPED || state.SeekStartState == VBMP3_STATE_PAUSED) {
            if (state.SeekStartState == VBMP3_STATE_STOPPED) {
                // Hold the track paused, so PLAY resumes from the chosen place.
                engine.play();
                engine.pause();
            }
            state.ResumeOnPlay = true;
            seekThere();
        } else if (state.SeekStartState == VBMP3_STATE_PLAYING) {
            engine.pause();
            state.ResumeOnPlay = false;
            seekThere();
            engine.restart();
            Timer1.start();
        }
        return;
    }

    MciCommand(QStringLiteral("status MediaFile mode"), state.MciSeekReturn);
    setProgressTwips(ProgressWidth(Ratio(xTwips, width), width));
    const double target = std::nearbyint(fraction * state.TotalSeconds * 1000.0);
    SendMci(QStringLiteral("seek MediaFile to %1").arg(static_cast<qint64>(std::max(0.0, target))));
    SendMci(QStringLiteral("status MediaFile Position"));
    lblTime->setText(TimeText(state.TotalSeconds, MciNumber(state.MciReturn) / 1000));
    state.MciMode = state.MciSeekReturn.text();
    if (state.MciMode == kMciModePlaying) {
        SendMci(QStringLiteral("play MediaFile"));
        Timer1.start();
    }
}

void frmMain::StepPress(bool forward)
{
    Vbmp3& engine = Vbmp3::instance();
    if (Program().IsMpegAudio) {
        std::int32_t position = 0;
        state.SeekStartState = engine.getState(position);
        state.SeekSeconds = ToSeconds16(position);
        if (state.SeekStartState == VBMP3_STATE_STOPPED) {
            engine.play();
            engine.pause();
            state.ResumeOnPlay = true;
        } else if (state.SeekStartState == VBMP3_STATE_PLAYING) {
            engine.pause();
            state.ResumeOnPlay = false;
        }
    } else {
        MciCommand(QStringLiteral("status MediaFile mode"), state.MciSeekReturn);
    }
    state.StepForward = forward;
    Timer1.stop();
    Timer2.start();
}

void frmMain::Timer2_Timer()
{
    auto& P = Program();
    const double width = PxToTwipsX(picSeekBar->width());
    if (P.IsMpegAudio) {
        // Only SeekSeconds moves until the release; the engine is sent there once.
        const std::int32_t total = P.InputInfo.totalSec;
        if (state.StepForward) {
            if (total - state.SeekSeconds >= 1 && state.SeekSeconds < std::numeric_limits<std::int16_t>::max()) {
                ++state.SeekSeconds;
            } else {
                state.SeekSeconds = ToSeconds16(total);
                Vbmp3::instance().seek(state.SeekSeconds);
                Timer2.stop();
            }
        } else {
            if (state.SeekSeconds >= 1) {
                --state.SeekSeconds;
            } else {
                Vbmp3::instance().seek(0);
                state.SeekSeconds = 0;
                Timer2.stop();
            }
        }
        lblTime->setText(TimeText(total, state.SeekSeconds));
        setProgressTwips(ProgressWidth(Ratio(state.SeekSeconds, total), width));
        return;
    }

    // The device moves at every tick.
    SendMci(QStringLiteral("status MediaFile Position"));
    std::int32_t p = MciNumber(state.MciReturn) / 1000;
    if (state.StepForward) {
        if (state.TotalSeconds - p >= 1) {
            SendMci(QStringLiteral("seek MediaFile to %1").arg(qint64(p) * 1000 + 1000));
        } else {
            SendMci(QStringLiteral("seek MediaFile to end"));
            Timer2.stop();
        }
    } else {
        if (p >= 1) {
            SendMci(QStringLiteral("seek MediaFile to %1").arg(qint64(p) * 1000 - 1000));
        } else {
            SendMci(QStringLiteral("seek MediaFile to start"));
            Timer2.stop();
        }
    }
    SendMci(QStringLiteral("status MediaFile Position"));
    p = MciNumber(state.MciReturn) / 1000;
    lblTime->setText(TimeText(state.TotalSeconds, p));
    const float bar = ProgressWidth(Ratio(p, state.TotalSeconds), width);
    setProgressTwips(std::max<std::int32_t>(15, static_cast<std::int32_t>(std::nearbyint(bar))));
}

void frmMain::StepRelease()
{
    Timer2.stop();
    if (Program().IsMpegAudio) {
        Vbmp3& engine = Vbmp3::instance();
        engine.seek(state.SeekSeconds);
        if (state.SeekStartState == VBMP3_STATE_PLAYING) {
            engine.restart();
            state.ResumeOnPlay = false;
            Timer1.start();
        }
        return;
    }
    state.MciMode = state.MciSeekReturn.text();
    if (state.MciMode == kMciModePlaying) {
        SendMci(QStringLiteral("play MediaFile"));
        Timer1.start();
    }
}

} // namespace vspl
