// The transport labels PLAY, STOP, PAUSE, BACK, NEXT, FOLDER SELECT and the two repeat modes.
#include "frmMain.h"

#include "companions/frmAVI.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/FileListBox.h"

#include <QListWidget>

namespace vspl {

namespace {
// The foreground colours a repeat label takes while its mode is chosen; an unchosen label goes
// back to kNotChosenColour.
constexpr std::uint32_t kOneRepeatOn = 0x00C0C0FF;
constexpr std::uint32_t kAllRepeatOn = 0x00FFC0C0;
} // namespace

void frmMain::wireTransport()
{
    // Each transport label, from CmdPlay up to but not including CmdCount, hands its own index to
    // CmdBtn_Click through the captured i.
    for (int i = CmdPlay; i < CmdCount; ++i)
        connect(CmdBtn[i], &LabelButton::clicked, this, [this, i] { CmdBtn_Click(i); });
    connect(lblOneRepeat, &LabelButton::clicked, this, &frmMain::lblOneRepeat_Click);
    connect(lblAllRepeat, &LabelButton::clicked, this, &frmMain::lblAllRepeat_Click);
    connect(File1, &FileListBox::click, this, &frmMain::File1_Click);
    connect(File1, &FileListBox::dblClick, this, &frmMain::File1_DblClick);
    // The double click loads whatever entry File1 has selected (LoadSelected reads
    // File1->listIndex()), not the List1 item itself.
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { File1_DblClick(); });
    // Closing the engine settings window opens the current track again with the new options.
    connect(this, &frmMain::ReloadCurrentTrackRequested, this, &frmMain::File1_Click);
    connect(&Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(&Timer2, &QTimer::timeout, this, &frmMain::Timer2_Timer);
    // picNowSeekBar sits at the bar's left edge (setProgressTwips places it at 0,0), so an x taken
    // in either widget is the same distance from the bar's left; the mouse button is ignored.
    const auto seek = [this](Qt::MouseButton, QPoint pos) { picSeekBar_MouseDown(PxToTwipsX(pos.x())); };
    connect(picSeekBar, &SeekBarBox::mouseDown, this, seek);
    connect(picNowSeekBar, &SeekBarBox::mouseDown, this, seek);
    connect(lblStep, &LabelButton::pressed, this, [this] { StepPress(true); });
    connect(lblPrev, &LabelButton::pressed, this, [this] { StepPress(false); });
    // Releasing either label ends the stepping that its press started, whichever direction it was.
    connect(lblStep, &LabelButton::released, this, &frmMain::StepRelease);
    connect(lblPrev, &LabelButton::released, this, &frmMain::StepRelease);
}

void frmMain::CmdBtn_Click(int index)
{
    auto& P = Program();
    Playback& track = Playback::instance();
    switch (index) {
    case CmdPlay: { // PLAY
        track.play();
        // While MPEG audio plays, the engine settings picture shows as unusable.
        if (track.mpegAudio())
            SetSettingsImage(false);
        // With the status set to Playing below, PlayerPlaying() becomes true, so a later selection
        // keeps playing.
        trackStarted_ = true;
        if (state.CurrentExt == QLatin1String("avi"))
            frmAVI::BringToFront();
        Timer1.start();
        SetStatus(PlayStatus::Playing);
        CmdBtn[CmdPlay]->setEnabled(false);
        CmdBtn[CmdStop]->setEnabled(true);
        CmdBtn[CmdPause]->setEnabled(true);
        // While playing, PLAY and FOLDER SELECT are off; STOP restores them.
        CmdBtn[CmdFolderSelect]->setEnabled(false);
        break;
    }
    case CmdStop: { // STOP
        track.stop();
        // The bar empties and the time shows zero against the track's total length.
        setProgressTwips(0);
        lblTime->setText(TimeText(track.totalSeconds(), 0));
        if (track.mpegAudio()) {
            // The engine settings can be changed again, and the lyrics show their start.
            SetSettingsImage(true);
            RefreshLyrics(1);
        }
        // A stopped track is not carried on by the next selection: PlayerPlaying() is now false.
        trackStarted_ = false;
        Timer1.stop();
        SetStatus(PlayStatus::Stopped);
        CmdBtn[CmdPlay]->setEnabled(true);
        CmdBtn[CmdStop]->setEnabled(false);
        CmdBtn[CmdPause]->setEnabled(false);
        CmdBtn[CmdFolderSelect]->setEnabled(true);
        break;
    }
    case CmdPause: { // PAUSE, a toggle
        const Playback::Toggle toggled = track.pauseOrResume();
        // The engine toggled nothing: the caption, timer and labels stay as they were.
        if (toggled == Playback::Toggle::Nothing)
            return;
        const bool resumed = toggled == Playback::Toggle::Resumed;
        SetStatus(resumed ? PlayStatus::Playing : PlayStatus::Paused);
        // A paused track shows the same position until it resumes: no tick while paused.
        if (!resumed && Timer1.isActive()) {
            Timer1.stop();
            // The flag lets LoadSelected restart the timer if another entry is loaded before the
            // resume.
            timer1RestsForPause_ = true;
        } else if (resumed && timer1RestsForPause_) {
            Timer1.start();
            timer1RestsForPause_ = false;
        }
        // PLAY stays off either way and PAUSE stays on, since it is the only way back; STOP, BACK,
        // NEXT, the step labels and the file list work only while the track runs.
        CmdBtn[CmdPlay]->setEnabled(false);
        CmdBtn[CmdStop]->setEnabled(resumed);
        CmdBtn[CmdPause]->setEnabled(true);
        CmdBtn[CmdBack]->setEnabled(resumed);
        CmdBtn[CmdNext]->setEnabled(resumed);
        lblPrev->setEnabled(resumed);
        lblStep->setEnabled(resumed);
        File1->setEnabled(resumed);
        // The seek bar and the music list rest too while MPEG audio is paused.
        if (track.mpegAudio()) {
            DrawSeekBar(resumed);
            List1->setEnabled(resumed);
        }
        break;
    }
    case CmdBack: { // BACK: the start of this track after 3 seconds, else the entry before
        const Playback::Rewind rewound = track.rewindIfPast(3);
        // A rewind keeps the same entry: only the bar and time reset, and the list does not move.
        if (rewound.done) {
            setProgressTwips(0);
            lblTime->setText(TimeText(track.totalSeconds(), 0));
            // The MP3 engine's track plays on with the tick (the device's tick never stopped).
            if (rewound.wasPlaying && track.mpegAudio())
                Timer1.start();
            return;
        }
        // The count and position come from whichever list is shown, as set by ShowTitle.
        const int count = state.ShowTitle ? List1->count() : File1->listCount();
        if (count == 0)
            return;
        const int current = state.ShowTitle ? List1->currentRow() : File1->listIndex();
        // Example: with 5 entries, current 2 goes to 1, current 0 wraps to 4, and no selection
        // (-1) also goes to 4.
        SelectEntry(current > 0 ? current - 1 : count - 1);
        break;
    }
    case CmdNext: { // NEXT, with the wrap to the first entry
        const int count = state.ShowTitle ? List1->count() : File1->listCount();
        if (count == 0)
            return;
        const int current = state.ShowTitle ? List1->currentRow() : File1->listIndex();
        // Example: with 5 entries, current 4 wraps to 0, and no selection (-1) goes to 0.
        SelectEntry(current + 1 >= count ? 0 : current + 1);
        break;
    }
    case CmdFolderSelect: { // FOLDER SELECT
        const QString before = P.FolderPath;
        ShowFolderWindow();
        // Cancelled, or the same folder chosen again: nothing is relisted, so the loaded track is
        // untouched.
        if (P.FolderPath == before)
            return;
        ListFolderPath();
        break;
    }
    default:
        break;
    }
}

void frmMain::ListFolderPath()
{
    savedEntryPending_ = false; // another folder: the saved entry is not loaded after all
    File1->setPath(Program().FolderPath);
    if (File1->listCount() > 0) {
        BuildMusicList();
        List1->setEnabled(true);
        // Selecting the first entry is what loads it, through the list's selection.
        SelectEntry(0);
        lblTitle->setEnabled(true);
        lblTime->setEnabled(true);
        // The settings picture is usable only when the first file is MPEG audio, judged by its
        // extension.
        SetSettingsImage(IsMpegExtension(ExtensionOf(File1->fileName(0))));
        CmdBtn[CmdPlay]->setEnabled(true);
        CmdBtn[CmdStop]->setEnabled(false);
        CmdBtn[CmdPause]->setEnabled(false);
        // With a single entry, BACK and NEXT keep whatever state they already had.
        if (File1->listCount() > 1) {
            CmdBtn[CmdBack]->setEnabled(true);
            CmdBtn[CmdNext]->setEnabled(true);
        }
        lblPrev->setEnabled(true);
        lblStep->setEnabled(true);
        DrawSeekBar(true);
    } else {
        lblTitle->setText(QStringLiteral("Not Ready ..."));
        lblTitle->setEnabled(false);
        lblTime->setText(QStringLiteral(" 0 : 0  /  0 : 0"));
        lblTime->setEnabled(false);
        SetSettingsImage(false);
        // The empty folder closes whatever the engines held before the transport is turned off.
        Playback::instance().closeAll();
        // FOLDER SELECT stays enabled, so another folder can still be chosen.
        DisableTransport();
        DrawSeekBar(false);
        List1->clear();
        List1->setEnabled(false);
    }
}

void frmMain::lblOneRepeat_Click()
{
    // The two repeat modes exclude each other: choosing one clears the other, and clicking the
    // chosen one turns it off.
    if (state.OneRepeat) {
        state.OneRepeat = false;
        lblOneRepeat->setForeColour(kNotChosenColour);
        return;
    }
    state.OneRepeat = true;
    if (state.AllRepeat) {
        state.AllRepeat = false;
        lblAllRepeat->setForeColour(kNotChosenColour);
    }
    lblOneRepeat->setForeColour(kOneRepeatOn);
}

void frmMain::lblAllRepeat_Click()
{
    if (state.AllRepeat) {
        state.AllRepeat = false;
        lblAllRepeat->setForeColour(kNotChosenColour);
        return;
    }
    state.AllRepeat = true;
    if (state.OneRepeat) {
        state.OneRepeat = false;
        lblOneRepeat->setForeColour(kNotChosenColour);
    }
    lblAllRepeat->setForeColour(kAllRepeatOn);
}

} // namespace vspl
