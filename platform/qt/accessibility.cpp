// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <algorithm>

#include "platform/qt/banner_button.h"
#include "platform/qt/log_view.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/shown_line.h"

namespace platform::qt {

namespace {

// Widgets carry two dynamic properties: this one marks a control as lying outside its window's
// shown part, and the next keeps its focus policy from before it was marked, for setOutsideWindow
// to restore.
constexpr const char* kOutsideProperty = "quillOutsideWindow";
constexpr const char* kFocusProperty = "quillFocusPolicy";

// A control of a dialog window: its role, its name from its own text unless it was given
// one, and not showing while it lies outside the window's shown part.
class ControlAccessible : public QAccessibleWidget {
  public:
    // Registering the clicked() signal as the controlling signal links a push button's accessible
    // object to what its click triggers.
    ControlAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {
        if (qobject_cast<QPushButton*>(widget) != nullptr) addControllingSignal("clicked()");
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Controls marked by setOutsideWindow report both invisible and offscreen, even though the
        // widget itself may still be shown.
        if (isOutsideWindow(*widget())) {
            state.invisible = true;
            state.offscreen = true;
        }
        if (auto* edit = qobject_cast<QLineEdit*>(widget()); edit && !edit->isReadOnly())
            state.editable = true;
        return state;
    }

    // Names come first from an explicit accessible name, then from a button's caption with every
    // '&' removed (so "&OK" becomes "OK"), then from a label's text.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
            if (auto* button = qobject_cast<QAbstractButton*>(widget()))
                return QString(button->text()).remove('&');
            if (auto* label = qobject_cast<QLabel*>(widget())) return label->text();
        }
        if (t == QAccessible::Value) {
            if (auto* edit = qobject_cast<QLineEdit*>(widget())) return edit->text();
        }
        return QAccessibleWidget::text(t);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        // The press action is put first so that it is the default action assistive technology
        // offers.
        if (isPressable()) names.prepend(pressAction());
        return names;
    }

    void doAction(const QString& action) override {
        if (action == pressAction() && isPressable()) {
            // The cast relies on isPressable: CreateAccessible gives the Button role only to
            // QAbstractButton widgets.
            static_cast<QAbstractButton*>(widget())->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

  private:
    // Disabled buttons and buttons outside the window's shown part offer no press action, and
    // doAction then falls through to the base class.
    bool isPressable() const {
        return role() == QAccessible::Button && widget()->isEnabled() &&
               !isOutsideWindow(*widget());
    }
};

class ProgressAccessible final : public ControlAccessible, public QAccessibleValueInterface {
  public:
    explicit ProgressAccessible(QProgressBar* bar)
        : ControlAccessible(bar, QAccessible::ProgressBar) {}

    // Handing out the value interface lets assistive technology read the bar's current, minimum
    // and maximum values as numbers as well as text.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return ControlAccessible::interface_cast(t);
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return QStringLiteral("Progress");
        if (t == QAccessible::Value) {
            const int span = bar()->maximum() - bar()->minimum();
            // The value is the percent of the bar's span. For example, with a range of 10 to 60
            // and a value of 35, (35 - 10) * 100 / 50 = 50, giving "50%". A zero span gives "0%".
            const int percent = span > 0 ? (bar()->value() - bar()->minimum()) * 100 / span : 0;
            return QString::number(percent) + "%";
        }
        return ControlAccessible::text(t);
    }

    QVariant currentValue() const override { return bar()->value(); }
    // The bar shows the update's progress; nobody sets it from outside.
    void setCurrentValue(const QVariant& /*value*/) override {}
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 1; }

  private:
    QProgressBar* bar() const { return static_cast<QProgressBar*>(widget()); }
};

// The log's text, as it is shown (every line end one LF). Offsets count UTF-16 units of that
// text; they are mapped to the log's bytes line by line through the view's line index.
class LogAccessible final : public ControlAccessible, public QAccessibleTextInterface {
  public:
    explicit LogAccessible(LogView* view) : ControlAccessible(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return ControlAccessible::interface_cast(t);
    }

