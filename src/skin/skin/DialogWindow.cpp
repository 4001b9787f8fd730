/*
 * Dialogs built on the skinned window, plus helpers that place captions, frames and label buttons
 * at design places given in twips. showModal clears unloaded_, shows the window and runs a local
 * event loop that quits on the unloaded signal. Unload and hideEvent set unloaded_ before
 * emitting, so each showing emits the signal once. StaticLabel and Frame accept every mouse press,
 * so it goes no further to the window.
 */
#include "DialogWindow.h"

#include "skin/LabelButton.h"
#include "skin/vsmCommon.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QMouseEvent>
#include <QPointer>

namespace vspl {

DialogWindow::DialogWindow(int widthTwips, int heightTwips, QWidget* parent)
    : SkinnedWindow(Kind::Tool, widthTwips, heightTwips, parent)
{
    setFont(PlainFont());
}

void DialogWindow::showModal()
{
    setWindowModality(Qt::ApplicationModal);
    unloaded_ = false;
    show();
    raise();
    activateWindow();
    // The window can unload while it is shown, for example from a show handler; the signal has
    // then already fired, and a loop started now would never quit.
    if (unloaded_)
        return;
    QEventLoop loop;
    connect(this, &DialogWindow::unloaded, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

void DialogWindow::Unload()
{
    hide();
    // When the window was visible, hide() has already emitted through hideEvent; this branch
    // covers a window that was never shown.
    if (!unloaded_) {
        unloaded_ = true;
        emit unloaded();
    }
}

void DialogWindow::closeEvent(QCloseEvent* e)
{
    // Only the window's own closing labels unload it.
    if (e->spontaneous() && !unloaded_) {
        e->ignore();
        return;
    }
    SkinnedWindow::closeEvent(e);
}

void DialogWindow::hideEvent(QHideEvent* e)
{
    SkinnedWindow::hideEvent(e);
    // A window hidden by other means (the program ending) must not leave a modal loop waiting.
    if (!e->spontaneous() && !unloaded_) {
        unloaded_ = true;
        emit unloaded();
    }
}

void StyleBox(QWidget* w)
{
    w->setFont(PlainFont());
    StyleOnSkin(w, 0x0080FFFF);
}

QFont GothicFont(double pointSize, bool italic, bool underline)
{
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPointSizeF(pointSize);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

namespace {
void SetColours(QWidget* w, std::uint32_t fore)
{
    QPalette p = w->palette();
    // All three groups get the same colours, so the caption keeps its colour when the window is
    // inactive or the widget is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::WindowText, Colour(fore));
        p.setColor(group, QPalette::Window, Colour(kBackColour));
    }
    w->setPalette(p);
    // Without it the Window colour set above is not painted behind the text.
    w->setAutoFillBackground(true);
}
} // namespace

StaticLabel::StaticLabel(QWidget* parent, const QString& caption, int left, int top, int width,
                         int height, std::uint32_t fore, Qt::Alignment align)
    : QLabel(caption, parent)
{
    setFont(PlainFont());
    setAlignment(align | Qt::AlignTop);
    SetColours(this, fore);
    setGeometry(TwipsRect(left, top, width, height));
}

void StaticLabel::mousePressEvent(QMouseEvent* e) { e->accept(); }

Frame::Frame(QWidget* parent, const QString& caption, int left, int top, int width, int height,
             std::uint32_t fore)
    : QGroupBox(caption, parent)
{
    setFont(PlainFont());
    SetColours(this, fore);
    // The caption sits in the frame's top edge, over the line.
    const QColor c = Colour(fore);
    // A top margin of half the font height lets the title sit across the border line: a font 16
    // pixels high gives a margin of 8.
    setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid #808080; margin-top: %1px; }"
                                 "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                                 " left: %2px; color: %3; background-color: %4; }")
                      .arg(fontMetrics().height() / 2)
                      .arg(TwipsToPxX(90))
                      .arg(c.name(), Colour(kBackColour).name()));
    setGeometry(TwipsRect(left, top, width, height));
}

void Frame::mousePressEvent(QMouseEvent* e) { e->accept(); }

LabelButton* MakeButton(QWidget* parent, const QString& caption, int left, int top, int width,
                        int height, std::uint32_t fore, int look)
{
    // Any look other than kMoveOnly, including unknown values, gives ColourAndMove.
    auto* b = new LabelButton(parent, caption,
                              look == kMoveOnly ? LabelButton::Look::MoveOnly
                                                : LabelButton::Look::ColourAndMove);
    b->setDesignGeometry(left, top, width, height);
    b->setForeColour(fore);
    b->setNormalColour(fore);
    return b;
}

} // namespace vspl
