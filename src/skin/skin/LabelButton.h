// A caption that acts as a button: a label (or a small picture) with the pressed look.
//
// On a press it nudges 10 twips right and down and, when it is a colour-changing label, takes the
// pressed colour; on the release it goes back. A left-button release inside the label is a click.
// mouseDown()/mouseUp()/click() are the label's handlers, callable by the program (the Escape
// key of a dialog presses and releases its closing label through them).
//
// To a screen reader it is a push button named as a person says its caption (a check box when
// its colour shows a state, plain text when it only shows); Tab reaches it, and Space or Enter
// press it as the mouse does. The mouse never gives it the focus.
#pragma once

#include <QLabel>
#include <cstdint>
#include <functional>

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
    // The caption (QLabel's, set so the label stays a plain one: see below).
    void setText(const QString& caption);

    // The label's handlers.
    void mouseDown(Qt::MouseButton button);
    void mouseUp(Qt::MouseButton button);
    void click();

    bool isPressed() const { return pressed_; }

    // What it is to a screen reader and the keyboard.
    enum class Kind { Button, Check, Text };
    Kind kind() const { return kind_; }
    // A check box whose checked state `checked` gives (the state its colour shows).
    void setChecked(std::function<bool()> checked);
    // A choice label: checked while it shows the chosen colour.
    void setCheckedByColour();
    bool isChecked() const { return checked_ && checked_(); }
    // Text that only shows: no action and no focus.
    void setTextOnly();
    // The accessible name, else the spoken form of the caption (the caption as it is written,
    // once setNameAsWritten() is called: a track's title), else the tool tip.
    QString spokenName() const;
    void setNameAsWritten() { nameAsWritten_ = true; }
    // A press and release as a click gives them; nothing while disabled.
    void press();

signals:
    void pressed(Qt::MouseButton button);
    void released(Qt::MouseButton button);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    bool event(QEvent* e) override;

private:
    // A QLabel that takes the focus keeps its caption in a rich-text document (a text control
    // and its layout, some kilobytes a label) and draws it from there. A label button draws its
    // caption itself, so QLabel's own updates run as for a label without focus.
    template <typename F>
    void asPlainLabel(F&& f);
    void applyGeometry();
    // Tells a screen reader when the checked state has changed.
    void announceState();

    Look look_;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    std::uint32_t fore_ = 0x0080FF80;
    std::uint32_t normal_ = 0x0080FF80;
    bool pressed_ = false;
    Qt::MouseButton pressButton_ = Qt::NoButton;
    Kind kind_ = Kind::Button;
    std::function<bool()> checked_;
    bool announcedChecked_ = false;
    bool nameAsWritten_ = false;
    int heldKey_ = 0;
};

// The fonts of the skin: "Times New Roman" 9 pt italic, and the captions' underlined form of it.
QFont PlainFont();
QFont CaptionFont();

} // namespace vspl
