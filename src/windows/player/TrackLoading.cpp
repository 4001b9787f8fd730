// Loading the selected entry of File1 on the engine its extension selects: MPEG audio on the MP3
// engine, everything else on the media-control device. A click loads it and keeps playing when
// the player was playing, whichever engine held the track before; a double click loads it again
// and always starts it.
#include "frmMain.h"

#include "readers/AviHeader.h"
#include "companions/frmAVI.h"
#include "engines/Vbmp3.h"
#include "info/vsmGetWaveInfo.h"
#include "readers/vsmMIDIInfo.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "text/FileNames.h"
#include "vspl/FileListBox.h"

#include <QListWidget>
#include <charconv>

namespace vspl {

std::int32_t frmMain::MciNumber(const MciBuffer& buffer) const
{
    // An answer that is not a decimal number (a failed command leaves an older answer behind)
    // counts as 0.
    const QByteArray text = buffer.text().trimmed().toLatin1();
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.constData(), text.constData() + text.size(), v);
    if (ec != std::errc() || end != text.constData() + text.size() || v < 0 || v > INT32_MAX)
        return 0;
    return static_cast<std::int32_t>(v);
}

void frmMain::File1_Click() { LoadSelected(false); }

void frmMain::File1_DblClick() { LoadSelected(true); }

void frmMain::LoadSelected(bool doubleClick)
{
    auto& P = Program();
    const int index = File1->listIndex();
    if (index < 0)
        return; // nothing selected (the list was just cleared)
    if (timer1RestsForPause_) {
        // A load while paused: the timer runs again as though it had never rested.
        timer1RestsForPause_ = false;
        Timer1.start();
    }
    // Whether the player plays on is decided before anything of the old track is closed.
    playOnAfterLoad_ = PlayerPlaying();
    trackStarted_ = false;
    state.CurrentIndex = index;
    if (!state.ShowTitle)
        List1->setCurrentRow(index); // the hidden music list follows
    state.CurrentFile = File1->fileName(index);
    P.CurrentPath = P.FolderPath + state.CurrentFile;
    if (state.CurrentExt == QLatin1String("avi")) {
        P.AviShown = 0;
        frmAVI::Unload();
    }
    state.CurrentExt = ExtensionOf(state.CurrentFile);
    if (IsMpegExtension(state.CurrentExt))
        LoadMpeg(doubleClick);
    else
        LoadMci(doubleClick);
    NameAudioStream();

    if (doubleClick) {
        CmdBtn[CmdPlay]->setEnabled(false);
        CmdBtn[CmdFolderSelect]->setEnabled(false);
        CmdBtn[CmdStop]->setEnabled(true);
        CmdBtn[CmdPause]->setEnabled(true);
        lblPrev->setEnabled(true);
        lblStep->setEnabled(true);
    }
}

void frmMain::OpenOnMci()
{
    auto& P = Program();
    const QString open = QStringLiteral("open \"") + P.FolderPath + state.CurrentFile +
                         QStringLiteral("\" Alias MediaFile");
    if (state.CurrentExt != QLatin1String("avi")) {
        SendMci(open);
        return;
    }
    P.AviInfo = ReadAviHeader(P.CurrentPath);
    SendMci(open);
    const std::intptr_t handle = frmAVI::PictureHandle(this);
    SendMci(QStringLiteral("window MediaFile handle %1").arg(static_cast<qlonglong>(handle)));
    P.AviShown = 1;
    if (frmAVI* video = frmAVI::Window())
        video->show();
}

