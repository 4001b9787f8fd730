// The main window's controls, as designed, and its chrome: the pressed look, the seek bar's
// drawing, close, minimise to the taskbar or the tray, restore, VOLUME.
#include "frmMain.h"

#include "skin/Artwork.h"
#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"
#include "vspl/FileListBox.h"
#include "vspl/shell.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>

namespace vspl {

// ---- The seek bar's picture boxes -------------------------------------------------------------

SeekBarBox::SeekBarBox(QWidget* parent) : QWidget(parent)
{
    // The background fill is what makes the palette's Window colour, set in setBackColour, show.
    setAutoFillBackground(true);
    setBackColour(kBackColour);
}

void SeekBarBox::setBackColour(std::uint32_t colour)
{
    // Kept so that backColour() can return it; the palette alone does the painting.
    back_ = colour;
    QPalette p = palette();
    p.setColor(QPalette::Window, Colour(colour));
    setPalette(p);
}

void SeekBarBox::drawEdges(std::uint32_t colour)
{
    // This only records the colour and schedules a repaint: paintEvent draws the lines on every
    // paint, and nothing in this file turns them off again.
    hasEdges_ = true;
    edgeColour_ = colour;
    update();
}

void SeekBarBox::setPosition(std::function<double()> position, std::function<double()> length,
                             std::function<void(double)> seek)
{
    // An empty position function makes hasAccessibleRange() false, so the box is then no slider to
    // a screen reader.
    position_ = std::move(position);
    length_ = std::move(length);
    seek_ = std::move(seek);
}

void SeekBarBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (hasEdges_) {
        p.setPen(Colour(edgeColour_));
        // The last pixel sits at size minus one: on a box 100 px wide, the side lines fall at x 0
        // and x 99.
        const int w = width() - 1, h = height() - 1;
        p.drawLine(0, 0, w, 0);
        p.drawLine(0, 0, 0, h);
        p.drawLine(0, h, w, h);
        p.drawLine(w, 0, w, h);
    }
    // The focus mark of the seek bar, drawn over the played part inside it as well.
    const auto* bar = qobject_cast<const SeekBarBox*>(parentWidget());
    // The played part covers the bar's left side, so it also draws its parent's focus mark, mapped
    // into its own coordinates and inset one pixel inside the edges.
    const QWidget* focused = hasFocus() ? this : bar && bar->hasFocus() ? bar : nullptr;
    if (focused)
        DrawFocusMark(p, focused, focused->rect().translated(mapFrom(focused, QPoint(0, 0))).adjusted(1, 1, -1, -1));
}

void SeekBarBox::mousePressEvent(QMouseEvent* e)
{
    // The position is local to the pressed widget; wireTransport relies on both boxes sharing a
    // left edge.
    emit mouseDown(e->button(), e->position().toPoint());
}

void SeekBarBox::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // The repaint makes the focus mark appear, and after focusOut, disappear.
    update();
}

void SeekBarBox::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    update();
}

// ---- Controls ---------------------------------------------------------------------------------

namespace {
// makeLabel maps these codes to LabelButton looks; any other value gets Look::None.
enum LookCode { kColour = 0, kMove = 1, kNone = 2 };
constexpr int kMainWidth = 5940, kMainHeight = 6315;
} // namespace

frmMain::frmMain(AppPaths paths)
    : SkinnedWindow(Kind::Main, kMainWidth, kMainHeight), paths_(std::move(paths))
{
    // The caption is set before the controls exist, so the window starts with the stopped caption.
    SetStatus(PlayStatus::Stopped);
    setWindowIcon(artwork::WindowIcon());
    // The controls must exist before the wire calls below connect their pointers.
    buildControls();
    wireChrome();
    wireLists();
    wireTransport();
    wireDialogs();
    wireLyrics();
    wireInfo();
    // Timer2 fires every 250 ms.
    Timer2.setInterval(250);
}

frmMain::~frmMain() = default;

LabelButton* frmMain::makeLabel(const QString& caption, int left, int top, int width, int height,
                                std::uint32_t fore, int look)
{
    // The colour given is both the current and the normal foreground.
    auto* l = new LabelButton(this, caption,
                              look == kColour ? LabelButton::Look::ColourAndMove
                              : look == kMove ? LabelButton::Look::MoveOnly
                                              : LabelButton::Look::None);
    l->setDesignGeometry(left, top, width, height);
    l->setForeColour(fore);
    l->setNormalColour(fore);
    return l;
}

