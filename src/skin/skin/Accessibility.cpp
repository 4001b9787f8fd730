#include "Accessibility.h"

#include "DialogWindow.h"
#include "LabelButton.h"
#include "SkinnedWindow.h"
#include "vsmCommon.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace vspl {

namespace {

// A label button: a push button, a check box with its checked state, or text that only shows.
// What it is is asked each time: the interface can be made (by a name given to the label) before
// the window has said what the label is.
class LabelButtonAccessible : public QAccessibleWidget {
public:
    explicit LabelButtonAccessible(LabelButton* button) : QAccessibleWidget(button) {}

    LabelButton* button() const { return static_cast<LabelButton*>(widget()); }

    QAccessible::Role role() const override
    {
        switch (button()->kind()) {
        case LabelButton::Kind::Check:
            return QAccessible::CheckBox;
        case LabelButton::Kind::Text:
            return QAccessible::StaticText;
        case LabelButton::Kind::Button:
            break;
        }
        return QAccessible::PushButton;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return button()->kind() == LabelButton::Kind::Text ? button()->text() : button()->spokenName();
        if (t == QAccessible::Description && button()->accessibleDescription().isEmpty())
            return button()->toolTip();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (button()->kind() == LabelButton::Kind::Check) {
            s.checkable = true;
            s.checked = button()->isChecked();
        }
        s.pressed = button()->isPressed();
        return s;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled() && button()->kind() != LabelButton::Kind::Text) {
            if (button()->kind() == LabelButton::Kind::Check)
                names << toggleAction();
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    // The press runs from the event loop, as Qt's own buttons click: a label that opens a modal
    // window would otherwise hold the screen reader's call until that window closes.
    void doAction(const QString& action) override
    {
        if ((action == pressAction() || action == toggleAction()) && button()->kind() != LabelButton::Kind::Text)
            QMetaObject::invokeMethod(button(), &LabelButton::press, Qt::QueuedConnection);
        else
            QAccessibleWidget::doAction(action);
    }
};

// A skinned window: a frame, or a dialog, named by its caption.
class WindowAccessible : public QAccessibleWidget {
public:
    WindowAccessible(QWidget* window, QAccessible::Role role) : QAccessibleWidget(window, role) {}
};

// A control holding a position: a slider with its value and range, no parts of its own. Until
// it stands for a value it is an ordinary part of the window.
class RangeAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    RangeAccessible(QWidget* widget, AccessibleRange* range) : QAccessibleWidget(widget), range_(range) {}

    QAccessible::Role role() const override
    {
        return range_->hasAccessibleRange() ? QAccessible::Slider : QAccessibleWidget::role();
    }
    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface && range_->hasAccessibleRange())
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
    int childCount() const override { return range_->hasAccessibleRange() ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override
    {
        return range_->hasAccessibleRange() ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return range_->hasAccessibleRange() ? -1 : QAccessibleWidget::indexOfChild(child);
    }

    // Increase and decrease (a screen reader's keys on a slider) move it by a step.
    QStringList actionNames() const override
    {
        QStringList names;
        if (range_->hasAccessibleRange() && widget()->isEnabled())
            names << increaseAction() << decreaseAction();
        return names + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        const double step = range_->accessibleStep();
        if (action == increaseAction())
            setCurrentValue(std::min(range_->accessibleValue() + step, range_->accessibleMaximum()));
        else if (action == decreaseAction())
            setCurrentValue(std::max(range_->accessibleValue() - step, 0.0));
        else
            QAccessibleWidget::doAction(action);
    }

    QVariant currentValue() const override { return range_->accessibleValue(); }
    void setCurrentValue(const QVariant& value) override
    {
        if (range_->hasAccessibleRange() && widget()->isEnabled())
            range_->setAccessibleValue(value.toDouble());
    }
    QVariant maximumValue() const override { return range_->accessibleMaximum(); }
    QVariant minimumValue() const override { return 0.0; }
    QVariant minimumStepSize() const override { return range_->accessibleStep(); }

private:
    AccessibleRange* range_;
};

QAccessibleInterface* SkinFactory(const QString& key, QObject* object)
{
    // Only the program's own classes; Qt's own keep Qt's interfaces.
    if (!key.startsWith(QLatin1String("vspl::")) || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (auto* button = qobject_cast<LabelButton*>(widget))
        return new LabelButtonAccessible(button);
    if (auto* range = dynamic_cast<AccessibleRange*>(widget))
        return new RangeAccessible(widget, range);
    if (widget->isWindow())
        return new WindowAccessible(widget, qobject_cast<DialogWindow*>(widget) ? QAccessible::Dialog
                                                                                : QAccessible::Window);
    return nullptr;
}

bool focusMarkShown = false;

// Shows the focus mark from a Tab on and hides it at the next mouse press, repainting the
// control that has the focus either way.
class FocusMarkWatch : public QObject {
public:
    explicit FocusMarkWatch(QObject* application) : QObject(application) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        bool shown = focusMarkShown;
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
                shown = true;
        } else if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick) {
            shown = false;
        }
        if (shown != focusMarkShown) {
            focusMarkShown = shown;
            if (QWidget* focused = QApplication::focusWidget())
                focused->update();
        }
        return QObject::eventFilter(watched, e);
    }
};

