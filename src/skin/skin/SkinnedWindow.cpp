#include "SkinnedWindow.h"

#include "Accessibility.h"
#include "LabelButton.h"
#include "vsmCommon.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>

#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <dlfcn.h>
#include <xcb/xcb.h>
#endif

namespace vspl {

namespace {

// Whether the left button is down now, as the X server has it: a release can reach the program
// late, or not at all when the window manager held the press for a focusing click. Unknown (so
// the program's own idea holds) off X11.
std::optional<bool> ServerLeftButton(const QWidget* window)
{
#if QT_CONFIG(xcb)
    using Query = xcb_query_pointer_cookie_t (*)(xcb_connection_t*, xcb_window_t);
    using Reply = xcb_query_pointer_reply_t* (*)(xcb_connection_t*, xcb_query_pointer_cookie_t,
                                                 xcb_generic_error_t**);
    static const auto functions = [] {
        // libxcb is in the process already, loaded by the X11 platform plugin.
        void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_NOLOAD);
        return std::pair(xcb ? reinterpret_cast<Query>(dlsym(xcb, "xcb_query_pointer")) : nullptr,
                         xcb ? reinterpret_cast<Reply>(dlsym(xcb, "xcb_query_pointer_reply")) : nullptr);
    }();
    const auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection() || !functions.first || !functions.second || !window)
        return std::nullopt;
    xcb_connection_t* c = x11->connection();
    xcb_query_pointer_reply_t* reply =
        functions.second(c, functions.first(c, static_cast<xcb_window_t>(window->winId())), nullptr);
    if (!reply)
        return std::nullopt;
    const bool held = (reply->mask & XCB_BUTTON_MASK_1) != 0;
    std::free(reply);
    return held;
#else
    Q_UNUSED(window);
    return std::nullopt;
#endif
}

// The left button is held: by the server's state where it is known, else by the event's.
bool LeftHeld(const QWidget* window, const QMouseEvent* m)
{
    if (!(m->buttons() & Qt::LeftButton))
        return false;
    return ServerLeftButton(window).value_or(true);
}

// Moves a window with the mouse: follows it until the left button is released. It watches the
// whole application, not the widget that took the press: that widget may be in the middle of
// running its own event filters. The program moves the window itself rather than handing the move
// to the window manager: a move handed over while the button is being released leaves the window
// following the pointer with no button held, and only the program is sure to see the release.
class DragFollower : public QObject {
public:
    DragFollower(QWidget* window, QPoint grab)
        : QObject(window), window_(window), grabOffset_(grab - window->frameGeometry().topLeft())
    {
        qApp->installEventFilter(this);
    }
    void follow(QPoint globalPos)
    {
        if (window_)
            window_->move(globalPos - grabOffset_);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove) {
            const auto* m = static_cast<QMouseEvent*>(e);
            if (LeftHeld(window_, m))
                follow(m->globalPosition().toPoint());
            else if (m->buttons() & Qt::LeftButton)
                finish(); // released without the program being told
        } else if (e->type() == QEvent::MouseButtonRelease) {
            finish();
        }
        return false;
    }

private:
    void finish()
    {
        qApp->removeEventFilter(this);
        deleteLater();
    }


    QPointer<QWidget> window_;
    QPoint grabOffset_;
};

// A left press on a window's background: the move begins only once the pointer has gone
// kDragStartPixels from the press with the button still held, so a click, however short, never
// moves the window.
class DragStarter : public QObject {
public:
    DragStarter(QWidget* window, QPoint press) : QObject(window), window_(window), press_(press)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove) {
            const auto* m = static_cast<QMouseEvent*>(e);
            const QPoint at = m->globalPosition().toPoint();
            if (!(m->buttons() & Qt::LeftButton))
                finish();
            else if (std::max(std::abs(at.x() - press_.x()), std::abs(at.y() - press_.y())) >= kDragStartPixels)
                start(at, LeftHeld(window_, m));
        } else if (e->type() == QEvent::MouseButtonRelease || e->type() == QEvent::MouseButtonPress) {
            finish();
        }
        return false;
    }

private:
    void start(QPoint at, bool held)
    {
        finish();
        if (!window_ || !held)
            return;
        // On Wayland a window cannot place itself: the compositor moves it, and only while the
        // button it saw pressed is still down.
        QWindow* handle = window_->windowHandle();
        if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && handle &&
            handle->startSystemMove())
            return;
        (new DragFollower(window_, press_))->follow(at);
    }
    void finish()
    {
        qApp->removeEventFilter(this);
        deleteLater();
    }

    QPointer<QWidget> window_;
    QPoint press_;
};

} // namespace

void BeginWindowDrag(QWidget* window, QWidget* source, Qt::MouseButton button, QPoint globalPos)
{
    Q_UNUSED(source);
    if (button != Qt::LeftButton || !window)
        return;
    // A click that the server has already seen released (a tap) is over: nothing to move.
    if (ServerLeftButton(window) == false)
        return;
    new DragStarter(window, globalPos);
}

