// The transport labels PLAY, STOP, PAUSE, BACK, NEXT, FOLDER SELECT and the two repeat modes.
#include "frmMain.h"

#include "companions/frmAVI.h"
#include "engines/Vbmp3.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/FileListBox.h"

#include <QListWidget>

namespace vspl {

namespace {
constexpr std::uint32_t kOneRepeatOn = 0x00C0C0FF;
constexpr std::uint32_t kAllRepeatOn = 0x00FFC0C0;
} // namespace

void frmMain::wireTransport()
{
    for (int i = CmdPlay; i < CmdCount; ++i)
        connect(CmdBtn[i], &LabelButton::clicked, this, [this, i] { CmdBtn_Click(i); });
    connect(lblOneRepeat, &LabelButton::clicked, this, &frmMain::lblOneRepeat_Click);
    connect(lblAllRepeat, &LabelButton::clicked, this, &frmMain::lblAllRepeat_Click);
    connect(File1, &FileListBox::click, this, &frmMain::File1_Click);
    connect(File1, &FileListBox::dblClick, this, &frmMain::File1_DblClick);
    connect(List1, &QListWidget::itemDoubleClicked, this, [this] { File1_DblClick(); });
    // Closing the engine settings window opens the current track again with the new options.
    connect(this, &frmMain::ReloadCurrentTrackRequested, this, &frmMain::File1_Click);
    connect(&Timer1, &QTimer::timeout, this, &frmMain::Timer1_Timer);
    connect(&Timer2, &QTimer::timeout, this, &frmMain::Timer2_Timer);
    const auto seek = [this](Qt::MouseButton, QPoint pos) { picSeekBar_MouseDown(PxToTwipsX(pos.x())); };
    connect(picSeekBar, &SeekBarBox::mouseDown, this, seek);
    connect(picNowSeekBar, &SeekBarBox::mouseDown, this, seek);
    connect(lblStep, &LabelButton::pressed, this, [this] { StepPress(true); });
    connect(lblPrev, &LabelButton::pressed, this, [this] { StepPress(false); });
    connect(lblStep, &LabelButton::released, this, &frmMain::StepRelease);
    connect(lblPrev, &LabelButton::released, this, &frmMain::StepRelease);
}

void frmMain::CmdBtn_Click(int index)
{
    auto& P = Program();
    Vbmp3& engine = Vbmp3::instance();
    switch (index) {
    case CmdPlay: { // PLAY
        if (P.IsMpegAudio) {
            if (state.ResumeOnPlay)
                engine.restart();
            else
                engine.play();
            SetSettingsImage(false);
        } else {
            SendMci(QStringLiteral("play MediaFile"));
        }
        trackStarted_ = true;
        if (state.CurrentExt == QLatin1String("avi"))
            frmAVI::BringToFront();
        Timer1.start();
        SetStatus(PlayStatus::Playing);
        CmdBtn[CmdPlay]->setEnabled(false);
        CmdBtn[CmdStop]->setEnabled(true);
        CmdBtn[CmdPause]->setEnabled(true);
        CmdBtn[CmdFolderSelect]->setEnabled(false);
        break;
    }
    case CmdStop: { // STOP
        if (P.IsMpegAudio) {
            engine.stop();
            engine.seek(0);
            setProgressTwips(0);
            state.ResumeOnPlay = false;
            state.SeekSeconds = 0;
            lblTime->setText(TimeText(P.InputInfo.totalSec, 0));
            SetSettingsImage(true);
            RefreshLyrics(1);
        } else {
            SendMci(QStringLiteral("stop MediaFile"));
            SendMci(QStringLiteral("seek MediaFile to start"));
            lblTime->setText(TimeText(state.TotalSeconds, 0));
            setProgressTwips(0);
        }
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
        bool resumed;
        if (P.IsMpegAudio) {
            state.EngineState = engine.getState(state.EngineSeconds);
            if (state.EngineState == VBMP3_STATE_PLAYING) {
                engine.pause();
                SetStatus(PlayStatus::Paused);
                resumed = false;
            } else if (state.EngineState == VBMP3_STATE_PAUSED) {
                engine.restart();
                SetStatus(PlayStatus::Playing);
                resumed = true;
            } else {
                return;
            }
        } else {
            SendMci(QStringLiteral("status MediaFile mode"));
            state.MciMode = state.MciReturn.text();
            if (state.MciMode == kMciModePlaying) {
                SendMci(QStringLiteral("pause MediaFile"));
                SetStatus(PlayStatus::Paused);
                resumed = false;
            } else if (state.MciMode == kMciModePaused) {
                SendMci(QStringLiteral("resume MediaFile"));
                SetStatus(PlayStatus::Playing);
                resumed = true;
            } else {
                return;
            }
        }
        // A paused track shows the same position until it resumes: no tick while paused.
        if (!resumed && Timer1.isActive()) {
            Timer1.stop();
            timer1RestsForPause_ = true;
        } else if (resumed && timer1RestsForPause_) {
            Timer1.start();
            timer1RestsForPause_ = false;
        }
        CmdBtn[CmdPlay]->setEnabled(false);
        CmdBtn[CmdStop]->setEnabled(resumed);
        CmdBtn[CmdPause]->setEnabled(true);
        CmdBtn[CmdBack]->setEnabled(resumed);
        CmdBtn[CmdNext]->setEnabled(resumed);
        lblPrev->setEnabled(resumed);
        lblStep->setEnabled(resumed);
        File1->setEnabled(resumed);
        if (P.IsMpegAudio) {
            DrawSeekBar(resumed);
            List1->setEnabled(resumed);
        }
        break;
    }
    case CmdBack: { // BACK: the start of this track after 3 seconds, else the entry before
        if (P.IsMpegAudio) {
            state.EngineState = engine.getState(state.EngineSeconds);
            if (state.EngineSeconds > 3) {
                engine.seek(0);
                setProgressTwips(0);
                lblTime->setText(TimeText(P.InputInfo.totalSec, 0));
                if (state.EngineState == VBMP3_STATE_PLAYING) {
                    engine.play();
                    Timer1.start();
                }
                return;
            }
        } else {
            MciCommand(QStringLiteral("status MediaFile mode"), state.MciSeekReturn);
            const QString mode = state.MciSeekReturn.text();
            SendMci(QStringLiteral("set MediaFile time format milliseconds"));
            SendMci(QStringLiteral("status MediaFile Position"));
            if (MciNumber(state.MciReturn) / 1000 > 3) {
                SendMci(QStringLiteral("seek MediaFile to start"));
                setProgressTwips(0);
                lblTime->setText(TimeText(state.TotalSeconds, 0));
                if (mode == kMciModePlaying)
                    SendMci(QStringLiteral("play MediaFile"));
                return;
            }
        }
        const int count = state.ShowTitle ? List1->count() : File1->listCount();
        if (count == 0)
            return;
        const int current = state.ShowTitle ? List1->currentRow() : File1->listIndex();
        SelectEntry(current > 0 ? current - 1 : count - 1);
        break;
    }
    case CmdNext: { // NEXT, with the wrap to the first entry
        const int count = state.ShowTitle ? List1->count() : File1->listCount();
        if (count == 0)
            return;
        const int current = state.ShowTitle ? List1->currentRow() : File1->listIndex();
        SelectEntry(current + 1 >= count ? 0 : current + 1);
        break;
    }
    case CmdFolderSelect: { // FOLDER SELECT
        const QString before = P.FolderPath;
        ShowFolderWindow();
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
    Vbmp3& engine = Vbmp3::instance();
    savedEntryPending_ = false; // another folder: the saved entry is not loaded after all
    File1->setPath(Program().FolderPath);
    if (File1->listCount() > 0) {
        BuildMusicList();
        List1->setEnabled(true);
        SelectEntry(0);
        lblTitle->setEnabled(true);
        lblTime->setEnabled(true);
        SetSettingsImage(IsMpegExtension(ExtensionOf(File1->fileName(0))));
        CmdBtn[CmdPlay]->setEnabled(true);
        CmdBtn[CmdStop]->setEnabled(false);
        CmdBtn[CmdPause]->setEnabled(false);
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
        engine.close();
        SendMci(QStringLiteral("close MediaFile"));
        DisableTransport();
        DrawSeekBar(false);
        List1->clear();
        List1->setEnabled(false);
    }
}

void frmMain::lblOneRepeat_Click()
{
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