// The place of a widget in its parent, by which reading order sorts.
bool ReadsBefore(const QWidget* a, const QWidget* b)
{
    const QRect ra = a->geometry(), rb = b->geometry();
    // Controls on one line share their top within a few pixels.
    if (std::abs(ra.top() - rb.top()) > 4)
        return ra.top() < rb.top();
    return ra.left() < rb.left();
}

void CollectInReadingOrder(QWidget* parent, std::vector<QWidget*>& out)
{
    std::vector<QWidget*> children;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w && !w->isWindow())
            children.push_back(w);
    }
    std::stable_sort(children.begin(), children.end(), ReadsBefore);
    for (QWidget* w : children) {
        if (w->focusPolicy() & Qt::TabFocus)
            out.push_back(w);
        // A control that takes the focus keeps its own parts to itself (a list's viewport).
        else
            CollectInReadingOrder(w, out);
    }
}

} // namespace

void InstallSkinAccessibility()
{
    if (!qApp)
        return;
    static bool factory = false;
    if (!factory) {
        factory = true;
        QAccessible::installFactory(SkinFactory);
    }
    // One watch for each application object, going with it.
    static QPointer<FocusMarkWatch> watch;
    if (!watch || watch->parent() != qApp) {
        watch = new FocusMarkWatch(qApp);
        qApp->installEventFilter(watch);
    }
}

void NotifyValueChanged(QWidget* control)
{
    if (!QAccessible::isActive())
        return;
    const auto* range = dynamic_cast<const AccessibleRange*>(control);
    if (!range || !range->hasAccessibleRange())
        return;
    QAccessibleValueChangeEvent event(control, range->accessibleValue());
    QAccessible::updateAccessibility(&event);
}

QString SpokenName(const QString& caption)
{
    QString s = caption.trimmed();
    // Framing dashes: "- FILE LIST -".
    static const QRegularExpression framing(QStringLiteral("^[-\\s]+|[-\\s]+$"));
    s.remove(framing);
    // Letter-spaced: every word a single character (" P L A Y ", "O  K").
    const QStringList words = s.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() > 1 &&
        std::all_of(words.begin(), words.end(), [](const QString& w) { return w.size() == 1; }))
        s = words.join(QString());
    else
        s = words.join(QLatin1Char(' '));
    // All in capitals: written as a sentence, short words (OK) kept.
    if (s.toUpper() == s && s.toLower() != s) {
        QStringList out;
        for (const QString& w : s.split(QLatin1Char(' ')))
            out << (w.size() <= 2 ? w : w.toLower());
        s = out.join(QLatin1Char(' '));
        if (!s.isEmpty() && s.front().isLower())
            s.front() = s.front().toUpper();
    }
    return s;
}

bool FocusMarkShown() { return focusMarkShown; }

void DrawFocusMark(QPainter& painter, const QWidget* widget, const QRect& box)
{
    if (!widget->hasFocus() || !focusMarkShown)
        return;
    painter.save();
    QPen pen(Colour(kChosenColour));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.restore();
}

void ArrangeFocus(QWidget* window)
{
    // The first control that takes the focus by design, in the order the window made them.
    QWidget* first = nullptr;
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && !qobject_cast<LabelButton*>(w) &&
            !dynamic_cast<AccessibleRange*>(w) && w->isVisibleTo(window) && w->isEnabled() &&
            w->window() == window) {
            first = w;
            break;
        }
    }
    std::vector<QWidget*> order;
    CollectInReadingOrder(window, order);
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    if (!window->focusWidget()) {
        if (first)
            first->setFocus(Qt::OtherFocusReason);
        else
            window->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace vspl