void frmMain::buildControls()
{
    // Each picture button is a 240 by 240 move-only label on the top row.
    const auto image = [this](const QPixmap& pm, int left) {
        LabelButton* b = makeLabel({}, left, 120, 240, 240, kCaptionColour, kMove);
        b->setPixmap(pm);
        return b;
    };

    lblVer = makeLabel(QStringLiteral(" Vesprine MediaPlayer "), 120, 120, 2175, 255, kCaptionColour, kColour);
    lblVer->setTransparent();
    lblVer->setToolTip(QStringLiteral("ABOUT"));
    // The two SetBtnIMG labels are hidden stores of the settings picture, [0] usable and [1] not;
    // SetSettingsImage copies from them.
    SetBtnIMG[1] = image(artwork::SettingsButton(false), 3120);
    SetBtnIMG[0] = image(artwork::SettingsButton(true), 3420);
    SetBtnIMG[0]->hide();
    SetBtnIMG[1]->hide();
    imgOption = image(artwork::OptionButton(), 4380);
    imgSetting = image(artwork::SettingsButton(true), 4680);
    MinBtn = image(artwork::MinimiseButton(), 5100);
    EndBtn = image(artwork::CloseButton(), 5400);

    addLine({180, 480, 5760, 480, 0x0080FFFF});

    lblTime = makeLabel(QStringLiteral("0 : 0  /  0 : 0"), 120, 540, 1935, 195, kCaptionColour, kNone);
    lblTime->setFont(PlainFont());

    QFont titleFont(QStringLiteral("ＭＳ Ｐゴシック"));
    titleFont.setPointSize(9);
    titleFont.setItalic(true);
    lblTitle = makeLabel(QStringLiteral("Not Ready ..."), 2160, 540, 3615, 195, kCaptionColour, kColour);
    lblTitle->setFont(titleFont);

    addLine({180, 780, 5760, 780, 0x0080FFFF});
    addLine({3000, 900, 3000, 1980, 0x0080FFFF});

    CmdBtn[CmdPlay] = makeLabel(QStringLiteral(" P L A Y "), 1080, 960, 915, 255, kCaptionColour, kColour);
    lblPrev = makeLabel(QStringLiteral("PREV"), 240, 960, 555, 255, kCaptionColour, kColour);
    lblStep = makeLabel(QStringLiteral("STEP"), 2280, 960, 555, 255, kCaptionColour, kColour);
    lblOneRepeat = makeLabel(QStringLiteral("ONE REPEAT"), 3180, 960, 1155, 255, kNotChosenColour, kMove);
    lblAllRepeat = makeLabel(QStringLiteral("ALL REPEAT"), 4500, 960, 1155, 255, kNotChosenColour, kMove);
    CmdBtn[CmdStop] = makeLabel(QStringLiteral(" S T O P "), 1080, 1320, 915, 255, kCaptionColour, kColour);
    lblVolume = makeLabel(QStringLiteral("VOLUME"), 3180, 1320, 1155, 255, kCaptionColour, kColour);
    lblLyrics = makeLabel(QStringLiteral("LYRICS"), 4500, 1320, 1155, 255, kNotChosenColour, kMove);
    CmdBtn[CmdBack] = makeLabel(QStringLiteral("BACK"), 240, 1680, 555, 255, kCaptionColour, kColour);
    CmdBtn[CmdPause] = makeLabel(QStringLiteral("PAUSE"), 1080, 1680, 915, 255, kCaptionColour, kColour);
    CmdBtn[CmdNext] = makeLabel(QStringLiteral("NEXT"), 2280, 1680, 555, 255, kCaptionColour, kColour);
    CmdBtn[CmdFolderSelect] = makeLabel(QStringLiteral("FOLDER SELECT"), 3180, 1680, 2475, 255, kCaptionColour, kColour);
    // Only FOLDER SELECT starts enabled: every label from PLAY up to NEXT waits for a folder with
    // files.
    for (int i = CmdPlay; i < CmdFolderSelect; ++i)
        CmdBtn[i]->setEnabled(false);
    lblPrev->setEnabled(false);
    lblStep->setEnabled(false);

    picSeekBar = new SeekBarBox(this);
    picSeekBar->setGeometry(TwipsRect(240, 2100, 5475, 195));
    picSeekBar->setEnabled(false);
    // As a child of the bar, the played part is drawn inside it, and its geometry is relative to
    // the bar.
    picNowSeekBar = new SeekBarBox(picSeekBar);
    picNowSeekBar->setBackColour(kCaptionColour);
    picNowSeekBar->setEnabled(false);
    // The starting width of 15 twips matches progressTwips_'s initial value.
    setProgressTwips(15);

    Label2 = makeLabel(QStringLiteral("- FILE LIST -"), 2280, 2460, 1395, 255, kCaptionColour, kColour);
    addLine({120, 2580, 5820, 2580, 0x00FFFFC0});

    File1 = new FileListBox(this);
    // Only files with these extensions are listed.
    File1->setPattern(QStringLiteral("*.mid;*.wav;*.avi;*.mp3;*.mp2;*.mp1"));
    File1->setGeometry(TwipsRect(180, 2820, 5535, 3330));
    StyleOnSkin(File1, 0x0080FFFF);
    File1->setFrameShape(QFrame::StyledPanel);
    List1 = new QListWidget(this);
    // The music list covers nearly the same rectangle as File1 and starts hidden and disabled.
    List1->setGeometry(TwipsRect(180, 2820, 5535, 3300));
    List1->setUniformItemSizes(true);
    StyleOnSkin(List1, 0x0080FFFF);
    List1->setFrameShape(QFrame::StyledPanel);
    List1->setEnabled(false);
    List1->hide();

    // What a screen reader says for each control: the captions as a person says them, the
    // states the colours show, and the seek bar as a slider over the track in seconds.
    lblVer->setAccessibleName(tr("About"));
    imgOption->setAccessibleName(tr("Options"));
    imgSetting->setAccessibleName(tr("Engine settings"));
    MinBtn->setAccessibleName(tr("Minimise"));
    EndBtn->setAccessibleName(tr("Close"));
    lblTime->setTextOnly();
    lblTitle->setNameAsWritten();
    lblTitle->setAccessibleDescription(tr("Track information"));
    CmdBtn[CmdPlay]->setAccessibleName(tr("Play"));
    CmdBtn[CmdStop]->setAccessibleName(tr("Stop"));
    CmdBtn[CmdPause]->setAccessibleName(tr("Pause"));
    CmdBtn[CmdBack]->setAccessibleName(tr("Back"));
    CmdBtn[CmdNext]->setAccessibleName(tr("Next"));
    CmdBtn[CmdFolderSelect]->setAccessibleName(tr("Folder select"));
    lblPrev->setAccessibleName(tr("Step back"));
    lblStep->setAccessibleName(tr("Step forward"));
    lblOneRepeat->setAccessibleName(tr("One repeat"));
    // The checked state is read live from the flags, so the label never needs updating when a mode
    // changes.
    lblOneRepeat->setChecked([this] { return state.OneRepeat; });
    lblAllRepeat->setAccessibleName(tr("All repeat"));
    lblAllRepeat->setChecked([this] { return state.AllRepeat; });
    lblVolume->setAccessibleName(tr("Volume"));
    lblLyrics->setAccessibleName(tr("Lyrics"));
    lblLyrics->setChecked([] { return Program().ShowLyrics == 1; });
    Label2->setAccessibleName(tr("Music list"));
    Label2->setChecked([this] { return state.ShowTitle; });
    File1->setAccessibleName(tr("File list"));
    List1->setAccessibleName(tr("Music list"));
    picSeekBar->setAccessibleName(tr("Position"));
    // While STEP or PREV is held an MPEG track's position moves on the bar before the engine
    // is sent there: the value is the position shown.
    picSeekBar->setPosition([this] { return Timer2.isActive() && Playback::instance().mpegAudio()
                                                ? double(Playback::instance().seekSeconds())
                                                : TrackPositionMs() / 1000.0; },
                            [this] { return TrackLengthMs() / 1000.0; },
                            [this](double seconds) { DesktopSeek(static_cast<std::int64_t>(seconds * 1000)); });
    // The keyboard: Tab reaches the seek bar, where Left and Right are PREV and STEP.
    picSeekBar->setFocusPolicy(Qt::TabFocus);
    addKeyPress(picSeekBar, Qt::Key_Left, lblPrev);
    addKeyPress(picSeekBar, Qt::Key_Right, lblStep);
}

