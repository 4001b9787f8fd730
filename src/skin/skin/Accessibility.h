// What a screen reader and a keyboard user meet in the skinned windows.
//
// Label buttons are push buttons (check boxes when their colour shows a state) with a press
// action that does what a click does; a skinned window is a frame, a dialog a dialog, each named
// by its caption; a control that holds a position is a slider with its value and range. The
// keyboard focus moves over a window's controls in reading order, and a focused control shows a
// mark in the skin's colours from a Tab on until the mouse is pressed again: a mouse user never
// sees one.
#pragma once

#include <QString>

class QPainter;
class QRect;
class QWidget;

namespace vspl {

// Installs the accessible interfaces of the skin's controls and the watch on the keyboard that
// shows the focus mark. Once per program; every skinned window and label button calls it.
void InstallSkinAccessibility();

// A control holding a value a screen reader reads (and may set) as a slider's: from 0 to its
// maximum, in steps.
class AccessibleRange {
public:
    virtual ~AccessibleRange() = default;
    // False while the control stands for no value (then it is an ordinary part of the window).
    virtual bool hasAccessibleRange() const = 0;
    virtual double accessibleValue() const = 0;
    virtual double accessibleMaximum() const = 0;
    virtual double accessibleStep() const { return 1; }
    virtual void setAccessibleValue(double value) { (void)value; }
};
// Tells a screen reader that the value of `control` (an AccessibleRange) changed; nothing, not
// even a look at the value, while none listens.
void NotifyValueChanged(QWidget* control);

// The name a person says for a caption: letter-spaced captions closed up (" P L A Y " is
// "PLAY"), framing dashes and blanks dropped ("- FILE LIST -" is "FILE LIST"), and a caption
// in capitals written as a sentence ("ONE REPEAT" is "One repeat"; two-letter words such as "OK"
// stay).
QString SpokenName(const QString& caption);

// Whether the focus mark is shown: from a Tab or Shift+Tab on, until the next mouse press.
bool FocusMarkShown();
// Draws the focus mark of `widget` inside `box` when it has the focus and the mark is shown.
void DrawFocusMark(QPainter& painter, const QWidget* widget, const QRect& box);

// Orders the keyboard focus of `window` by place, reading order (each container's controls top
// to bottom, left to right, a container's own controls before the next), and, when nothing has
// the focus yet, gives it to the first control that is not a label button or a range in the
// order the window made them (the window itself when there is none).
void ArrangeFocus(QWidget* window);

} // namespace vspl
