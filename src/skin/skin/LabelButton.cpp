#include "LabelButton.h"

#include "vsmCommon.h"

#include <QMouseEvent>

namespace vspl {

QFont PlainFont()
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setPointSize(9);
    f.setItalic(true);
    return f;
}

QFont CaptionFont()
{
    QFont f = PlainFont();
    f.setUnderline(true);
    return f;
}

LabelButton::LabelButton(QWidget* parent, const QString& caption, Look look)
    : QLabel(caption, parent), look_(look)
{
    // Centred across, drawn from the top as a classic label draws its text.
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFont(CaptionFont());
    setBackColour(kBackColour);
    setForeColour(kCaptionColour);
    // A disabled caption is drawn grey, as the classic toolkit greys a disabled label.
    QPalette p = palette();
    p.setColor(QPalette::Disabled, QPalette::WindowText, Colour(0x00808080));
    setPalette(p);
}

void LabelButton::setDesignGeometry(int left, int top, int width, int height)
{
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    applyGeometry();
}

void LabelButton::applyGeometry()
{
    QRect r = TwipsRect(left_, top_, width_, height_);
    setGeometry(r);
}

void LabelButton::setForeColour(std::uint32_t c)
{
    fore_ = c;
    QPalette p = palette();
    p.setColor(QPalette::Active, QPalette::WindowText, Colour(c));
    p.setColor(QPalette::Inactive, QPalette::WindowText, Colour(c));
    setPalette(p);
}

void LabelButton::setBackColour(std::uint32_t c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, Colour(c));
    setPalette(p);
    setAutoFillBackground(true);
}

void LabelButton::setTransparent()
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LabelButton::mouseDown(Qt::MouseButton button)
{
    if (pressed_)
        return;
    pressed_ = true;
    if (look_ == Look::ColourAndMove) {
        normal_ = fore_;
        setForeColour(kPressedColour);
    }
    if (look_ != Look::None) {
        // A 10-twip nudge, at least one pixel.
        move(x() + NudgePx(10), y() + NudgePx(10));
    }
    emit pressed(button);
}

void LabelButton::mouseUp(Qt::MouseButton button)
{
    if (!pressed_)
        return;
    pressed_ = false;
    if (look_ == Look::ColourAndMove)
        setForeColour(normal_);
    if (look_ != Look::None)
        applyGeometry();
    emit released(button);
}

void LabelButton::click()
{
    emit clicked();
}

void LabelButton::mousePressEvent(QMouseEvent* e)
{
    if (pressButton_ != Qt::NoButton)
        return; // a second button while one is held changes nothing
    pressButton_ = e->button();
    mouseDown(e->button());
}

void LabelButton::mouseDoubleClickEvent(QMouseEvent* e)
{
    // The second press of a double click is a press like any other.
    mousePressEvent(e);
}

void LabelButton::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != pressButton_)
        return;
    pressButton_ = Qt::NoButton;
    mouseUp(e->button());
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        click();
}

} // namespace vspl
