// Start-up (Load) and shut-down (QueryUnload) of the main window.
#include "frmMain.h"

#include "companions/frmAVI.h"
#include "companions/frmLyrics.h"
#include "engines/Vbmp3.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/FileListBox.h"
#include "vspl/audio.h"
#include "vspl/shell.h"

#include <QApplication>
#include <QDir>
#include <QListWidget>
#include <cmath>
#include <dlfcn.h>
#include <limits>

namespace vspl {

namespace {

// The files a folder path matches as a pattern (for a folder, any plain file in it). -1 when the
// folder cannot be listed at all (it exists but cannot be read).
int CountFiles(const QString& folder)
{
    QDir dir(folder);
    if (!dir.exists())
        return 0;
    if (!dir.isReadable())
        return -1;
    return static_cast<int>(dir.entryList(QDir::Files).size());
}

// The process's audio output: the library the engines link, loaded with them. The windows do not
// link it, so that a program made of them alone (the tests' windows beside a stand-in engine)
// never finds an engine through that library's path; the player's executable links it through
// the desktop layer (the volume), and both reach the one instance. Null before an engine is
// loaded.
audio::Output* AudioOutput()
{
    void* library = dlopen("libvspl_audio.so", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    using Get = audio::Output* (*)();
    const auto get = reinterpret_cast<Get>(dlsym(library, "vspl_audio_output"));
    audio::Output* output = get ? get() : nullptr;
    dlclose(library);  // still held by the engines
    return output;
}

} // namespace

bool frmMain::Load()
{
    // The program's folder (one instance only is checked by main() before any window exists).
    state.AppFolder = paths_.appFolder;
    ReadSettings();

    Vbmp3& engine = Vbmp3::instance();
    if (!engine.load(state.AppFolder) || !engine.init()) {
        shell::ShowMessage(shell::MessageIcon::Error, QStringLiteral("Vspl"),
                           tr("VBMP3.DLLの初期化に失敗しました。"));
        return false;
    }
    LoadMciService(state.AppFolder);
    // How the sound server lists the player's stream (read when the output first connects).
    if (audio::Output* output = AudioOutput())
        output->setIdentity("Vesprine MediaPlayer", "vspl", "music");

    // From here on a step that fails is skipped and the next one runs.
    const int EngineVersion = engine.getVersion();
    if (EngineVersion < 150) {
        shell::ShowMessage(
            shell::MessageIcon::Exclamation, QStringLiteral("Vesprine MediaPlayer"),
            tr("現在インストールされているVBMP3.DLLはこのソフト」が開発された環境で使用\n"
               "されていたもの（バージョン1.50）よりも古いものです。\n"
               "バージョン1.50よりも古いDLLを使っている場合、MPEGAudioの動作は保証出来ません。。"));
    }

    ShowLyricsAtStartUp();

    savedEntryPending_ = true;
    if (!deferSavedEntry_)
        LoadSavedEntry();

    if (state.OneRepeat)
        lblOneRepeat->setForeColour(0x00C0C0FF);
    if (state.AllRepeat)
        lblAllRepeat->setForeColour(0x00FFC0C0);

    if (state.ShowTitle) {
        List1->show();
        Label2->setText(QStringLiteral("- MUSIC LIST -"));
    } else {
        List1->hide();
        Label2->setText(QStringLiteral("- FILE LIST -"));
    }

    if (state.FormTop == -999 && state.FormLeft == -999)
        centreOnScreen();
    else
        moveToTwips(state.FormLeft, state.FormTop);
    return true;
}

void frmMain::LoadSavedEntry()
{
    if (!savedEntryPending_ || unloaded_)
        return;
    savedEntryPending_ = false;
    auto& P = Program();
    // A folder that does not exist leaves the list where it was (at start-up the process's
    // current folder); paths are then built from that folder, the one on screen.
    if (!File1->setPath(P.FolderPath)) {
        File1->setPath(QDir::currentPath());
        P.FolderPath = File1->path();
    }

    if (File1->listCount() == 0) {
        List1->clear();
        List1->setEnabled(false);
        lblTitle->setText(QStringLiteral("Not Ready ..."));
        lblTitle->setEnabled(false);
        lblTime->setText(QStringLiteral(" 0 : 0 / 0 : 0"));
        lblTime->setEnabled(false);
        imgSetting->setPixmap(SetBtnIMG[1]->pixmap());
        imgSetting->setEnabled(false);
        state.CurrentIndex = 0;
        state.CurrentFile.clear();
        if (CountFiles(P.FolderPath) == 0)
            P.FolderPath = state.AppFolder;
        DisableTransport();
    } else {
        BuildMusicList();
        List1->setEnabled(true);
        const int index = state.CurrentIndex;
        if (index >= 0 && index < File1->listCount()) {
            if (state.ShowTitle && index < List1->count())
                List1->setCurrentRow(index);
            else
                File1->setListIndex(index);
        }
        CmdBtn[CmdPlay]->setEnabled(true);
        if (File1->listCount() >= 2) {
            CmdBtn[CmdBack]->setEnabled(true);
            CmdBtn[CmdNext]->setEnabled(true);
        }
        lblPrev->setEnabled(true);
        lblStep->setEnabled(true);
    }
    // Loaded after the window was shown: an activation that came first drew the seek bar for
    // the empty list; it is drawn for the list as it now is.
    if (isActiveWindow())
        DrawSeekBar(File1->listCount() > 0);
}

void frmMain::QueryUnload()
{
    if (unloaded_)
        return;
    unloaded_ = true;
    // From here on a step that fails is skipped and the next one runs.
    Playback::instance().shutDown();
    tray->remove();
    state.AppFolder = paths_.appFolder;
    // A position outside the 16-bit range keeps the value read at start-up.
    const auto fits = [](int v) {
        return v >= std::numeric_limits<std::int16_t>::min() &&
               v <= std::numeric_limits<std::int16_t>::max();
    };
    // Where a window cannot learn its place (native Wayland) the saved one stays as it was.
    const int top = topTwips(), left = leftTwips();
    if (fits(top) && shell::WindowsKnowTheirPlace())
        state.FormTop = static_cast<std::int16_t>(top);
    if (fits(left) && shell::WindowsKnowTheirPlace())
        state.FormLeft = static_cast<std::int16_t>(left);
    WriteSettings();

    // The program ends with its main window, and every other window goes with it: the video
    // window too, whose refusal to close is for the window manager's close while a video is
    // loaded, not for the program ending.
    frmAVI::CloseForExit();
    if (LyricsWindow)
        LyricsWindow->hide();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != this && w->isVisible())
            w->close();
    }
    QCoreApplication::quit();
}

void frmMain::NameAudioStream()
{
    // The title the window shows (the tag's, the MIDI file's, else the file name).
    const QString title = lblTitle->text().trimmed();
    const QString name = title.isEmpty() ? state.CurrentFile : title;
    if (audio::Output* output = AudioOutput())
        output->setStreamName(name.toStdString());
}

} // namespace vspl
