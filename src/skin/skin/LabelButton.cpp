#include "LabelButton.h"

#include "Accessibility.h"
#include "vsmCommon.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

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
    InstallSkinAccessibility();
    // Centred across, drawn from the top as a classic label draws its text.
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFont(CaptionFont());
    setBackColour(kBackColour);
    setForeColour(kCaptionColour);
    // A disabled caption is drawn grey, as the classic toolkit greys a disabled label.
    QPalette p = palette();
    p.setColor(QPalette::Disabled, QPalette::WindowText, Colour(0x00808080));
    setPalette(p);
    // Tab reaches it; a click does not take the focus, so the mouse never shows a focus mark.
    setFocusPolicy(Qt::TabFocus);
}

template <typename F>
void LabelButton::asPlainLabel(F&& f)
{
    const Qt::FocusPolicy policy = focusPolicy();
    setFocusPolicy(Qt::NoFocus);
    f();
    setFocusPolicy(policy);
}

void LabelButton::setText(const QString& caption)
{
    asPlainLabel([&] { QLabel::setText(caption); });
}

bool LabelButton::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::FocusAboutToChange:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
        return QLabel::event(e);
    default:
        break;
    }
    // Polishing, style, font and size changes update QLabel's layout of the caption.
    bool done = false;
    asPlainLabel([&] { done = QLabel::event(e); });
    return done;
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
    // A choice label's colour is its state.
    announceState();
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
    announceState();
}

void LabelButton::setChecked(std::function<bool()> checked)
{
    kind_ = Kind::Check;
    checked_ = std::move(checked);
    announcedChecked_ = isChecked();
}

void LabelButton::setCheckedByColour()
{
    setChecked([this] { return normal_ == kChosenColour || fore_ == kChosenColour; });
}

void LabelButton::setTextOnly()
{
    kind_ = Kind::Text;
    setFocusPolicy(Qt::NoFocus);
}

QString LabelButton::spokenName() const
{
    if (!accessibleName().isEmpty())
        return accessibleName();
    const QString spoken = nameAsWritten_ ? text().trimmed() : SpokenName(text());
    return spoken.isEmpty() ? toolTip() : spoken;
}

void LabelButton::press()
{
    if (!isEnabled())
        return;
    mouseDown(Qt::LeftButton);
    mouseUp(Qt::LeftButton);
    click();
}

void LabelButton::announceState()
{
    if (kind_ != Kind::Check || !checked_)
        return;
    const bool now = isChecked();
    if (now == announcedChecked_)
        return;
    announcedChecked_ = now;
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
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

namespace {
bool IsPressKey(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
}
} // namespace

// Space and Enter press the focused label as the left button does: the pressed look while the
// key is down (however long it repeats), the click on its release.
void LabelButton::keyPressEvent(QKeyEvent* e)
{
    if (kind_ == Kind::Text || !IsPressKey(e->key()) || e->modifiers() & ~Qt::KeypadModifier) {
        QLabel::keyPressEvent(e);
        return;
    }
    e->accept();
    if (heldKey_ != 0 || e->isAutoRepeat())
        return;
    heldKey_ = e->key();
    mouseDown(Qt::LeftButton);
}

void LabelButton::keyReleaseEvent(QKeyEvent* e)
{
    if (heldKey_ == 0 || e->key() != heldKey_) {
        if (kind_ != Kind::Text && IsPressKey(e->key()))
            e->accept();
        else
            QLabel::keyReleaseEvent(e);
        return;
    }
    e->accept();
    if (e->isAutoRepeat())
        return;
    heldKey_ = 0;
    mouseUp(Qt::LeftButton);
    if (isEnabled())
        click();
}

void LabelButton::paintEvent(QPaintEvent* e)
{
    if (pixmap().isNull()) {
        // The caption as a plain label draws it. A label that takes the focus would otherwise be
        // drawn as a rich-text document: other shades at the glyphs' edges, and a disabled
        // caption in the style's grey instead of its own.
        QPainter p(this);
        QStyleOption opt;
        opt.initFrom(this);
        const QString caption = text();
        const Qt::LayoutDirection direction = caption.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight;
        const int flags = int(QStyle::visualAlignment(direction, alignment())) |
                          (direction == Qt::LeftToRight ? Qt::TextForceLeftToRight : Qt::TextForceRightToLeft);
        style()->drawItemText(&p, contentsRect(), flags, opt.palette, isEnabled(), caption, foregroundRole());
        DrawFocusMark(p, this, rect());
        return;
    }
    QLabel::paintEvent(e);
    QPainter p(this);
    DrawFocusMark(p, this, rect());
}

void LabelButton::focusInEvent(QFocusEvent* e)
{
    // Not QLabel's: it would make the text document to move the focus between links.
    QWidget::focusInEvent(e);
    update();
}

void LabelButton::focusOutEvent(QFocusEvent* e)
{
    QWidget::focusOutEvent(e);
    // A key released elsewhere leaves no label pressed.
    if (heldKey_ != 0) {
        heldKey_ = 0;
        mouseUp(Qt::LeftButton);
    }
    update();
}

} // namespace vspl
