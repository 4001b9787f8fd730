/*
 * Provides the frameless base window the player's windows build on: a fixed size given in twips, a
 * background colour, design lines drawn by paintEvent, and a border drawn once the window has been
 * activated. A left press on the window itself, or on a control registered with dragFrom, moves
 * the window, through the window manager's system move when it accepts one and otherwise through a
 * DragFollower that tracks the mouse. Escape on a control registered with addEscape presses,
 * releases and clicks its target label, so the key acts like a mouse click on it.
 */
#include "SkinnedWindow.h"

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

namespace vspl {

namespace {

// Moves a window with the mouse when the window manager will not: follows the mouse until the
// left button is released. It watches the whole application, not the widget that took the
// press: that widget may be in the middle of running its own event filters.
class DragFollower : public QObject {
public:
    DragFollower(QWidget* window, QPoint grab)
        : QObject(window), window_(window), grabOffset_(grab - window->frameGeometry().topLeft())
    {
        // Filtering the whole application catches the moves and the release even when the mouse is
        // over another widget or outside the window.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MouseMove && window_) {
            const auto* m = static_cast<QMouseEvent*>(e);
            if (m->buttons() & Qt::LeftButton)
                window_->move(m->globalPosition().toPoint() - grabOffset_);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            // Any button release ends the drag; the follower deletes itself later because it is
            // still inside its own event handling.
            qApp->removeEventFilter(this);
            deleteLater();
        }
        // The event is never consumed, so the widgets under the mouse still receive it.
        return false;
    }

private:
    QPointer<QWidget> window_;
    QPoint grabOffset_;
};

} // namespace

void BeginWindowDrag(QWidget* window, QWidget* source, Qt::MouseButton button, QPoint globalPos)
{
    if (button != Qt::LeftButton || !window)
        return;
    QWindow* handle = window->windowHandle();
    // When the platform cannot hand the move to the window manager, startSystemMove returns false
    // and the follower moves the window by hand.
    if (handle && handle->startSystemMove())
        return;
    Q_UNUSED(source);
    // The follower is parented to the window, so it is destroyed with the window if that goes away
    // mid-drag.
    new DragFollower(window, globalPos);
}

// The main window is a top-level window with a black border; any other kind is a tool window
// bordered in kBorderColour.
SkinnedWindow::SkinnedWindow(Kind kind, int widthTwips, int heightTwips, QWidget* parent)
    : QWidget(parent, kind == Kind::Main ? Qt::Window | Qt::FramelessWindowHint
                                         : Qt::Tool | Qt::FramelessWindowHint),
      widthTwips_(widthTwips), heightTwips_(heightTwips),
      borderColour_(kind == Kind::Main ? 0x00000000 : kBorderColour)
{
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
    // With no screen at all a 1024×768 area is assumed.
    const QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
    const int screenH = static_cast<int>(PxToTwipsY(g.height()));
    const int screenW = static_cast<int>(PxToTwipsX(g.width()));
    // Both sizes are halved in twips: a 4800-twip-wide window on a 19200-twip-wide screen goes to
    // left 7200.
    moveToTwips(screenW / 2 - widthTwips_ / 2, screenH / 2 - heightTwips_ / 2);
}

void SkinnedWindow::moveToTwips(int left, int top)
{
    move(TwipsToPxX(left), TwipsToPxY(top));
}

// Pixels convert back to twips rounded to the nearest whole twip.
int SkinnedWindow::leftTwips() const { return static_cast<int>(std::lround(PxToTwipsX(x()))); }
int SkinnedWindow::topTwips() const { return static_cast<int>(std::lround(PxToTwipsY(y()))); }

void SkinnedWindow::addEscape(QWidget* control, LabelButton* target)
{
    escapes_.emplace_back(control, target);
    // The window's own keys reach this filter through event(), so it installs no filter on itself.
    if (control != this)
        control->installEventFilter(this);
}

void SkinnedWindow::dragFrom(QWidget* source)
{
    dragSources_.push_back(source);
    source->installEventFilter(this);
}

bool SkinnedWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate) {
        // Borders are drawn from the first activation on.
        bordersDrawn_ = true;
        update();
        onActivate();
        emit activated();
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        // Keys sent to the window itself go through the same Escape handling as filtered controls;
        // a handled Escape goes no further.
        if (eventFilter(this, e))
            return true;
    }
    return QWidget::event(e);
}

bool SkinnedWindow::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Escape)
            return QWidget::eventFilter(watched, e);
        for (auto& [control, target] : escapes_) {
            if (control != watched)
                continue;
            if (e->type() == QEvent::KeyPress) {
                // A held key repeats: only the first press counts.
                if (!keyHeld_) {
                    target->mouseDown(Qt::LeftButton);
                    keyHeld_ = true;
                }
            } else if (!k->isAutoRepeat()) {
                target->mouseUp(Qt::LeftButton);
                keyHeld_ = false;
                target->click();
            }
            // A matched Escape is consumed, press and release alike.
            return true;
        }
        return QWidget::eventFilter(watched, e);
    }
    if (e->type() == QEvent::MouseButtonPress) {
        for (QWidget* source : dragSources_) {
            if (source == watched) {
                auto* m = static_cast<QMouseEvent*>(e);
                // Only the first matching source starts a drag, and the press still reaches that
                // source because the base filter's result is returned.
                BeginWindowDrag(this, source, m->button(), m->globalPosition().toPoint());
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void SkinnedWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    for (const auto& l : lines_) {
        p.setPen(Colour(l.colour));
        p.drawLine(TwipsToPxX(l.x1), TwipsToPxY(l.y1), TwipsToPxX(l.x2), TwipsToPxY(l.y2));
    }
    if (bordersDrawn_) {
        const int w = widthTwips_, h = heightTwips_;
        p.setPen(Colour(borderColour_));
        const auto line = [&](int x1, int y1, int x2, int y2) {
            // End points are clamped to the last pixel row and column, so the lines at the full
            // width and height stay on the widget.
            p.drawLine(std::min(TwipsToPxX(x1), width() - 1), std::min(TwipsToPxY(y1), height() - 1),
                       std::min(TwipsToPxX(x2), width() - 1), std::min(TwipsToPxY(y2), height() - 1));
        };
        line(0, 0, w, 0);
        line(0, 0, 0, h);
        // The inner lines sit 10 twips in from the bottom and right: for h = 3000 the bottom line
        // is drawn at y = 2990.
        line(0, h - 10, w, h - 10);
        line(w - 10, 0, w - 10, h);
    }
}

void SkinnedWindow::mousePressEvent(QMouseEvent* e)
{
    // A press on the window's own background starts a drag; child controls do so only when
    // registered with dragFrom.
    BeginWindowDrag(this, this, e->button(), e->globalPosition().toPoint());
}

} // namespace vspl
