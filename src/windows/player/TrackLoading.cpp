// Loading the selected entry of File1 on the engine its extension selects: MPEG audio on the MP3
// engine, everything else on the media-control device. A click loads it and keeps playing when
// the player was playing, whichever engine held the track before; a double click loads it again
// and always starts it.
#include "frmMain.h"

#include "readers/AviHeader.h"
#include "companions/frmAVI.h"
#include "info/vsmGetWaveInfo.h"
#include "Titles.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "text/FileNames.h"
#include "vspl/FileListBox.h"

#include <QListWidget>

namespace vspl {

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

void frmMain::LoadMci(bool doubleClick)
{
    auto& P = Program();
    Playback& track = Playback::instance();
    SetSettingsImage(false);
    state.LyricsText.clear();
    if (doubleClick) {
        // The MIDI reader runs for every file here: for a file that is not MIDI it clears
        // MidiInfo and gives the file's name.
        lblTitle->setText(MidiTitle(P.CurrentPath));
    }
    // A video draws into the video window's picture area, and the window shows once it is open.
    const bool video = state.CurrentExt == QLatin1String("avi");
    if (video)
        P.AviInfo = ReadAviHeader(P.CurrentPath);
    const std::intptr_t videoWindow = video ? frmAVI::PictureHandle(this) : 0;
    const bool wasPlaying = track.loadDevice(P.CurrentPath,
                                             doubleClick ? Playback::Way::DoubleClick : Playback::Way::Click,
                                             videoWindow);
    if (video) {
        P.AviShown = 1;
        if (frmAVI* w = frmAVI::Window())
            w->show();
    }

    if (state.CurrentExt == QLatin1String("mid"))
        lblTitle->setText(MidiTitle(P.CurrentPath));
    else if (state.CurrentExt == QLatin1String("wav"))
        lblTitle->setText(WaveTitle(P.CurrentPath));
    else
        lblTitle->setText(DisplayName(FileNameOf(P.CurrentPath)));
    lblTitle->setEnabled(true);
    RefreshLyrics(0);
    lblTime->setText(TimeText(track.totalSeconds(), 0));

    if (doubleClick) {
        track.start();
        trackStarted_ = true;
        imgSetting->setEnabled(false);
        Timer1.start();
        SetStatus(PlayStatus::Playing);
        return;
    }
    setProgressTwips(0);
    if (wasPlaying || playOnAfterLoad_) {
        track.start();
        trackStarted_ = true;
        if (!Timer1.isActive())
            Timer1.start();
    }
}

void frmMain::LoadMpeg(bool doubleClick)
{
    auto& P = Program();
    Playback& track = Playback::instance();
    const bool wasPlaying = track.loadMpeg(P.CurrentPath,
                                           doubleClick ? Playback::Way::DoubleClick : Playback::Way::Click);

    // The lyrics, first found wins: the file of the same name whose last three characters are
    // "txt", the LRC file of that name ("lrc" or "LRC"), the lyrics kept in the tag.
    const QString base = P.CurrentPath.left(P.CurrentPath.size() - 3);
    QString lyrics;
    for (const char* ext : {"txt", "lrc", "LRC"}) {
        if (KindOf(base + QLatin1String(ext)) == PathKind::File) {
            lyrics = base + QLatin1String(ext);
            break;
        }
    }
    const bool found = track.useLyrics(lyrics);
    state.LyricsText = track.lyricsText();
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
        track.start();
        trackStarted_ = true;
        Timer1.start();
        SetStatus(PlayStatus::Playing);
        SetSettingsImage(false);
        return;
    }
    if (wasPlaying || playOnAfterLoad_) {
        track.start();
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