SkinnedWindow::SkinnedWindow(Kind kind, int widthTwips, int heightTwips, QWidget* parent)
    : QWidget(parent, kind == Kind::Main ? Qt::Window | Qt::FramelessWindowHint
                                         : Qt::Tool | Qt::FramelessWindowHint),
      widthTwips_(widthTwips), heightTwips_(heightTwips),
      borderColour_(kind == Kind::Main ? 0x00000000 : kBorderColour)
{
    InstallSkinAccessibility();
    setFixedSize(TwipsToPxX(widthTwips), TwipsToPxY(heightTwips));
    QPalette p = palette();
    p.setColor(QPalette::Window, Colour(kBackColour));
    setPalette(p);
    setAutoFillBackground(true);
}

void SkinnedWindow::addLine(const DesignLine& line)
{
    lines_.push_back(line);
    update();
}

void SkinnedWindow::centreOnScreen()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
    const int screenH = static_cast<int>(PxToTwipsY(g.height()));
    const int screenW = static_cast<int>(PxToTwipsX(g.width()));
    moveToTwips(screenW / 2 - widthTwips_ / 2, screenH / 2 - heightTwips_ / 2);
}

void SkinnedWindow::moveToTwips(int left, int top)
{
    move(TwipsToPxX(left), TwipsToPxY(top));
}

int SkinnedWindow::leftTwips() const { return static_cast<int>(std::lround(PxToTwipsX(x()))); }
int SkinnedWindow::topTwips() const { return static_cast<int>(std::lround(PxToTwipsY(y()))); }

void SkinnedWindow::addEscape(QWidget* control, LabelButton* target)
{
    addKeyPress(control, Qt::Key_Escape, target);
}

void SkinnedWindow::addKeyPress(QWidget* control, int key, LabelButton* target)
{
    keyPresses_.push_back({control, key, target});
    if (control != this)
        control->installEventFilter(this);
}

bool SkinnedWindow::event(QEvent* e)
{
    if (e->type() == QEvent::Show && !focusArranged_) {
        focusArranged_ = true;
        ArrangeFocus(this);
    }
    if (e->type() == QEvent::Show && !bordersDrawn_) {
        // A window that opens without taking the focus (the lyrics window beside the main
        // window) shows its border lines all the same.
        bordersDrawn_ = true;
        update();
    }
    if (e->type() == QEvent::WindowActivate) {
        bordersDrawn_ = true;
        update();
        onActivate();
        emit activated();
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        if (eventFilter(this, e))
            return true;
    }
    return QWidget::event(e);
}

bool SkinnedWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)
        return QWidget::eventFilter(watched, e);
    auto* k = static_cast<QKeyEvent*>(e);
    const KeyPress* found = nullptr;
    for (const KeyPress& entry : keyPresses_) {
        if (entry.control == watched && entry.key == k->key()) {
            found = &entry;
            break;
        }
    }
    // A key that reached the window from a control without a pattern of its own (a label the
    // focus was moved to): Escape still closes a dialog.
    if (!found && watched == this && k->key() == Qt::Key_Escape) {
        for (const KeyPress& entry : keyPresses_) {
            if (entry.key == Qt::Key_Escape) {
                found = &entry;
                break;
            }
        }
    }
    if (!found)
        return QWidget::eventFilter(watched, e);
    LabelButton* target = found->target;
    if (e->type() == QEvent::KeyPress) {
        // A held key repeats: only the first press counts.
        if (heldKey_ == 0 && target->isEnabled()) {
            target->mouseDown(Qt::LeftButton);
            heldKey_ = k->key();
        }
    } else if (!k->isAutoRepeat()) {
        target->mouseUp(Qt::LeftButton);
        if (heldKey_ == k->key())
            heldKey_ = 0;
        if (target->isEnabled())
            target->click();
    }
    return true;
}

namespace {

// A line of the skin, one pixel wide, both ends drawn. The window's clip, which its opaque labels
// and lists cut into some eighty pieces, is narrowed to the line's own box first: drawn under the
// whole clip, the first line made the raster engine build span tables for all of it (rows times
// pieces, a quarter of a MiB kept for as long as the window is shown).
void DrawSkinLine(QPainter& p, int x1, int y1, int x2, int y2, const QColor& colour)
{
    const QRect box(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)));
    p.save();
    p.setClipRect(box, Qt::IntersectClip);
    p.setPen(colour);
    p.drawLine(x1, y1, x2, y2);
    p.restore();
}

} // namespace

void SkinnedWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (const auto& l : lines_)
        DrawSkinLine(p, TwipsToPxX(l.x1), TwipsToPxY(l.y1), TwipsToPxX(l.x2), TwipsToPxY(l.y2), Colour(l.colour));
    if (bordersDrawn_) {
        const int w = widthTwips_, h = heightTwips_;
        const QColor colour = Colour(borderColour_);
        const auto line = [&](int x1, int y1, int x2, int y2) {
            DrawSkinLine(p, std::min(TwipsToPxX(x1), width() - 1), std::min(TwipsToPxY(y1), height() - 1),
                         std::min(TwipsToPxX(x2), width() - 1), std::min(TwipsToPxY(y2), height() - 1), colour);
        };
        line(0, 0, w, 0);
        line(0, 0, 0, h);
        line(0, h - 10, w, h - 10);
        line(w - 10, 0, w - 10, h);
    }
}

void SkinnedWindow::mousePressEvent(QMouseEvent* e)
{
    BeginWindowDrag(this, this, e->button(), e->globalPosition().toPoint());
}

} // namespace vspl
