// The main window's side of the lyrics window: RefreshLyrics, the LYRICS label (its colours,
// hiding and showing the window at its remembered place) and the window following the main
// window when that is minimised, sent to the tray and restored.
#include "frmMain.h"

#include "companions/frmLyrics.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/shell.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>

namespace vspl {

namespace {

constexpr std::uint32_t kLyricsShown = 0x00FFC0FF;
constexpr std::uint32_t kLyricsFound = 0x00E0E0E0;
constexpr std::uint32_t kLyricsNone = 0x00808080;

// The main window's Resize: back from the taskbar (not minimised), the lyrics window comes back.
class FollowMainWindow : public QObject {
public:
    FollowMainWindow(frmMain* main) : QObject(main), main_(main) { main->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == main_ && (e->type() == QEvent::WindowStateChange || e->type() == QEvent::Resize) &&
            main_->isVisible() && !(main_->windowState() & Qt::WindowMinimized) &&
            Program().ShowLyrics == 1 && main_->LyricsWindow)
            main_->LyricsWindow->show();
        return false;
    }

private:
    frmMain* main_;
};

} // namespace

std::uint32_t frmMain::LyricsLabelColour(std::int16_t showLyrics, std::int16_t lyricsFileFound)
{
    if (showLyrics == 1)
        return kLyricsShown;
    return lyricsFileFound == 1 ? kLyricsFound : kLyricsNone;
}

void frmMain::SetLyricsLabelColour()
{
    lblLyrics->setForeColour(LyricsLabelColour(Program().ShowLyrics, state.LyricsFileFound));
}

void frmMain::wireLyrics()
{
    LyricsWindow = new frmLyrics(this);
    connect(lblLyrics, &LabelButton::clicked, this, &frmMain::LyricsClick);
    // After the main window has gone to the tray or the taskbar (connected after Minimise).
    connect(MinBtn, &LabelButton::released, this, [this](Qt::MouseButton) {
        if (Program().ShowLyrics == 1)
            LyricsWindow->hide();
    });
    // After the main window is back from the tray and has the focus.
    connect(tray, &shell::TrayIcon::leftPressed, this, [this] {
        if (Program().ShowLyrics == 1)
            LyricsWindow->show();
    });
    new FollowMainWindow(this);
}

void frmMain::RefreshLyrics(int flag)
{
    const auto& P = Program();
    frmLyrics* w = LyricsWindow;
    if (flag != 1) {
        const QString title = TrimAtNul(P.MidiInfo.title);
        w->lblTitle->setText(title.isEmpty() ? state.CurrentFile : title);
        w->lblArtist->clear();
        for (QLabel* line : w->lblLyrics)
            line->clear();
        return;
    }
    const QString title = ReadText(P.TagInfo.title);
    w->lblTitle->setText(title.isEmpty() ? state.CurrentFile : title);
    w->lblArtist->setText(ReadText(P.TagInfo.artist));
    Playback::instance().getLyrics(state.LyricsBuffer);
    // The engine's first line goes to the bottom, its third to the highlighted middle. A line is
    // shown up to its first NUL, like every other text field of the engine's records.
    const ::LyricsLines& b = state.LyricsBuffer;
    w->lblLyrics[0]->setText(ReadText(b.line5));
    w->lblLyrics[1]->setText(ReadText(b.line4));
    w->lblLyrics[2]->setText(ReadText(b.line3));
    w->lblLyrics[3]->setText(ReadText(b.line2));
    w->lblLyrics[4]->setText(ReadText(b.line1));
}

void frmMain::placeLyricsWindow()
{
    auto& P = Program();
    LyricsWindow->moveToTwips(P.LyricsLeft, P.LyricsTop);
    // A place on no screen (a screen since removed, a hand-edited settings file) would lose the
    // window: it then comes up where it was designed to.
    const QRect r = LyricsWindow->frameGeometry();
    bool onScreen = false;
    for (const QScreen* s : QGuiApplication::screens())
        onScreen = onScreen || s->geometry().intersects(r);
    if (!onScreen && !QGuiApplication::screens().isEmpty())
        LyricsWindow->moveToTwips(1800, 1950);
}

void frmMain::LyricsClick()
{
    auto& P = Program();
    if (P.ShowLyrics != 0) {
        P.ShowLyrics = 0;
        SetLyricsLabelColour();
        if (shell::WindowsKnowTheirPlace()) {
            P.LyricsTop = LyricsWindow->topTwips();
            P.LyricsLeft = LyricsWindow->leftTwips();
        }
        LyricsWindow->hide();
    } else {
        P.ShowLyrics = 1;
        SetLyricsLabelColour();
        placeLyricsWindow();
        LyricsWindow->show();
        RefreshLyrics(Playback::instance().mpegAudio() ? 1 : 0);
    }
}

void frmMain::ShowLyricsAtStartUp()
{
    if (Program().ShowLyrics != 1)
        return;
    lblLyrics->setForeColour(kLyricsShown);
    placeLyricsWindow();
    LyricsWindow->show();
}

} // namespace vspl