void frmMain::setProgressTwips(double twips)
{
    progressTwips_ = twips;
    // The width goes from twips to pixels; the height always follows the bar's. NotifyValueChanged
    // lets a screen reader hear the new position.
    picNowSeekBar->setGeometry(0, 0, TwipsToPxX(twips), picSeekBar->height());
    NotifyValueChanged(picSeekBar);
}

// ---- Chrome -----------------------------------------------------------------------------------

void frmMain::wireChrome()
{
    // The tray icon is created once here; Minimise adds it and RestoreFromTray removes it.
    tray = new shell::TrayIcon(this);
    connect(tray, &shell::TrayIcon::leftPressed, this, &frmMain::RestoreFromTray);
    connect(EndBtn, &LabelButton::clicked, this, [this] { close(); });
    // Minimising happens on release rather than on click, whatever the mouse button.
    connect(MinBtn, &LabelButton::released, this, [this](Qt::MouseButton) { Minimise(); });
    connect(lblVolume, &LabelButton::clicked, this, [] { shell::LaunchVolumeControl(); });
}

void frmMain::DrawSeekBar(bool enabled)
{
    picSeekBar->setEnabled(enabled);
    if (enabled) {
        picSeekBar->drawEdges(kCaptionColour);
        picNowSeekBar->setBackColour(kCaptionColour);
        picNowSeekBar->setEnabled(true);
    } else {
        picSeekBar->drawEdges(kNotChosenColour);
        // A disabled bar is also emptied, so no stale progress shows.
        setProgressTwips(0);
        picNowSeekBar->setBackColour(kNotChosenColour);
        picNowSeekBar->setEnabled(false);
    }
}

