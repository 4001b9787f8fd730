// The main window: the player. It owns the playback state and every control of the player's
// face; each concern (start-up and shut-down, settings, chrome, loading, lists, transport,
// progress, seeking) lives in its own source file.
#pragma once

#include "ProgramState.h"
#include "engines/Mci.h"
#include "player/common/SkinnedWindow.h"

#include <QTimer>
#include <QPointer>
#include <array>
#include <functional>
#include <cstdint>

class QListWidget;

namespace vspl {

class FileListBox;
class LabelButton;
namespace shell {
class TrayIcon;
}

// A picture box that keeps what was drawn into it: the seek bar keeps its four edge lines.
class SeekBarBox : public QWidget {
    Q_OBJECT
public:
    explicit SeekBarBox(QWidget* parent);
    // Draws the four edge lines in `colour` into the kept drawing.
    void drawEdges(std::uint32_t colour);
    bool hasEdges() const { return hasEdges_; }
    std::uint32_t edgeColour() const { return edgeColour_; }
    void setBackColour(std::uint32_t colour);
    std::uint32_t backColour() const { return back_; }

signals:
    void mouseDown(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    bool hasEdges_ = false;
    std::uint32_t edgeColour_ = 0;
    std::uint32_t back_ = 0;
};

// The window's own state (flags hold true/false; the settings file writes them as True/False).
struct PlayerState {
    QString AppFolder;
    std::int16_t FormTop = -999, FormLeft = -999;
    std::int16_t CurrentIndex = 0;
    QString CurrentFile = QStringLiteral("NoFileName");
    QString CurrentExt;
    std::int32_t TotalSeconds = 0;
    bool OneRepeat = false, AllRepeat = false;
    bool ShowTitle = true;
    std::int16_t SeekSeconds = 0;
    bool ResumeOnPlay = false;
    bool StepForward = false;
    std::int32_t SeekStartState = 0;
    std::int32_t EngineState = 0;
    std::int32_t EngineSeconds = 0;
    QString MciMode;
    MciBuffer MciReturn;
    MciBuffer MciSeekReturn;
    bool MciWasPlaying = false;
    std::int32_t PriorEngineState = 0;
    std::int16_t LyricsFileFound = 0;
    ::LyricsLines LyricsBuffer{};
};

class frmMain : public SkinnedWindow {
    Q_OBJECT
public:
    explicit frmMain(AppPaths paths);
    ~frmMain() override;

    // Start-up. False when the program must end (another instance is not checked here: main()
    // does that before anything is created).
    bool Load();
    // Shut-down: closes the engines, removes the tray icon, writes the settings.
    void QueryUnload();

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

    // The lists.
    void BuildMusicList();
    // The title a file is listed under in the music list; `record` is the pass's one tag record.
    QString DisplayTitle(const QString& name, ::TagInfo& record);
    // The MIDI title reader (the file's title text, or its name when it has none).
    void setMidiTitleReader(std::function<QString(const QString&)> reader) { midiTitle_ = std::move(reader); }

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
    std::array<LabelButton*, 6> CmdBtn;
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
    QTimer Timer1;
    QTimer Timer2;
    shell::TrayIcon* tray;

    // The width of the played part of the seek bar, in twips.
    void setProgressTwips(double twips);
    double progressTwips() const { return progressTwips_; }

signals:
    // The settings window has closed (OK or CANCEL): the current track is to be opened again
    // with the engine options as they now stand (the file list's Click behaviour).
    void ReloadCurrentTrackRequested();

protected:
    void closeEvent(QCloseEvent* e) override;
    void onActivate() override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    void buildControls();
    void wireChrome();
    void wireLists();
    LabelButton* makeLabel(const QString& caption, int left, int top, int width, int height,
                           std::uint32_t fore, int look);

    AppPaths paths_;
    double progressTwips_ = 15;
    bool unloaded_ = false;
    std::function<QString(const QString&)> midiTitle_;
    void wireDialogs();
    QPointer<QWidget> helpWindow_;
    QPointer<QWidget> versionWindow_;
};

} // namespace vspl
