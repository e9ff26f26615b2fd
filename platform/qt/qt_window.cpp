// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/qt_window.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

#include "platform/cdialog.h"
#include "platform/qt/accessibility.h"
#include "platform/qt/banner_button.h"
#include "platform/qt/control_widgets.h"
#include "platform/qt/dialog_units.h"
#include "platform/qt/file_filter.h"
#include "platform/qt/log_view.h"
#include "platform/qt/pictures.h"
#include "platform/qt/qt_window_system.h"
#include "res/resource.h"

namespace platform::qt {

namespace {

// The conversion takes an explicit length, so the view need not be null-terminated.
QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The widgets show "\n" where the dialog's text has "\r\n".
QString toDisplay(const std::string& text) {
    // Only CR LF pairs are replaced; a lone "\r" stays as it is.
    return qs(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

Qt::WindowFlags flagsFor(std::uint32_t style) {
    // CustomizeWindowHint drops Qt's default title-bar decorations, so the window gets only the
    // hints that the style bits add. A style without kCaption gets no title hint.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((style & kCaption) != 0) flags |= Qt::WindowTitleHint;
    if ((style & kSysMenu) != 0) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if ((style & kMinimizeBox) != 0) flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

}  // namespace

QtWindow::QtWindow(QtWindowSystem& system, CDialog& dialog, const DialogTemplate& tmpl,
                   QWidget* parent)
    : QDialog(parent), system_(system), dialog_(dialog), tmpl_(tmpl) {
    installAccessibility();
    setWindowFlags(flagsFor(tmpl.style));
    setWindowTitle(qs(tmpl.title));
    // The size comes fixed from the template's dialog units; only setWindowPos changes it later.
    setFixedSize(dluToPxX(tmpl.width), dluToPxY(tmpl.height));
    // The window filters its own events, and buildControls adds the filter to every control. That
    // way each key press reaches eventFilter before any control handles it.
    installEventFilter(this);
    buildControls();
    markOutsideControls();
    // Only a parentless window gets the system's extra context actions, such as Show log and Save
    // log....
    if (parent == nullptr) addExtraActions();
}

QtWindow::~QtWindow() = default;

void QtWindow::buildControls() {
    for (const ControlTemplate& c : tmpl_.controls) {
        QWidget* widget = createControlWidget(c, this);
        widget->installEventFilter(this);
        // A control with a negative id is built and filtered but not kept in controls_. It
        // therefore sends no commands, and text and state calls cannot reach it.
        if (c.id < 0) continue;
        const int id = c.id;
        // The stored text starts as the template caption. If two controls share an id, the later
        // one replaces the earlier entry.
        controls_[id] = Control{&c, widget, std::string(c.caption)};
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            // Every click becomes a Command carrying the control's id, and dispatch drops it once
            // the dialog has ended.
            connect(button, &QAbstractButton::clicked, this, [this, id] {
                dispatch({MessageKind::Command, id});
            });
        } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
            // textEdited fires only on user edits, not on setText, so typing updates the stored
            // text and setText does not loop back into it.
            connect(line, &QLineEdit::textEdited, this,
                    [this, id](const QString& t) { controls_[id].text = t.toStdString(); });
        }
    }
}

void QtWindow::markOutsideControls() {
    const QRect shown(QPoint(0, 0), size());
    for (QWidget* control : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        // A control lying wholly outside the window's rectangle is marked. This is rerun after
        // every resize and setWindowPos, since a new size changes which controls fall outside.
        if (!control->isWindow())
            setOutsideWindow(*control, !shown.intersects(control->geometry()));
    }
}

void QtWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    markOutsideControls();
}

void QtWindow::addExtraActions() {
    const auto& extras = system_.contextActions();
    if (extras.empty()) return;
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    extras_.push_back(separator);
    for (const ContextAction& extra : extras) {
        auto* action = new QAction(qs(extra.text), this);
        // The lambda holds its own copy of run, so it does not depend on the system's list staying
        // where it is.
        connect(action, &QAction::triggered, this, [run = extra.run] { run(); });
        extras_.push_back(action);
    }
}

QtWindow::Control* QtWindow::find(int id) {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

const QtWindow::Control* QtWindow::find(int id) const {
    auto it = controls_.find(id);
    return it == controls_.end() ? nullptr : &it->second;
}

QWidget* QtWindow::control(int id) const {
    const Control* c = find(id);
    return c ? c->widget : nullptr;
}

QList<QAction*> QtWindow::contextActions() const {
    // The dialog's own menu items come first, then the separator and the system's extra actions.
    QList<QAction*> actions(menu_.begin(), menu_.end());
    actions.append(QList<QAction*>(extras_.begin(), extras_.end()));
    return actions;
}

void QtWindow::dispatch(const Message& message) {
    // Once ended() is true, every message is dropped, including timer ticks and posted commands
    // still waiting in the queue.
    if (!ended()) dialog_.Dispatch(message);
}

std::string QtWindow::text(int id) const {
    const Control* c = find(id);
    if (c == nullptr) return std::string();
    // A log view keeps its text itself, with what the user typed into it.
    if (auto* view = qobject_cast<LogView*>(c->widget)) return view->text();
    return c->text;
}

void QtWindow::setText(int id, const std::string& text) {
    Control* c = find(id);
    if (c == nullptr) return;
    if (auto* view = qobject_cast<LogView*>(c->widget)) {
        view->setText(text);
        return;
    }
    // The stored text keeps "\r\n" as given; only the widget gets the converted text, so text()
    // returns the original line endings.
    c->text = text;
    if (auto* line = qobject_cast<QLineEdit*>(c->widget)) {
        line->setText(toDisplay(text));
    } else if (auto* label = qobject_cast<QLabel*>(c->widget)) {
        label->setText(toDisplay(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(c->widget)) {
        button->setText(toDisplay(text));
    }
}

void QtWindow::appendText(int id, const std::string& more) {
    Control* c = find(id);
    if (c == nullptr || more.empty()) return;
    if (auto* view = qobject_cast<LogView*>(c->widget)) {
        view->append(more);
        return;
    }
    // The one-line controls take the whole text again.
    setText(id, c->text + more);
}

void QtWindow::enable(int id, bool enabled) {
    if (Control* c = find(id)) c->widget->setEnabled(enabled);
}

bool QtWindow::isEnabled(int id) const {
    const Control* c = find(id);
    return c && c->widget->isEnabled();
}

void QtWindow::setBitmap(int id, int bitmapId) {
    Control* c = find(id);
    auto* banner = c ? qobject_cast<BannerButton*>(c->widget) : nullptr;
    if (banner == nullptr) return;
    banner->setPicture(bitmapId, bannerPicture(bitmapId));
    banner->update();
}

void QtWindow::setRange(int id, int low, int high) {
    Control* c = find(id);
    auto* bar = c ? qobject_cast<QProgressBar*>(c->widget) : nullptr;
    if (bar == nullptr) return;
    // The bar keeps its position, brought within the new range.
    int keep = std::clamp(bar->value(), low, std::max(low, high));
    bar->setRange(low, high);
    bar->setValue(keep);
}

void QtWindow::setPos(int id, int pos) {
    Control* c = find(id);
    auto* bar = c ? qobject_cast<QProgressBar*>(c->widget) : nullptr;
    if (bar == nullptr) return;
    bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
}

int QtWindow::pos(int id) const {
    const Control* c = find(id);
    auto* bar = c ? qobject_cast<QProgressBar*>(c->widget) : nullptr;
    // Returns 0 for an unknown id or for a control that is not a progress bar.
    return bar ? bar->value() : 0;
}

int QtWindow::lineCount(int id) const {
    const Control* c = find(id);
    if (c == nullptr) return 0;
    if (auto* view = qobject_cast<LogView*>(c->widget)) return view->lineCount();
    // Any other known control counts as one line; an unknown id counts as 0.
    return 1;
}

void QtWindow::lineScroll(int id, int lines) {
    Control* c = find(id);
    auto* view = c ? qobject_cast<LogView*>(c->widget) : nullptr;
    if (view == nullptr) return;
    // The vertical scroll bar of a log view counts lines.
    QScrollBar* bar = view->verticalScrollBar();
    // QScrollBar clamps the value to its range, so scrolling past either end stops there.
    bar->setValue(bar->value() + lines);
}

void QtWindow::invalidate(int id, bool /*erase*/) {
    // Id 0 stands for the whole window.
    if (id == 0) {
        update();
    } else if (Control* c = find(id)) {
        c->widget->update();
    }
}

void QtWindow::redrawNow() {
    // repaint paints at once, while update only schedules a paint.
    repaint();
}

void QtWindow::setWindowPos(int x, int y, int width, int height) {
    move(x, y);
    // The given width and height include the frame, which is subtracted here; the result is
    // floored at 0 so a small size cannot go negative.
    setFixedSize(std::max(0, width - kFrameWidth), std::max(0, height - kFrameHeight));
    markOutsideControls();
}

bool QtWindow::hasSystemMenu() const {
    return (tmpl_.style & kSysMenu) != 0;
}

void QtWindow::appendMenuSeparator() {
    auto* separator = new QAction(this);
    separator->setSeparator(true);
    menu_.push_back(separator);
}

void QtWindow::appendMenuItem(int command, const std::string& text) {
    auto* action = new QAction(qs(text), this);
    // The command is kept in the action's data, so handleKey can find IDM_HELP for F1.
    action->setData(command);
    connect(action, &QAction::triggered, this, [this, command] {
        dispatch({MessageKind::SysCommand, command});
    });
    menu_.push_back(action);
}

void QtWindow::setIcon(int iconId, bool /*big*/) {
    // Only IDR_MAINFRAME has a picture; other icon ids are ignored, and so is big.
    if (iconId == IDR_MAINFRAME) setWindowIcon(applicationIcon());
}

void QtWindow::eraseIconBackground() {
    // painter_ is set only while paintEvent runs, so outside a paint this does nothing, and
    // drawIcon likewise.
    if (painter_ != nullptr) painter_->fillRect(rect(), palette().window());
}

void QtWindow::drawIcon(int x, int y, int iconId) {
    if (painter_ != nullptr && iconId == IDR_MAINFRAME)
        painter_->drawPixmap(x, y, applicationIcon().pixmap(32, 32));
}

int QtWindow::setTimer(int id, int periodMs) {
    // The reference points into the map. The first call for an id inserts null and builds the
    // timer; later calls restart that same timer with the new period. The id itself is returned as
    // the handle.
    QTimer*& timer = timers_[id];
    if (timer == nullptr) {
        timer = new QTimer(this);
        // The tick is handed on through the queue: a Qt timer does not fire again while its
        // own handler runs, and a tick handler may open a box whose loop must go on ticking.
        connect(timer, &QTimer::timeout, this, [this, id] {
            QMetaObject::invokeMethod(
                this,
                [this, id] {
                    dispatch({MessageKind::Timer, id});
                },
                Qt::QueuedConnection);
        });
    }
    timer->start(system_.timerPeriod(periodMs));
    return id;
}

void QtWindow::postCommand(int controlId) {
    // Queued, so it runs from the event loop like a posted message; the window is its
    // context, so a command posted to a window that has gone is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, controlId] {
            dispatch({MessageKind::Command, controlId});
        },
        Qt::QueuedConnection);
}

void QtWindow::messageBox(const std::string& text) {
    QMessageBox box(QMessageBox::Warning, qs(system_.applicationTitle()), toDisplay(text),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    system_.aboutToRunModal(box);
    box.exec();
}

std::optional<std::string> QtWindow::fileOpen(const FileDialogSpec& spec) {
    QFileDialog chooser(this, tr("Open"));
    chooser.setAcceptMode(QFileDialog::AcceptOpen);
    chooser.setFileMode(QFileDialog::ExistingFile);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setOption(QFileDialog::HideNameFilterDetails);
    QStringList filters;
    for (const std::string& f : nameFilters(spec.filter)) filters << qs(f);
    if (!filters.isEmpty()) chooser.setNameFilters(filters);
    system_.aboutToRunModal(chooser);
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return std::nullopt;
    return QFile::encodeName(chooser.selectedFiles().front()).toStdString();
}

void QtWindow::endDialog(int result) {
    // Only the first result counts; later calls return without doing anything.
    if (result_) return;
    result_ = result;
    // Stopping every timer keeps new ticks from being queued after the dialog ends; done then
    // leaves the exec loop with result.
    for (auto& [id, timer] : timers_) timer->stop();
    done(result);
}

void QtWindow::reject() {
    // The close box: a Cancel command, which the dialog may or may not end on.
    dispatch({MessageKind::Command, kIdCancel});
}

bool QtWindow::handleKey(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Returning true consumes the key, so the focused control never sees Return, Enter or
            // Escape; the dialog alone handles them.
            dispatch({MessageKind::KeyDown, kKeyReturn});
            return true;
        case Qt::Key_Escape:
            dispatch({MessageKind::KeyDown, kKeyEscape});
            return true;
        case Qt::Key_F1:
            // Help, when the dialog put it on its menu.
            for (QAction* action : menu_) {
                // Separators carry no data and read as 0 here; isSeparator keeps them from ever
                // being triggered.
                if (action->data().toInt() == IDM_HELP && !action->isSeparator()) {
                    action->trigger();
                    return true;
                }
            }
            // Without a help item, F1 passes on to the control.
            return false;
        default:
            return false;
    }
}

bool QtWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every key press in the window passes here before any control sees it, as messages
    // pass the dialog's PreTranslateMessage.
    if (event->type() == QEvent::KeyPress) return handleKey(static_cast<QKeyEvent*>(event)->key());
    return QDialog::eventFilter(watched, event);
}

void QtWindow::contextMenuEvent(QContextMenuEvent* event) {
    QList<QAction*> actions = contextActions();
    // With no dialog items and no extra actions, no menu is shown.
    if (actions.isEmpty()) return;
    QMenu menu(this);
    menu.addActions(actions);
    menu.exec(event->globalPos());
}

void QtWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    QPainter painter(this);
    // painter_ points at this stack painter only while the Paint message is dispatched, so
    // eraseIconBackground and drawIcon draw on it. It is reset before the painter is destroyed.
    painter_ = &painter;
    dispatch({MessageKind::Paint, 0});
    painter_ = nullptr;
}

}  // namespace platform::qt