QString frmMain::CaptionOf(PlayStatus status)
{
    switch (status) {
    case PlayStatus::Playing:
        return QStringLiteral("Vspl - PLAYING");
    case PlayStatus::Paused:
        return QStringLiteral("Vspl - PAUSE");
    case PlayStatus::Stopped:
        // Stopped falls through to the program's full name.
        break;
    }
    return QStringLiteral("Vesprine MediaPlayer");
}

void frmMain::SetStatus(PlayStatus status)
{
    // PlayerPlaying() reads this stored status, not the caption.
    status_ = status;
    setWindowTitle(CaptionOf(status));
}

void frmMain::SetSettingsImage(bool usable)
{
    // Index 0 holds the usable picture and index 1 the unusable one, matching how buildControls
    // filled SetBtnIMG.
    imgSetting->setPixmap(SetBtnIMG[usable ? 0 : 1]->pixmap());
    imgSetting->setEnabled(usable);
}

void frmMain::DisableTransport()
{
    // FOLDER SELECT is left enabled, as it is the way out of an empty folder.
    for (int i = CmdPlay; i < CmdFolderSelect; ++i)
        CmdBtn[i]->setEnabled(false);
    lblPrev->setEnabled(false);
    lblStep->setEnabled(false);
}

void frmMain::Minimise()
{
    // With no tray on this desktop the window is minimised normally, so it can never be lost.
    if (Program().InTaskTray != 0 && shell::TrayIcon::available()) {
        // The icon is added before the window hides, so something is always left to restore it
        // from.
        tray->add(windowIcon());
        hide();
    } else {
        showMinimized();
    }
}

void frmMain::RestoreFromTray()
{
    // The window is shown again before the icon goes; raising and activating bring it in front.
    showNormal();
    tray->remove();
    raise();
    activateWindow();
}

void frmMain::onActivate()
{
    // Each activation redraws the bar as enabled only while File1 lists any file.
    DrawSeekBar(File1->listCount() > 0);
}

void frmMain::closeEvent(QCloseEvent* e)
{
    // Shut-down runs on every close, whether it came from the close button or elsewhere; the close
    // is always accepted.
    QueryUnload();
    e->accept();
}

} // namespace vspl
