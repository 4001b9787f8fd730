// A caption that acts as a button: a label (or a small picture) with the pressed look.
//
// On a press it nudges 10 twips right and down and, when it is a colour-changing label, takes the
// pressed colour; on the release it goes back. A left-button release inside the label is a click.
// mouseDown()/mouseUp()/click() are the label's handlers, callable by the program (the Escape
// key of a dialog presses and releases its closing label through them).
#pragma once

#include <QLabel>
#include <cstdint>

namespace vspl {

class LabelButton : public QLabel {
    Q_OBJECT
public:
    enum class Look { ColourAndMove, MoveOnly, None };

    explicit LabelButton(QWidget* parent, const QString& caption = {}, Look look = Look::ColourAndMove);

    // Place and size in twips, as designed; the pressed look moves from here.
    void setDesignGeometry(int left, int top, int width, int height);

    // The text colour it shows when not pressed (also the state colour of choice labels).
    void setForeColour(std::uint32_t colorref);
    std::uint32_t foreColour() const { return fore_; }
    void setNormalColour(std::uint32_t colorref) { normal_ = colorref; }
    // Background: a colour, or none for a transparent label.
    void setBackColour(std::uint32_t colorref);
    void setTransparent();

    // The label's handlers.
    void mouseDown(Qt::MouseButton button);
    void mouseUp(Qt::MouseButton button);
    void click();

    bool isPressed() const { return pressed_; }

signals:
    void pressed(Qt::MouseButton button);
    void released(Qt::MouseButton button);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void applyGeometry();

    Look look_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::uint32_t fore_ = 0x0080FF80;
    std::uint32_t normal_ = 0x0080FF80;
    bool pressed_ = false;
    Qt::MouseButton pressButton_ = Qt::NoButton;
};

// The fonts of the skin: "Times New Roman" 9 pt italic, and the captions' underlined form of it.
QFont PlainFont();
QFont CaptionFont();

} // namespace vspl
