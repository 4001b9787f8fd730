// The main window: the player. It owns the playback state and every control of the player's
// face; each concern (start-up and shut-down, settings, chrome, loading, lists, transport,
// progress, seeking) lives in its own source file.
#pragma once

#include "state/PlayerControl.h"
#include "state/ProgramState.h"
#include "skin/Accessibility.h"
#include "state/Playback.h"
#include "skin/SkinnedWindow.h"
#include "text/TextHelpers.h"

#include <QTimer>
#include <QPointer>
#include <array>
#include <functional>
#include <cstdint>

class QListWidget;

namespace vspl {

class FileListBox;
class LabelButton;
class frmLyrics;
namespace shell {
class TrayIcon;
}

// A picture box that keeps what was drawn into it: the seek bar keeps its four edge lines.
// Given a position, it is a slider to a screen reader: the position and the track's length in
// seconds.
class SeekBarBox : public QWidget, public AccessibleRange {
    Q_OBJECT
public:
    explicit SeekBarBox(QWidget* parent);
    // Draws the four edge lines in `colour` into the kept drawing.
    void drawEdges(std::uint32_t colour);
    std::uint32_t edgeColour() const { return edgeColour_; }
    void setBackColour(std::uint32_t colour);
    std::uint32_t backColour() const { return back_; }

    // The position and length it shows, in seconds, and the seek to a position.
    void setPosition(std::function<double()> position, std::function<double()> length,
                     std::function<void(double)> seek);
    bool hasAccessibleRange() const override { return bool(position_); }
    double accessibleValue() const override { return position_ ? position_() : 0; }
    double accessibleMaximum() const override { return length_ ? length_() : 0; }
    // A screen reader's step: five seconds.
    double accessibleStep() const override { return 5; }
    void setAccessibleValue(double seconds) override
    {
        if (seek_)
            seek_(seconds);
    }

signals:
    void mouseDown(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    bool hasEdges_ = false;
    std::uint32_t edgeColour_ = 0;
    std::uint32_t back_ = 0;
    std::function<double()> position_, length_;
    std::function<void(double)> seek_;
};

// The window's own state (flags hold true/false; the settings file writes them as True/False).
struct PlayerState {
    QString AppFolder;
    std::int16_t FormTop = -999, FormLeft = -999;
    std::int32_t CurrentIndex = 0;
    QString CurrentFile = QStringLiteral("NoFileName");
    QString CurrentExt;
    bool OneRepeat = false, AllRepeat = false;
    bool ShowTitle = true;
    std::int16_t LyricsFileFound = 0;
    // The current track's lyrics as text (a line each, no time stamps), for the desktop.
    QString LyricsText;
    ::LyricsLines LyricsBuffer{};
};

// Timer1: each start begins at the tick's own pace (100 ms); while a track plays, each tick sets
// how long to sleep until the next has something new to show (NextProgressTickMs).
class ProgressTimer : public QTimer {
public:
    ProgressTimer() { setTimerType(Qt::PreciseTimer); }
    void start()
    {
        setInterval(kTickMs);
        QTimer::start();
    }
};

class frmMain : public SkinnedWindow {
    Q_OBJECT
public:
    explicit frmMain(AppPaths paths);
    ~frmMain() override;

    // Start-up. False when the program must end (another instance is not checked here: main()
    // does that before anything is created).
    bool Load();
    // With `defer` set before Load(), Load() leaves out the folder's file list, the music list
    // and the saved entry (the slow part: a folder's names and tags, and for MIDI, WAVE and AVI
    // the media service), so the window can be shown first; LoadSavedEntry() then does that
    // part. Without it Load() does it all.
    void DeferSavedEntry(bool defer) { deferSavedEntry_ = defer; }
    // File1 pointed at FolderPath, the music list built, the saved entry selected and loaded, the
    // transport enabled (or the not-ready look of an empty folder). Once; nothing after that.
    void LoadSavedEntry();
    // Shut-down: closes the engines, removes the tray icon, writes the settings, closes every
    // other window and ends the event loop.
    void QueryUnload();
    // Names the sound server's stream after the loaded track (its title, else its file name).
    void NameAudioStream();

