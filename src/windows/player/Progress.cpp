// Timer1: while a track plays, the time label, the progress bar and the lyrics follow the engine;
// at the end of a track the repeat modes decide what comes next. The tick keeps a pace of 100 ms
// but sleeps past the moments when nothing it shows can change: the label and the bar move at
// whole seconds of the position, the lyrics at their next line, the end comes at the length.
#include "frmMain.h"

#include "companions/frmAVI.h"
#include "engines/Vbmp3.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/FileListBox.h"

namespace vspl {

namespace {
double Ratio(double position, double total) { return total > 0 ? position / total : 0.0; }
} // namespace

void frmMain::PlayLoaded()
{
    const bool started = trackStarted_;
    trackStarted_ = true;
    if (Program().IsMpegAudio) {
        if (!started)
            Vbmp3::instance().play();
        return;
    }
    if (!started)
        SendMci(QStringLiteral("play MediaFile"));
    if (state.CurrentExt == QLatin1String("avi"))
        frmAVI::BringToFront();
}

void frmMain::showNextTick(int ms)
{
    if (Timer1.isActive() && Timer1.interval() != ms)
        Timer1.setInterval(ms);
    emit ProgressShown();
}

void frmMain::Timer1_Timer()
{
    auto& P = Program();
    Vbmp3& engine = Vbmp3::instance();
    const double seekBarWidth = PxToTwipsX(picSeekBar->width());
    if (P.IsMpegAudio) {
        RefreshLyrics(1);
        state.EngineState = engine.getState(state.EngineSeconds);
        const std::int32_t total = P.InputInfo.totalSec;
        lblTime->setText(TimeText(total, state.EngineSeconds));
        // A track that reports no length shows an empty bar.
        setProgressTwips(ProgressWidth(Ratio(state.EngineSeconds, total), seekBarWidth));
        if (state.EngineState != VBMP3_STATE_STOPPED) {
            std::int32_t positionMs = 0, lengthMs = 0;
            // Lines of a hidden lyrics window change unseen: it refreshes itself when shown.
            const std::int64_t lyricsMs = P.ShowLyrics != 0 ? engine.nextLyricsMs() : -1;
            const bool known = engine.getPositionMs(positionMs, lengthMs) != VBMP3_STATE_STOPPED;
            showNextTick(known ? NextProgressTickMs(positionMs, lengthMs, lyricsMs) : kTickMs);
            return;
        }
        if (!trackStarted_)
            return; // loaded and never started: stopped where it was loaded, not at its end
        if (state.OneRepeat) {
            engine.seek(0);
            state.SeekSeconds = 0;
            engine.play();
            Timer1.start();  // at its own pace again: the last sleep was the old position's
            return;
        }
    } else {
        RefreshLyrics(0);
        // A device that does not answer has nothing to play: its file failed to open (gone,
        // unreadable, not a file). The track counts as ended, and the list goes on past it.
        const bool answered = SendMci(QStringLiteral("status MediaFile mode")) == 0;
        state.MciMode = answered ? state.MciReturn.text() : QString(kMciModeStopped);
        SendMci(QStringLiteral("set MediaFile time format milliseconds"));
        SendMci(QStringLiteral("status MediaFile Position"));
        const auto positionMs = MciNumber(state.MciReturn);
        const std::int32_t position = positionMs / 1000;
        lblTime->setText(TimeText(state.TotalSeconds, position));
        setProgressTwips(ProgressWidth(Ratio(position, state.TotalSeconds), seekBarWidth));
        if (state.MciMode != kMciModeStopped) {
            // A device's lyrics are the title alone: only the time, the bar and the end move. The
            // length is the one read at the load (whole seconds: the pace quickens a moment early),
            // not asked of the device again at every tick.
            showNextTick(NextProgressTickMs(positionMs, std::int64_t{state.TotalSeconds} * 1000, -1));
            return;
        }
        if (!trackStarted_)
            return; // loaded and never started: stopped where it was loaded, not at its end
        if (state.OneRepeat && answered) {
            SendMci(QStringLiteral("seek MediaFile to start"));
            SendMci(QStringLiteral("play MediaFile"));
            if (state.CurrentExt == QLatin1String("avi"))
                frmAVI::BringToFront();
            Timer1.start();
            SetStatus(PlayStatus::Playing);
            return;
        }
    }

    // The track has ended. The decision counts in File1, whichever list is shown. The entry
    // that follows is started on its own engine, which need not be the one that just ended;
    // loading it does not start it, as nothing plays now.
    trackStarted_ = false;
    const int last = File1->listCount() - 1;
    if (state.CurrentIndex < last) {
        CmdBtn_Click(CmdNext);
        PlayLoaded();
        // The next track's first tick comes at the tick's own pace, not after the sleep chosen
        // for the last moments of this one (up to a second: a short track would end unseen).
        Timer1.start();
        SetStatus(PlayStatus::Playing);
        return;
    }
    if (state.CurrentIndex != last)
        return;
    SelectEntry(0);
    const bool several = File1->listCount() > 1;
    if (several) {
        CmdBtn[CmdBack]->setEnabled(true);
        CmdBtn[CmdNext]->setEnabled(true);
    }
    if (state.AllRepeat) {
        PlayLoaded();
        CmdBtn[CmdPlay]->setEnabled(false);
        CmdBtn[CmdStop]->setEnabled(true);
        CmdBtn[CmdPause]->setEnabled(true);
        CmdBtn[CmdFolderSelect]->setEnabled(false);
        Timer1.start();
        SetStatus(PlayStatus::Playing);
        return;
    }
    if (!P.IsMpegAudio)
        SendMci(QStringLiteral("seek MediaFile to start"));
    CmdBtn[CmdPlay]->setEnabled(true);
    CmdBtn[CmdStop]->setEnabled(false);
    CmdBtn[CmdPause]->setEnabled(false);
    SetSettingsImage(P.IsMpegAudio);
    Timer1.stop();
    CmdBtn[CmdFolderSelect]->setEnabled(true);
    SetStatus(PlayStatus::Stopped);
}

} // namespace vspl
