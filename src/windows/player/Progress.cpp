// Timer1: while a track plays, the time label, the progress bar and the lyrics follow the engine;
// at the end of a track the repeat modes decide what comes next. The tick keeps a pace of 100 ms
// but sleeps past the moments when nothing it shows can change: the label and the bar move at
// whole seconds of the position, the lyrics at their next line, the end comes at the length.
#include "frmMain.h"

#include "companions/frmAVI.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/FileListBox.h"

namespace vspl {

namespace {
double Ratio(double position, double total) { return total > 0 ? position / total : 0.0; }
} // namespace

void frmMain::PlayLoaded()
{
    if (!trackStarted_)
        Playback::instance().start();
    trackStarted_ = true;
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
    Playback& track = Playback::instance();
    const double seekBarWidth = PxToTwipsX(picSeekBar->width());
    // The lyrics lines of MPEG audio follow the engine; a device's file shows its title.
    RefreshLyrics(track.mpegAudio() ? 1 : 0);
    const Playback::Progress progress = track.poll();
    lblTime->setText(TimeText(progress.total, progress.seconds));
    // A track that reports no length shows an empty bar.
    setProgressTwips(ProgressWidth(Ratio(progress.seconds, progress.total), seekBarWidth));
    if (!progress.stopped) {
        // Lines of a hidden lyrics window change unseen: it refreshes itself when shown.
        showNextTick(track.nextPollMs(P.ShowLyrics != 0));
        return;
    }
    if (!trackStarted_)
        return; // loaded and never started: stopped where it was loaded, not at its end
    if (state.OneRepeat && track.repeat()) {
        if (state.CurrentExt == QLatin1String("avi"))
            frmAVI::BringToFront();
        Timer1.start(); // at its own pace again: the last sleep was the old position's
        SetStatus(PlayStatus::Playing);
        return;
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
    track.rewindAfterEnd();
    CmdBtn[CmdPlay]->setEnabled(true);
    CmdBtn[CmdStop]->setEnabled(false);
    CmdBtn[CmdPause]->setEnabled(false);
    SetSettingsImage(track.mpegAudio());
    Timer1.stop();
    CmdBtn[CmdFolderSelect]->setEnabled(true);
    SetStatus(PlayStatus::Stopped);
}

} // namespace vspl