    void ReadSettings();
    void WriteSettings();

    // Window chrome.
    void DrawSeekBar(bool enabled);
    void SetSettingsImage(bool usable);
    void DisableTransport();
    void Minimise();
    void RestoreFromTray();

    // The dialogs (frmMain_dialogs.cpp). Click of imgSetting: the engine settings window, modal,
    // then ReloadCurrentTrackRequested. Click of imgOption, of lblVer, and F1 released on the
    // window, File1 or List1 open the options, version and help windows.
    void ShowSettingWindow();
    void ShowOptionWindow();
    void ShowVersionWindow();
    void ShowHelpWindow();
    // FOLDER SELECT: the folder window, modal; FolderPath holds the chosen folder afterwards, or
    // is unchanged when the user cancelled.
    void ShowFolderWindow();
    QWidget* helpWindow() const { return helpWindow_; }
    QWidget* versionWindow() const { return versionWindow_; }

    // The information windows (frmMain_info.cpp). Click of lblTitle: the MPEG, MIDI or WAVE
    // information window of the current file, modeless (an open one is only brought forward);
    // nothing for an AVI file.
    void lblTitle_Click();

    // The lists.
    void BuildMusicList();

    // The lyrics window (frmMain_lyrics.cpp).
    // Fills the lyrics window: flag 1 for MPEG audio (title, artist and lines from the engine),
    // any other value for a file of the MCI device (title only).
    void RefreshLyrics(int flag);
    // Click of the LYRICS label: hides the window (remembering its place) or shows it there.
    void LyricsClick();
    // Start-up: shows the lyrics window at its remembered place when it was shown at the last exit.
    void ShowLyricsAtStartUp();
    // The LYRICS label's colour for the present ShowLyrics and LyricsFileFound.
    void SetLyricsLabelColour();
    static std::uint32_t LyricsLabelColour(std::int16_t showLyrics, std::int16_t lyricsFileFound);
    frmLyrics* LyricsWindow = nullptr;

    // Track loading (TrackLoading.cpp): Click and DblClick of File1.
    void File1_Click();
    void File1_DblClick();
    // Selects entry `index` of the list that is shown (List1 or File1); the selection loads it.
    // Selecting the entry that is already selected loads it again.
    void SelectEntry(int index);

    // Transport (Transport.cpp): Click of CmdBtn(index).
    enum CmdIndex : int { CmdPlay = 0, CmdStop, CmdPause, CmdBack, CmdNext, CmdFolderSelect, CmdCount };
    void CmdBtn_Click(int index);
    void lblOneRepeat_Click();
    void lblAllRepeat_Click();
    // The part of FOLDER SELECT after the folder window: File1 is pointed at FolderPath, the
    // music list built and the first entry selected (or, for a folder with no playable file,
    // the player is shown as not ready).
    void ListFolderPath();

    // Progress (Progress.cpp): one tick of Timer1.
    void Timer1_Timer();
    // The tick showed a track that plays on: the next comes in `ms`.
    void showNextTick(int ms);

    // Seeking (Seeking.cpp): a press on the seek bar at x twips from its left edge; STEP/PREV.
    void picSeekBar_MouseDown(double xTwips);
    void StepPress(bool forward);
    void StepRelease();
    void Timer2_Timer();

    // The desktop's side (frmMain_desktop.cpp): a file or folder opened from a file manager or
    // a second start, and the media controls of the desktop, which press the same labels.
    // OpenPath: FolderPath becomes the folder of `path` and File1 lists it as after FOLDER
    // SELECT; the entry (a folder's first) is then selected and played as by a double click.
    // False (and nothing changes) when `path` names no file or folder.
    bool OpenPath(const QString& path);
    // While a modal window is up the main window takes no input, from the user or the desktop.
    static bool InputBlocked();
    // What the player is doing, as its caption shows it.
    using PlayStatus = vspl::PlayStatus;
    PlayStatus CurrentStatus() const { return status_; }
    // Each presses the label that does it, when that label is enabled; false when none could.
    bool DesktopPlay();
    bool DesktopPause();
    // Pauses while playing, plays (or resumes) otherwise.
    bool DesktopPlayPause();
    bool DesktopStop();
    bool DesktopNext();
    bool DesktopPrevious();
    // A track is loaded (the title shows a file): play, pause and seeking make sense.
    bool TrackLoaded() const;
    bool CanGoNext() const;
    bool CanGoPrevious() const;
    bool CanSeek() const;
    // The current track: its length and the engine's position in milliseconds; a seek presses
    // the seek bar at the point of `ms`.
    std::int64_t TrackLengthMs() const;
    std::int64_t TrackPositionMs();
    bool DesktopSeek(std::int64_t ms);
    // Shows the window in front (from the tray or minimised as well).
    void DesktopRaise();