    // A log view is always multi-line, and its read-only and editable states follow the view,
    // overriding what the base class found.
    QAccessible::State state() const override {
        QAccessible::State state = ControlAccessible::state();
        state.multiLine = true;
        state.readOnly = view()->isReadOnly();
        state.editable = !view()->isReadOnly();
        return state;
    }

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return view()->shownText();
        return ControlAccessible::text(t);
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override {
        *start = *end = 0;
        // Only one selection, index 0, exists. Its ends are ordered, since the anchor may lie
        // after the caret when the selection was made backwards.
        if (index != 0 || !view()->hasSelection()) return;
        const std::size_t anchor = view()->anchor();
        const std::size_t caret = view()->caret();
        *start = unitOf(std::min(anchor, caret));
        *end = unitOf(std::max(anchor, caret));
    }
    int selectionCount() const override { return view()->hasSelection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override {
        // Removing the selection collapses it onto the caret, leaving the caret where it was.
        if (index == 0) view()->select(view()->caret(), view()->caret());
    }
    void setSelection(int index, int start, int end) override {
        if (index == 0) view()->select(byteOf(start), byteOf(end));
    }
    int cursorPosition() const override { return unitOf(view()->caret()); }
    void setCursorPosition(int position) override {
        const std::size_t at = byteOf(position);
        view()->select(at, at);
    }
    QString text(int start, int end) const override {
        const QString shown = view()->shownText();
        // Out-of-range offsets are clamped. With a shown text of 10 units, start -3 and end 20
        // give the whole text, and an end before the start gives an empty string.
        start = std::clamp(start, 0, static_cast<int>(shown.size()));
        end = std::clamp(end, start, static_cast<int>(shown.size()));
        return shown.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(view()->shownText().size()); }
    // The box of the line the character is on.
    QRect characterRect(int offset) const override {
        // Offsets map to a byte and then to a line, so every character on a line reports that
        // line's whole box, converted from viewport to screen coordinates.
        const QRect line = view()->lineRect(view()->lineOf(byteOf(offset)));
        if (line.isEmpty()) return {};
        return QRect(view()->viewport()->mapToGlobal(line.topLeft()), line.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        // The screen point is brought into viewport coordinates, turned into a byte position by
        // the view, then into a UTF-16 offset.
        return unitOf(view()->positionAt(view()->viewport()->mapFromGlobal(point)));
    }
    void scrollToSubstring(int start, int /*end*/) override {
        // The vertical scroll bar's value is set to the line index, so the scroll bar is taken to
        // count in lines.
        view()->verticalScrollBar()->setValue(view()->lineOf(byteOf(start)));
    }
    QString attributes(int offset, int* start, int* end) const override {
        *start = 0;
        *end = std::max(offset, characterCount());
        return {};
    }

  private:
    LogView* view() const { return static_cast<LogView*>(widget()); }
    // The UTF-16 offset in the shown text of a byte position of the log.
    int unitOf(std::size_t byte) const {
        const std::string& text = view()->text();
        const int line = view()->lineOf(byte);
        int units = 0;
        for (int l = 0; l < line; ++l) units += view()->shownLine(l).text.size() + 1;
        const std::size_t start = view()->lineStart(line);
        return units + showLine(std::string_view(text).substr(start, byte - start)).text.size();
    }
    // The byte position of a UTF-16 offset in the shown text.
    std::size_t byteOf(int unit) const {
        int left = std::max(unit, 0);
        for (int l = 0; l < view()->lineCount(); ++l) {
            const ShownLine line = view()->shownLine(l);
            if (left <= line.text.size())
                return view()->lineStart(l) + line.byteOf(static_cast<int>(left));
            left -= line.text.size() + 1;
        }
        return view()->text().size();
    }
};

// Qt calls this factory for each object that needs an accessible interface. Returning null leaves
// the object to other factories or to Qt's own interfaces.
QAccessibleInterface* CreateAccessible(const QString& /*key*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return nullptr;
    // Log views are matched before the parent check, so they get the text interface wherever they
    // sit.
    if (auto* log = qobject_cast<LogView*>(widget)) return new LogAccessible(log);
    // The other controls, only in the dialog windows.
    if (qobject_cast<QtWindow*>(widget->parentWidget()) == nullptr) return nullptr;
    if (auto* bar = qobject_cast<QProgressBar*>(widget)) return new ProgressAccessible(bar);
    // BannerButton is tested before QAbstractButton because it derives from it. It is reported as
    // static text, so it offers no press action.
    if (qobject_cast<BannerButton*>(widget) != nullptr)
        return new ControlAccessible(widget, QAccessible::StaticText);
    if (qobject_cast<QAbstractButton*>(widget) != nullptr)
        return new ControlAccessible(widget, QAccessible::Button);
    if (qobject_cast<QLineEdit*>(widget) != nullptr)
        return new ControlAccessible(widget, QAccessible::EditableText);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // A label with no text but a pixmap, such as the template's icon, is reported as a
        // graphic.
        const bool picture = label->text().isEmpty() && !label->pixmap().isNull();
        return new ControlAccessible(widget,
                                     picture ? QAccessible::Graphic : QAccessible::StaticText);
    }
    return nullptr;
}

}  // namespace

void installAccessibility() {
    // The initialiser of a function-local static runs only once, so repeated calls install the
    // factory only once.
    static const bool installed = [] {
        QAccessible::installFactory(&CreateAccessible);
        return true;
    }();
    (void)installed;
}

void setOutsideWindow(QWidget& control, bool outside) {
    // Returning early when nothing changes keeps a second "outside" call from saving the
    // already-reduced focus policy as the one to restore.
    if (isOutsideWindow(control) == outside) return;
    control.setProperty(kOutsideProperty, outside);
    if (outside) {
        // The policy is saved before it is narrowed. For example, Qt::StrongFocus includes the
        // click bit and so becomes Qt::ClickFocus, while Qt::TabFocus alone becomes Qt::NoFocus.
        control.setProperty(kFocusProperty, static_cast<int>(control.focusPolicy()));
        // Out of the Tab order; a click still gives it the focus.
        if ((control.focusPolicy() & Qt::ClickFocus) != 0)
            control.setFocusPolicy(Qt::ClickFocus);
        else
            control.setFocusPolicy(Qt::NoFocus);
        // Focus is cleared so that the keyboard does not stay on a control that is now reported as
        // not showing.
        if (control.hasFocus()) control.clearFocus();
    } else {
        const QVariant policy = control.property(kFocusProperty);
        // The policy is restored only when one was saved; a control that was never marked outside
        // keeps its own.
        if (policy.isValid()) control.setFocusPolicy(static_cast<Qt::FocusPolicy>(policy.toInt()));
    }
    // The event names the invisible and offscreen bits as changed, so assistive technology reads
    // state() again and picks up the new property.
    QAccessible::State changed;
    changed.invisible = true;
    changed.offscreen = true;
    QAccessibleStateChangeEvent event(&control, changed);
    QAccessible::updateAccessibility(&event);
}

bool isOutsideWindow(const QWidget& control) {
    // A control whose property was never set has an invalid QVariant, which converts to false.
    return control.property(kOutsideProperty).toBool();
}

}  // namespace platform::qt
