// The skinned window every window of the player is built on: borderless, dark blue, sized in
// twips, border lines drawn from its first activation on, moved by dragging its background, and
// the Escape pattern of the dialogs. Its controls take the keyboard focus in reading order
// (skin/Accessibility.h).
#pragma once

#include <QWidget>
#include <cstdint>
#include <vector>

namespace vspl {

class LabelButton;

// A straight line of the window's design, in twips.
struct DesignLine {
    int x1, y1, x2, y2;
    std::uint32_t colour;
};

class SkinnedWindow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Main, Tool };
    SkinnedWindow(Kind kind, int widthTwips, int heightTwips, QWidget* parent = nullptr);

    int widthTwips() const { return widthTwips_; }
    int heightTwips() const { return heightTwips_; }

    // Whether the border lines have been drawn (they are from the first showing on, and drawn
    // again on every activation).
    bool bordersDrawn() const { return bordersDrawn_; }
    void addLine(const DesignLine& line);

    // Centres the window on the screen: top = screen height \ 2 - height \ 2, in whole twips.
    void centreOnScreen();
    // Places the window's top-left corner at twips.
    void moveToTwips(int left, int top);
    int leftTwips() const;
    int topTwips() const;

    // The Escape pattern: Escape pressed on `control` presses `target` once (however long the
    // key repeats); its release releases and clicks it. Escape on a control of the window that
    // has no pattern of its own (a label reached with Tab) presses the first target.
    void addEscape(QWidget* control, LabelButton* target);
    // The same pattern for another key: `key` on `control` presses `target`, unless it is
    // disabled.
    void addKeyPress(QWidget* control, int key, LabelButton* target);
    bool keyHeld() const { return heldKey_ != 0; }

signals:
    void activated();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Runs on every activation, after the border lines are drawn.
    virtual void onActivate() {}

private:
    int widthTwips_, heightTwips_;
    std::uint32_t borderColour_;
    bool bordersDrawn_ = false;
    bool focusArranged_ = false;
    int heldKey_ = 0;
    std::vector<DesignLine> lines_;
    struct KeyPress {
        QWidget* control;
        int key;
        LabelButton* target;
    };
    std::vector<KeyPress> keyPresses_;
};

// A press that may move `window` with the mouse, as if its title bar had been grabbed. Only the
// left button drags, and only once the pointer has gone kDragStartPixels from the press with the
// button held: a click, however short, never moves the window. The window then follows the
// pointer, keeping the point that was pressed under it, until the button is released (on
// Wayland the compositor moves it). `source` is the widget that got the press.
inline constexpr int kDragStartPixels = 4;
void BeginWindowDrag(QWidget* window, QWidget* source, Qt::MouseButton button, QPoint globalPos);

} // namespace vspl