    PlayerState state;
    const AppPaths& paths() const { return paths_; }

    // The controls, by their design names.
    LabelButton* lblVer;
    std::array<LabelButton*, 2> SetBtnIMG;
    LabelButton* imgOption;
    LabelButton* imgSetting;
    LabelButton* MinBtn;
    LabelButton* EndBtn;
    LabelButton* lblTime;
    LabelButton* lblTitle;
    std::array<LabelButton*, CmdCount> CmdBtn;
    LabelButton* lblPrev;
    LabelButton* lblStep;
    LabelButton* lblOneRepeat;
    LabelButton* lblAllRepeat;
    LabelButton* lblVolume;
    LabelButton* lblLyrics;
    SeekBarBox* picSeekBar;
    SeekBarBox* picNowSeekBar;
    LabelButton* Label2;
    FileListBox* File1;
    QListWidget* List1;
    ProgressTimer Timer1;
    QTimer Timer2;
    shell::TrayIcon* tray;

    // The width of the played part of the seek bar, in twips.
    void setProgressTwips(double twips);
    double progressTwips() const { return progressTwips_; }

signals:
    // The settings window has closed (OK or CANCEL): the current track is to be opened again
    // with the engine options as they now stand (the file list's Click behaviour).
    void ReloadCurrentTrackRequested();
    // A tick of Timer1 showed the position of a track that plays on.
    void ProgressShown();

protected:
    void closeEvent(QCloseEvent* e) override;
    void onActivate() override;

private:
    void buildControls();
    void wireChrome();
    void wireLists();
    void wireTransport();
    // Loading on each engine, single click or double click.
    void LoadSelected(bool doubleClick);
    void LoadMpeg(bool doubleClick);
    void LoadMci(bool doubleClick);
    // Starts the file just loaded on its own engine (after the end of a track moved on), unless
    // it was started already.
    void PlayLoaded();
    // The player is playing the loaded track: it was started and has not been seen to end, and
    // the player has neither paused nor stopped it. A new selection then keeps playing, on
    // whichever engine it lands.
    bool PlayerPlaying() const { return status_ == PlayStatus::Playing && trackStarted_; }
    // Stores what the player is doing and shows it in the caption (its three texts are here).
    void SetStatus(PlayStatus status);
    static QString CaptionOf(PlayStatus status);
    void wireLyrics();
    void placeLyricsWindow();
    LabelButton* makeLabel(const QString& caption, int left, int top, int width, int height,
                           std::uint32_t fore, int look);

    AppPaths paths_;
    PlayStatus status_ = PlayStatus::Stopped;
    double progressTwips_ = 15;
    // Timer1 was running when PAUSE paused the track: it rests while nothing moves and runs
    // again on resume (or when another entry is loaded meanwhile).
    bool timer1RestsForPause_ = false;
    // The loaded track was started (played, resumed or restarted) since it was loaded, and has not
    // been stopped or seen to end. An engine that reports "stopped" for a track that was never
    // started has not reached the end of it.
    bool trackStarted_ = false;
    // The player was playing when the load in progress began.
    bool playOnAfterLoad_ = false;
    bool deferSavedEntry_ = false;
    bool savedEntryPending_ = false;
    bool unloaded_ = false;
    void wireDialogs();
    void wireInfo();
    QPointer<QWidget> helpWindow_;
    QPointer<QWidget> versionWindow_;
};

} // namespace vspl