void frmMain::LoadMci(bool doubleClick)
{
    auto& P = Program();
    Vbmp3& engine = Vbmp3::instance();
    P.IsMpegAudio = false;
    engine.close();
    SetSettingsImage(false);
    engine.setLyricsFile(QString());
    state.LyricsText.clear();
    if (!doubleClick) {
        // A closed device does not answer and leaves an older answer in the buffer.
        const bool answered = SendMci(QStringLiteral("status MediaFile mode")) == 0;
        state.MciMode = state.MciReturn.text();
        state.MciWasPlaying = (answered && state.MciMode == kMciModePlaying) || playOnAfterLoad_;
    }
    SendMci(QStringLiteral("close MediaFile"));
    if (doubleClick) {
        // The MIDI reader runs for every file here: for a file that is not MIDI it clears
        // MidiInfo and gives the file's name.
        lblTitle->setText(MidiTitle(P.CurrentPath));
        SendMci(QStringLiteral("close MediaFile"));
    }
    OpenOnMci();

    if (state.CurrentExt == QLatin1String("mid"))
        lblTitle->setText(MidiTitle(P.CurrentPath));
    else if (state.CurrentExt == QLatin1String("wav"))
        lblTitle->setText(WaveTitle(P.CurrentPath));
    else
        lblTitle->setText(DisplayName(FileNameOf(P.CurrentPath)));
    lblTitle->setEnabled(true);
    RefreshLyrics(0);

    SendMci(QStringLiteral("set MediaFile time format milliseconds"));
    SendMci(QStringLiteral("status MediaFile length"));
    state.TotalSeconds = MciNumber(state.MciReturn) / 1000;
    if (state.TotalSeconds == 0)
        state.TotalSeconds = 1;
    lblTime->setText(TimeText(state.TotalSeconds, 0));

    SendMci(QStringLiteral("seek MediaFile to start"));
    if (doubleClick) {
        SendMci(QStringLiteral("play MediaFile"));
        trackStarted_ = true;
        imgSetting->setEnabled(false);
        Timer1.start();
        SetStatus(PlayStatus::Playing);
        return;
    }
    setProgressTwips(0);
    if (state.MciWasPlaying) {
        SendMci(QStringLiteral("play MediaFile"));
        trackStarted_ = true;
        if (!Timer1.isActive())
            Timer1.start();
    }
    state.MciWasPlaying = false;
}

void frmMain::LoadMpeg(bool doubleClick)
{
    auto& P = Program();
    Vbmp3& engine = Vbmp3::instance();
    P.IsMpegAudio = true;
    SendMci(QStringLiteral("close MediaFile"));
    if (!doubleClick)
        state.PriorEngineState = engine.getState(state.EngineSeconds);

    engine.close();
    engine.setDecodeOption(P.DecodeOption);
    engine.setVbmp3Option(P.EngineOption);
    engine.open(P.FolderPath + state.CurrentFile, P.InputInfo);
    engine.getTagInfo(P.TagInfo);
    engine.getMpegInfo(P.MpegInfo);
    engine.seek(0);
    state.ResumeOnPlay = false;
    state.SeekSeconds = 0;

    // The lyrics, first found wins: the file of the same name whose last three characters are
    // "txt", the LRC file of that name ("lrc" or "LRC"), the lyrics kept in the tag.
    const QString path = P.FolderPath + state.CurrentFile;
    const QString base = path.left(path.size() - 3);
    QString lyrics;
    for (const char* ext : {"txt", "lrc", "LRC"}) {
        if (KindOf(base + QLatin1String(ext)) == PathKind::File) {
            lyrics = base + QLatin1String(ext);
            break;
        }
    }
    engine.setLyricsFile(lyrics);
    const bool found = !lyrics.isEmpty() || engine.setLyricsFromTag();
    state.LyricsText = engine.lyricsText();
    RefreshLyrics(1);
    state.LyricsFileFound = found ? 1 : 0;
    SetLyricsLabelColour();

    const QString title = ReadText(P.InputInfo.title);
    lblTitle->setText(title.isEmpty() ? DisplayName(File1->fileName(state.CurrentIndex)) : title);
    lblTitle->setEnabled(true);
    lblTime->setEnabled(true);
    lblTime->setText(TimeText(P.InputInfo.totalSec, 0));
    setProgressTwips(0);

    if (doubleClick) {
        engine.play();
        trackStarted_ = true;
        Timer1.start();
        SetStatus(PlayStatus::Playing);
        SetSettingsImage(false);
        return;
    }
    if (state.PriorEngineState == VBMP3_STATE_PLAYING || playOnAfterLoad_) {
        engine.play();
        trackStarted_ = true;
        Timer1.start();
    }
    SetSettingsImage(!Timer1.isActive());
}

void frmMain::SelectEntry(int index)
{
    if (state.ShowTitle && List1->currentRow() != index) {
        List1->setCurrentRow(index); // passes the selection on to File1, which loads it
        return;
    }
    if (File1->listIndex() != index)
        File1->setListIndex(index);
    else
        File1_Click(); // the entry that is already selected: load it again
}

} // namespace vspl
