/*
 * Shows decoded video frames in a companion window and keeps the media service told what size to
 * deliver them at. The service calls OnFrame on its worker thread; each frame is copied and passed
 * to VideoPicture::postFrame, which keeps only the newest one and queues a single takePosted call
 * on the GUI thread, where showFrame stores it and paintEvent draws it. frmAVI registers picAVI
 * with the service under a handle of its own and sizes and places itself from the program's
 * AviInfo. It places itself again once the window manager's borders are known, and fitPicture
 * passes each new picture size to the service. The one window is tracked through Current(), which
 * the static entry points read and the accepted close clears.
 */
#include "frmAVI.h"

#include "VideoSink.h"
#include "state/ProgramState.h"
#include "skin/SkinnedWindow.h"
#include "skin/vsmCommon.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <atomic>

namespace vspl {

namespace {

// Being a QPointer, this reads null once the window has been deleted, so Window() and the static
// calls cannot reach a destroyed window.
QPointer<frmAVI>& Current()
{
    static QPointer<frmAVI> window;
    return window;
}

// Runs on the service's worker thread: copy the pixels and hand them to the GUI thread.
void OnFrame(void* context, const std::uint8_t* rgb32, int width, int height, int stride, std::int64_t)
{
    // Rejects a missing buffer, an empty size, or a stride shorter than width times the 4 bytes an
    // RGB32 pixel takes, any of which would give a bad image.
    if (!rgb32 || width <= 0 || height <= 0 || stride < width * 4)
        return;
    // The QImage only wraps the service's buffer, so copy() gives it pixels of its own that
    // outlive this call.
    static_cast<VideoPicture*>(context)->postFrame(
        QImage(rgb32, width, height, stride, QImage::Format_RGB32).copy());
}

QRect ScreenRect(const QWidget* w)
{
    // Falls back to the primary screen when the widget is null or not yet on a screen, and to a
    // fixed 1024 x 768 rect when there is no screen at all.
    const QScreen* s = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect(0, 0, 1024, 768);
}

} // namespace

// ---- picAVI -----------------------------------------------------------------------------------

VideoPicture::VideoPicture(QWidget* parent) : QWidget(parent)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, Colour(kBackColour));
    setPalette(p);
    setAutoFillBackground(true);
    // paintEvent fills the whole rect before drawing, so Qt need not clear the widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void VideoPicture::showFrame(const QImage& frame)
{
    frame_ = frame;
    update();
}

void VideoPicture::postFrame(QImage frame)
{
    {
        std::lock_guard lock(postedLock_);
        // A frame still waiting is replaced, so at most one frame is held here however fast the
        // worker posts.
        posted_ = std::move(frame);
        // A queued takePosted is already on its way and will pick up this newer frame.
        if (callPending_)
            return;
        callPending_ = true;
    }
    // Queued outside the lock; the queued connection runs takePosted on this object's GUI thread.
    QMetaObject::invokeMethod(this, &VideoPicture::takePosted, Qt::QueuedConnection);
}

void VideoPicture::takePosted()
{
    QImage frame;
    {
        std::lock_guard lock(postedLock_);
        frame = std::move(posted_);
        // Leaves posted_ explicitly null after the move, so a later call with no new frame shows
        // nothing.
        posted_ = QImage();
        // Cleared under the same lock as posted_, so the next frame posted queues a fresh call.
        callPending_ = false;
    }
    if (!frame.isNull())
        showFrame(frame);
}

void VideoPicture::setOwnSize(bool own)
{
    if (own == ownSize_)
        return;
    ownSize_ = own;
    update();
}

QRect VideoPicture::frameRect() const
{
    if (frame_.isNull())
        return {};
    // Own size is used only while the frame fits. For a 640 x 480 box with ownSize_ set, a 320 x
    // 240 frame is drawn unscaled at (160, 120). An 800 x 600 frame, or any frame once ownSize_ is
    // off, is scaled to 640 x 480 and centred.
    const bool fits = frame_.width() <= width() && frame_.height() <= height();
    const QSize fitted = ownSize_ && fits ? frame_.size() : frame_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void VideoPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Colour(kBackColour));
    if (!frame_.isNull()) {
        const QRect r = frameRect();
        // Drawn unscaled when the target rect has the frame's own size; otherwise it is drawn
        // smoothly scaled into the rect.
        if (r.size() == frame_.size()) {
            p.drawImage(r.topLeft(), frame_);
        } else {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(r, frame_);
        }
    }
}

// ---- The window -------------------------------------------------------------------------------

frmAVI::frmAVI(QWidget* mainWindow) : QWidget(mainWindow, Qt::Window), main_(mainWindow)
{
    // Each window takes the next number from a process-wide counter as its handle with the
    // service, so no two windows share a handle.
    static std::atomic<std::intptr_t> nextHandle{0x5600};
    handle_ = ++nextHandle;
    // The program ends with its main window, whether or not a video is loaded.
    setAttribute(Qt::WA_QuitOnClose, false);
    // An accepted close deletes the object, and its destructor unregisters the sink.
    setAttribute(Qt::WA_DeleteOnClose);
    QPalette p = palette();
    p.setColor(QPalette::Window, Colour(kBackColour));
    setPalette(p);
    setAutoFillBackground(true);

    // picAVI must exist before place(), which calls fitPicture and so stretches it over the whole
    // client area.
    picAVI = new VideoPicture(this);
    picAVI->setGeometry(TwipsRect(0, 0, 1275, 855));

    setWindowTitle(Program().AviInfo.fileName);
    place();
    Current() = this;

    const auto& sinks = FrameSinks();
    const QSize target = sinkTarget();
    if (sinks.registerSink)
        registered_ = sinks.registerSink(handle_, &OnFrame, picAVI, target.width(), target.height()) == 0;
}

