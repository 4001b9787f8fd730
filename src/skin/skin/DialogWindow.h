// What the dialogs share on top of the skinned window: unloading, showing modally, and the
// captions and frames that, unlike the label buttons, neither act nor let a press through to the
// window (a press on them does not drag the window).
#pragma once

#include "skin/LabelButton.h"
#include "skin/SkinnedWindow.h"

#include <QGroupBox>
#include <QLabel>
#include <cstdint>

namespace vspl {

class LabelButton;

class DialogWindow : public SkinnedWindow {
    Q_OBJECT
public:
    DialogWindow(int widthTwips, int heightTwips, QWidget* parent);

    // Shows the window and returns when it has unloaded itself. The other windows take no input
    // meanwhile; timers and other events keep running.
    void showModal();
    // Hides the window; a modal showing returns.
    void Unload();
    bool isUnloaded() const { return unloaded_; }

signals:
    void unloaded();

protected:
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    bool unloaded_ = false;
};

// A text box or list of the dialogs: the plain font, 0x0080FFFF on the dark ground.
void StyleBox(QWidget* w);
// "ＭＳ Ｐゴシック" at the given size.
QFont GothicFont(double pointSize, bool italic, bool underline);

// A fixed caption at its design place.
class StaticLabel : public QLabel {
    Q_OBJECT
public:
    StaticLabel(QWidget* parent, const QString& caption, int left, int top, int width, int height,
                std::uint32_t fore, Qt::Alignment align = Qt::AlignCenter);

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// A frame with a caption in its top edge; its controls are placed relative to it.
class Frame : public QGroupBox {
    Q_OBJECT
public:
    Frame(QWidget* parent, const QString& caption, int left, int top, int width, int height,
          std::uint32_t fore);

protected:
    void mousePressEvent(QMouseEvent* e) override;
};

// A label button of a dialog at its design place.
LabelButton* MakeButton(QWidget* parent, const QString& caption, int left, int top, int width,
                        int height, std::uint32_t fore, int look);
enum ButtonLook { kColourAndMove = 0, kMoveOnly = 1 };

} // namespace vspl