frmAVI::~frmAVI()
{
    // After this returns the service calls the sink no more, so picAVI may go.
    const auto& sinks = FrameSinks();
    if (registered_ && sinks.unregisterSink)
        sinks.unregisterSink(handle_);
}

QSize frmAVI::ClientSize(const AviInfo& info, QSize screen, QSize frameExtra)
{
    const auto clamp = [](std::int64_t v, std::int64_t lo, std::int64_t hi) {
        // The upper bound is raised to at least lo, so a screen smaller than the minimum still
        // yields the minimum.
        return static_cast<int>(std::max(lo, std::min(v, std::max(lo, hi))));
    };
    // Computed in 64 bits so large header sizes cannot overflow. For example, a 320 x 240 video
    // with a 16 x 39 frame on a 1920 x 1080 screen gives 314 x 244, within the bounds of 1904 x
    // 1041.
    const std::int64_t width = std::int64_t{info.frameWidth} + 10 - frameExtra.width();
    const std::int64_t height = std::int64_t{info.frameHeight} + 4;
    return QSize(clamp(width, 160, std::int64_t{screen.width()} - frameExtra.width()),
                 clamp(height, 120, std::int64_t{screen.height()} - frameExtra.height()));
}

int frmAVI::LeftFor(int mainLeftPx, int screenWidthPx, int windowWidthPx)
{
    const auto mainLeft = static_cast<std::int32_t>(PxToTwipsX(mainLeftPx));
    const auto screenWidth = static_cast<std::int32_t>(PxToTwipsX(screenWidthPx));
    // The test is strict, so a main window exactly at the quarter still counts as standing in the
    // left quarter.
    return mainLeft > screenWidth / 4 ? 0 : screenWidthPx - windowWidthPx;
}

void frmAVI::place()
{
    const QRect screen = ScreenRect(main_ ? main_.data() : this);
    // Frame size less client size: possibly zero before the window manager has framed the window,
    // which the watch in showEvent catches.
    const QSize extra = frameGeometry().size() - geometry().size();
    usedFrame_ = extra;
    openingSize_ = ClientSize(Program().AviInfo, screen.size(), extra);
    resize(openingSize_);
    fitPicture();
    const int outerWidth = width() + extra.width();
    // Measured from the screen's left edge; with no main window it is 0, which puts this window at
    // the right edge.
    const int mainLeft = main_ ? main_->x() - screen.x() : 0;
    // Placed on the screen's top edge; the outer width is used so the right-side position keeps
    // the border on screen.
    move(screen.x() + LeftFor(mainLeft, screen.width(), outerWidth), screen.y());
}

void frmAVI::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (shown_)
        return;
    // Only the first show arms the watch; a later show keeps the window's current place.
    shown_ = true;
    // The frame's borders are known only once the window manager has framed the window, a moment
    // after it is shown: watch for them for a second and fit the size and place to them once.
    auto* watch = new QTimer(this);
    watch->setInterval(50);
    connect(watch, &QTimer::timeout, this, [this, watch, ticks = 0]() mutable {
        // Polls every 50 ms. At the first change in border size it places the window again, which
        // records the new borders, and drops the timer. After 20 unchanged ticks, about a second,
        // it gives up.
        if (frameGeometry().size() - geometry().size() != usedFrame_) {
            place();
            watch->stop();
            watch->deleteLater();
        } else if (++ticks >= 20) {
            watch->stop();
            watch->deleteLater();
        }
    });
    watch->start();
}

void frmAVI::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    fitPicture();
}

QSize frmAVI::sinkTarget() const
{
    return picAVI->ownSize() ? QSize(0, 0) : picAVI->size();
}

void frmAVI::fitPicture()
{
    picAVI->setGeometry(rect());
    // Own size holds exactly while the box equals the opening size, so resizing back to that size
    // restores unscaled drawing.
    picAVI->setOwnSize(picAVI->size() == openingSize_);
    const auto& sinks = FrameSinks();
    const QSize target = sinkTarget();
    if (registered_ && sinks.setSize)
        sinks.setSize(handle_, target.width(), target.height());
}

void frmAVI::closeEvent(QCloseEvent* e)
{
    // While a video is loaded only the exiting_ flag set by CloseForExit lets the window close;
    // Unload and the user's close are refused.
    if (Program().AviShown != 0 && !exiting_) {
        e->ignore();
        return;
    }
    e->accept();
    // Gone for the program from here on, although the object itself goes a moment later.
    if (Current() == this)
        Current() = nullptr;
}

void frmAVI::mousePressEvent(QMouseEvent* e)
{
    BeginWindowDrag(this, this, e->button(), e->globalPosition().toPoint());
}

frmAVI* frmAVI::Window() { return Current().data(); }

std::intptr_t frmAVI::PictureHandle(QWidget* mainWindow)
{
    // The constructor stores itself in Current(), so the new pointer need not be kept here.
    if (!Current())
        new frmAVI(mainWindow);
    return Current()->pictureHandle();
}

void frmAVI::Unload()
{
    if (frmAVI* w = Current())
        w->close();
}

void frmAVI::CloseForExit()
{
    if (frmAVI* w = Current()) {
        // Set before close() so closeEvent accepts even while AviShown is not 0.
        w->exiting_ = true;
        w->close();
    }
}

void frmAVI::BringToFront()
{
    if (frmAVI* w = Current()) {
        w->raise();
        w->activateWindow();
    }
}

} // namespace vspl
