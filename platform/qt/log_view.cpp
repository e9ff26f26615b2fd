// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

#include "platform/qt/shown_line.h"

namespace platform::qt {

namespace {

// The room left around the text, as a plain text edit leaves it: at the left, above the first
// line when it is the top line, and below the last line.
constexpr int kMargin = 4;

// One line laid out as it is drawn, from the start of its text to its line end.
class LineLayout {
  public:
    // Lays out the bytes from the line's start to its own end, line end left out, as showLine
    // turns them into shown text. The layout holds exactly one unwrapped line, so lineAt(0) is
    // always valid.
    LineLayout(const LogText& text, std::size_t line, const QFont& font)
        : start_(text.lineStart(line)),
          end_(text.lineEnd(line)),
          shown_(showLine(std::string_view(text.str()).substr(start_, end_ - start_))) {
        layout_.setText(shown_.text);
        layout_.setFont(font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        layout_.setTextOption(option);
        layout_.beginLayout();
        // Leading is included here and in measureLines alike, so a drawn line is exactly
        // lineHeight_ tall and rows stack without gaps.
        layout_.createLine().setLeadingIncluded(true);
        layout_.endLayout();
    }

    std::size_t start() const { return start_; }
    std::size_t end() const { return end_; }
    QTextLayout& layout() { return layout_; }
    QTextLine line() const { return layout_.lineAt(0); }
    // pos must lie within [start, end] of this line; the offset is taken from the line's start
    // before mapping to a unit of the shown text.
    int unitOf(std::size_t pos) const { return shown_.unitOf(pos - start_); }
    std::size_t posOf(int unit) const { return start_ + shown_.byteOf(unit); }

  private:
    std::size_t start_;
    std::size_t end_;
    ShownLine shown_;
    QTextLayout layout_;
};

// Line ends as the text keeps those the user enters: CR LF.
std::string fromClipboard(QString text) {
    // CR LF is folded first: if the loop below ran on it, "\r\n" would become "\n\n" and then two
    // line ends. For example, "a\r\nb" goes to "a\nb" and ends as "a\r\nb", and a lone CR in
    // "a\rb" also ends as "a\r\nb".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : text) {
        if (c == QLatin1Char('\r') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
}

}  // namespace

// measureLines has to run before updateScrollBar, which divides the viewport height by
// lineHeight_.
LogView::LogView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    viewport()->setCursor(Qt::IBeamCursor);
    // One scroll step is one line, because the bar's value is the index of the top line.
    verticalScrollBar()->setSingleStep(1);
    measureLines();
    updateScrollBar();
}

LogView::~LogView() = default;

void LogView::setText(std::string text) {
    // While another view's text is shown, text_ points into that view, so writing here would
    // change the source.
    if (source_ != nullptr) return;
    text_->assign(std::move(text));
    caret_ = anchor_ = 0;
    goalX_ = -1;
    xOffset_ = 0;
    updateScrollBar();
    verticalScrollBar()->setValue(0);
    viewport()->update();
    // Views that show this one as their source clamp and snap their caret and anchor again on
    // reset.
    emit reset();
}

void LogView::append(std::string_view more) {
    if (source_ != nullptr) return;
    // The old end is taken before appending, so a caret or anchor that sat exactly at the end
    // follows the new end.
    const std::size_t end = text_->size();
    text_->append(more);
    // The end moves on; a CR at the old end may have become part of a longer line end.
    caret_ = caret_ == end ? text_->size() : text_->snap(caret_);
    anchor_ = anchor_ == end ? text_->size() : text_->snap(anchor_);
    updateScrollBar();
    viewport()->update();
    emit appended();
}

void LogView::showTextOf(LogView* source) {
    if (source == this || source == source_) return;
    // Links to the previous source are dropped so that its signals no longer reach this view.
    for (auto& link : sourceLinks_) disconnect(link);
    source_ = source;
    // This points at the source's own_, not at whatever text the source itself is showing.
    text_ = source != nullptr ? &source->own_ : &own_;
    if (source != nullptr) {
        readOnly_ = true;
        sourceLinks_[0] = connect(source, &LogView::appended, this, &LogView::sourceAppended);
        sourceLinks_[1] = connect(source, &LogView::reset, this, &LogView::sourceReset);
        sourceLinks_[2] =
            connect(source, &QObject::destroyed, this, [this] { showTextOf(nullptr); });
    }
    // The new text may be shorter, or split differently, than the one the caret was in, so
    // positions are clamped and snapped again.
    sourceReset();
}

void LogView::sourceAppended() {
    // Appends come in bursts: the view catches up once the loop is back, whatever their number.
    if (catchUpPending_) return;
    catchUpPending_ = true;
    QMetaObject::invokeMethod(this, &LogView::catchUp, Qt::QueuedConnection);
}

// sourceReset clears the flag, so a catch-up that was queued before a reset does nothing when it
// runs.
void LogView::catchUp() {
    if (!catchUpPending_) return;
    catchUpPending_ = false;
    // A caret at the end moves with the end; elsewhere a CR before it may have become part of a
    // longer line end.
    caret_ = caret_ == lastEnd_ ? text_->size() : text_->snap(caret_);
    anchor_ = anchor_ == lastEnd_ ? text_->size() : text_->snap(anchor_);
    lastEnd_ = text_->size();
    updateScrollBar();
    keepEnd();
    viewport()->update();
}

void LogView::sourceReset() {
    catchUpPending_ = false;
    lastEnd_ = text_->size();
    // Clamping comes before snapping, because snap and lineOf need a position no greater than the
    // text's size after a shrink.
    caret_ = std::min(caret_, text_->size());
    anchor_ = std::min(anchor_, text_->size());
    caret_ = text_->snap(caret_);
    anchor_ = text_->snap(anchor_);
    goalX_ = -1;
    updateScrollBar();
    keepEnd();
    viewport()->update();
}

QString LogView::shownText() const {
    return showText(text());
}

QRect LogView::lineRect(int line) const {
    if (line < 0 || line >= lineCount()) return {};
    LineLayout laid(*text_, static_cast<std::size_t>(line), font());
    // The width is at least 1, so an empty line still yields a non-empty rect.
    const int width = std::max(1, static_cast<int>(std::ceil(laid.line().naturalTextWidth())));
    return QRect(kMargin - xOffset_, lineTop(line), width, lineHeight_);
}

void LogView::setReadOnly(bool readOnly) {
    // A view that shows a source stays read-only whatever is asked.
    readOnly_ = readOnly || source_ != nullptr;
    viewport()->update();
}

QString LogView::selectedText() const {
    // The anchor may lie after the caret, so the pair is ordered first.
    const auto [from, to] = std::minmax(anchor_, caret_);
    return showText(std::string_view(text()).substr(from, to - from));
}

void LogView::select(std::size_t anchor, std::size_t caret) {
    anchor_ = text_->snap(std::min(anchor, text_->size()));
    goalX_ = -1;
    // select=true leaves the anchor just set in place and only moves the caret.
    moveCaret(text_->snap(std::min(caret, text_->size())), true);
    viewport()->update();
}

ShownLine LogView::shownLine(int line) const {
    const auto l = static_cast<std::size_t>(line);
    const std::size_t start = text_->lineStart(l);
    return showLine(std::string_view(text()).substr(start, text_->lineEnd(l) - start));
}

void LogView::selectAll() {
    anchor_ = 0;
    moveCaret(text_->size(), true);
}

void LogView::copy() const {
    if (hasSelection()) QApplication::clipboard()->setText(selectedText());
}

void LogView::cut() {
    if (readOnly_ || !hasSelection()) return;
    copy();
    replaceSelection({});
}

void LogView::paste() {
    if (readOnly_) return;
    const QString pasted = QApplication::clipboard()->text();
    if (!pasted.isEmpty()) replaceSelection(fromClipboard(pasted));
}

int LogView::topLine() const {
    return verticalScrollBar()->value();
}

int LogView::lineTop(int line) const {
    const int top = topLine();
    return (line - top) * lineHeight_ + (top == 0 ? kMargin : 0);
}

std::size_t LogView::positionAt(QPoint point) const {
    const int top = topLine();
    const double rows = std::floor(double(point.y() - lineTop(top)) / lineHeight_);
    // lineCount is at least 1, since an empty text is one line, so the clamp range is never
    // inverted.
    const int line = static_cast<int>(std::clamp(top + rows, 0.0, double(lineCount() - 1)));
    return positionOnLine(line, point.x() - kMargin + xOffset_);
}

std::size_t LogView::positionOnLine(int line, qreal x) const {
    LineLayout laid(*text_, static_cast<std::size_t>(line), font());
    // xToCursor gives a unit in the shown text; posOf turns it back into a byte offset of the
    // text.
    return laid.posOf(laid.line().xToCursor(x));
}

qreal LogView::caretX() const {
    LineLayout laid(*text_, text_->lineOf(caret_), font());
    return laid.line().cursorToX(laid.unitOf(caret_));
}

std::size_t LogView::nextPosition(std::size_t pos, Step step) const {
    const std::size_t line = text_->lineOf(pos);
    // At the line's own end, the step jumps over the whole line end to the next line's start, so
    // CR CR LF counts as one step. On the last line the position stays.
    if (pos >= text_->lineEnd(line))
        return line + 1 < text_->lineCount() ? text_->lineStart(line + 1) : pos;
    LineLayout laid(*text_, line, font());
    const auto mode = step == Step::Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    // Steps within a line go by the layout's cursor positions, so a character made of several
    // units is skipped whole.
    return laid.posOf(laid.layout().nextCursorPosition(laid.unitOf(pos), mode));
}

std::size_t LogView::previousPosition(std::size_t pos, Step step) const {
    const std::size_t line = text_->lineOf(pos);
    // Stepping back from a line's start lands before the previous line's line end, never inside
    // it.
    if (pos <= text_->lineStart(line)) return line > 0 ? text_->lineEnd(line - 1) : pos;
    LineLayout laid(*text_, line, font());
    const auto mode = step == Step::Word ? QTextLayout::SkipWords : QTextLayout::SkipCharacters;
    return laid.posOf(laid.layout().previousCursorPosition(laid.unitOf(pos), mode));
}

void LogView::moveCaret(std::size_t to, bool select) {
    caret_ = to;
    // A plain move collapses the selection onto the caret; a selecting move keeps the anchor.
    if (!select) anchor_ = to;
    ensureCaretVisible();
    restartBlink();
}

void LogView::replaceSelection(std::string_view with) {
    const auto [from, to] = std::minmax(anchor_, caret_);
    text_->replace(from, to, with);
    // An edit ends any up/down run, so the next vertical move takes its x afresh.
    goalX_ = -1;
    updateScrollBar();
    // An edit may have joined the CRs and LF around the caret into one line end.
    moveCaret(text_->snap(from + with.size()), false);
    // Views showing this one as their source snap their positions again, since bytes before them
    // may have moved.
    emit reset();
}

void LogView::erase(std::size_t from, std::size_t to) {
    // An empty range changes nothing and emits no reset. Otherwise the range becomes the selection
    // and is replaced, so any earlier selection is lost.
    if (from == to) return;
    anchor_ = from;
    caret_ = to;
    replaceSelection({});
}

bool LogView::moveByKey(QKeyEvent* event) {
    enum Target {
        NextChar,
        PreviousChar,
        NextWord,
        PreviousWord,
        LineStart,
        LineEnd,
        Start,
        End,
        NextLine,
        PreviousLine,
        NextPage,
        PreviousPage
    };
    struct KeyMove {
        QKeySequence::StandardKey move;
        QKeySequence::StandardKey select;
        Target target;
    };
    // Lines are never wrapped, so a block is a line and the block keys share the line targets.
    static constexpr KeyMove kMoves[] = {
        {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar, NextChar},
        {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar, PreviousChar},
        {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord, NextWord},
        {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord, PreviousWord},
        {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine, LineStart},
        {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine, LineEnd},
        {QKeySequence::MoveToStartOfBlock, QKeySequence::SelectStartOfBlock, LineStart},
        {QKeySequence::MoveToEndOfBlock, QKeySequence::SelectEndOfBlock, LineEnd},
        {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument, Start},
        {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument, End},
        {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine, NextLine},
        {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine, PreviousLine},
        {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage, NextPage},
        {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage, PreviousPage},
    };
    const KeyMove* found = nullptr;
    bool select = false;
    for (const KeyMove& m : kMoves) {
        if (event->matches(m.move) || event->matches(m.select)) {
            found = &m;
            // The entry is found by either sequence; whether its select sequence matched decides
            // whether the selection grows.
            select = event->matches(m.select);
            break;
        }
    }
    if (found == nullptr) return false;

    const int line = static_cast<int>(text_->lineOf(caret_));
    // This rests on the enum's order: every target from NextLine on is vertical, so any new
    // vertical target must be added after it.
    const bool vertical = found->target >= NextLine;
    if (!vertical) {
        goalX_ = -1;
    } else if (goalX_ < 0) {
        goalX_ = caretX();
    }
    const int page = std::max(1, fullLines_);
    std::size_t to = caret_;
    switch (found->target) {
        case NextChar:
            to = nextPosition(caret_, Step::Char);
            break;
        case PreviousChar:
            to = previousPosition(caret_, Step::Char);
            break;
        case NextWord:
            to = nextPosition(caret_, Step::Word);
            break;
        case PreviousWord:
            to = previousPosition(caret_, Step::Word);
            break;
        case LineStart:
            to = text_->lineStart(static_cast<std::size_t>(line));
            break;
        case LineEnd:
            to = text_->lineEnd(static_cast<std::size_t>(line));
            break;
        case Start:
            to = 0;
            break;
        case End:
            to = text_->size();
            break;
        case NextLine:
        case PreviousLine:
        case NextPage:
        case PreviousPage: {
            const int rows = found->target == NextLine || found->target == PreviousLine ? 1 : page;
            const int sign = found->target == NextLine || found->target == NextPage ? 1 : -1;
            const int target = std::clamp(line + sign * rows, 0, lineCount() - 1);
            // A page move also scrolls by a page; the scroll bar keeps its value within its range.
            if (rows > 1) verticalScrollBar()->setValue(topLine() + sign * rows);
            if (target != line) to = positionOnLine(target, goalX_);
            break;
        }
    }
    moveCaret(to, select);
    return true;
}

bool LogView::editByKey(QKeyEvent* event) {
    // Select All and the clipboard keys are taken before the read-only check: copy works
    // read-only, and cut and paste check it themselves.
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        return true;
    }
    if (event->matches(QKeySequence::Copy)) {
        copy();
        return true;
    }
    if (event->matches(QKeySequence::Cut)) {
        cut();
        return true;
    }
    if (event->matches(QKeySequence::Paste)) {
        paste();
        return true;
    }
    if (readOnly_) return false;
    const bool selection = hasSelection();
    if (event->matches(QKeySequence::DeleteStartOfWord)) {
        if (selection)
            replaceSelection({});
        else
            erase(previousPosition(caret_, Step::Word), caret_);
        return true;
    }
    if (event->matches(QKeySequence::DeleteEndOfWord)) {
        if (selection)
            replaceSelection({});
        else
            erase(caret_, nextPosition(caret_, Step::Word));
        return true;
    }
    // Delete comes from the platform's standard key, Backspace from the raw key; a selection is
    // removed whole by either.
    if (event->matches(QKeySequence::Delete) || event->key() == Qt::Key_Backspace) {
        if (selection)
            replaceSelection({});
        else if (event->key() == Qt::Key_Backspace)
            erase(previousPosition(caret_, Step::Char), caret_);
        else
            erase(caret_, nextPosition(caret_, Step::Char));
        return true;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        replaceSelection("\r\n");
        return true;
    }
    const QString typed = event->text();
    // Keys with a command modifier, or producing non-printable text such as a tab, go back
    // unhandled to the base class.
    const bool command =
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
    if (command || typed.isEmpty() ||
        !std::all_of(typed.begin(), typed.end(), [](QChar c) { return c.isPrint(); }))
        return false;
    replaceSelection(typed.toStdString());
    return true;
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (moveByKey(event) || editByKey(event)) {
        event->accept();
        viewport()->update();
    } else {
        QAbstractScrollArea::keyPressEvent(event);
    }
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    goalX_ = -1;
    moveCaret(positionAt(event->position().toPoint()),
              (event->modifiers() & Qt::ShiftModifier) != 0);
    viewport()->update();
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    // A drag extends the selection only while the left button is held.
    if ((event->buttons() & Qt::LeftButton) == 0) return;
    moveCaret(positionAt(event->position().toPoint()), true);
    viewport()->update();
}

void LogView::mouseReleaseEvent(QMouseEvent* event) {
    // The selection was made while the button was held.
    if (event->button() != Qt::LeftButton) QAbstractScrollArea::mouseReleaseEvent(event);
}

void LogView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    // Each action repaints after running, since the cut, paste and select all it may run change
    // what is drawn.
    const auto add = [&](const QString& text, bool enabled, auto run) {
        QAction* action = menu.addAction(text);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, [this, run] {
            run();
            viewport()->update();
        });
    };
    // The clipboard is read once, when the menu opens, to enable Paste.
    const bool pasteable = !QApplication::clipboard()->text().isEmpty();
    add(tr("Cu&t"), !readOnly_ && hasSelection(), [this] { cut(); });
    add(tr("&Copy"), hasSelection(), [this] { copy(); });
    add(tr("&Paste"), !readOnly_ && pasteable, [this] { paste(); });
    menu.addSeparator();
    add(tr("Select All"), !text().empty(), [this] { selectAll(); });
    menu.exec(event->globalPos());
}

void LogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    restartBlink();
}

void LogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    caretOn_ = false;
    viewport()->update();
}

void LogView::timerEvent(QTimerEvent* event) {
    // Other timers are passed to the base class; only the blink timer toggles the caret.
    if (event->timerId() != blink_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    caretOn_ = !caretOn_;
    viewport()->update();
}

void LogView::restartBlink() {
    // The caret is shown at once after any move, so it never vanishes while being moved.
    caretOn_ = true;
    const int flash = QApplication::cursorFlashTime();
    // Each toggle takes half the flash time, so one on-off cycle lasts a full flash time. A value
    // below 2, such as the 0 that means no blinking, leaves a steady caret.
    if (hasFocus() && flash >= 2)
        blink_.start(flash / 2, this);
    else
        blink_.stop();
    viewport()->update();
}

void LogView::ensureCaretVisible() {
    QScrollBar* bar = verticalScrollBar();
    const int line = static_cast<int>(text_->lineOf(caret_));
    const int rows = std::max(1, fullLines_);
    if (line < bar->value())
        bar->setValue(line);
    else if (line >= bar->value() + rows)
        bar->setValue(line - rows + 1);
    const int x = static_cast<int>(std::lround(caretX()));
    // xOffset_ is changed here but no repaint is asked for; callers update the viewport.
    const int width = std::max(0, viewport()->width() - 2 * kMargin);
    if (x < xOffset_)
        xOffset_ = x;
    else if (x > xOffset_ + width)
        xOffset_ = x - width;
}

void LogView::scrollContentsBy(int /*dx*/, int /*dy*/) {
    // A view of another's text follows its end until the reader scrolls away from it.
    if (source_ != nullptr)
        followsEnd_ = verticalScrollBar()->value() >= verticalScrollBar()->maximum();
    viewport()->update();
}

void LogView::keepEnd() {
    if (source_ != nullptr && followsEnd_)
        verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
    keepEnd();
}

void LogView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    updateScrollBar();
    keepEnd();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        measureLines();
        updateScrollBar();
        viewport()->update();
    }
}

void LogView::measureLines() {
    QTextLayout layout(QString(), font());
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLeadingIncluded(true);
    layout.endLayout();
    // The height is at least 1, because updateScrollBar and positionAt divide by it.
    lineHeight_ = std::max(1, static_cast<int>(std::ceil(line.height())));
}

void LogView::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const int lines = lineCount();
    const int height = viewport()->height();
    int maximum = 0;
    if (isVisible()) {
        // As many lines as fit whole between a margin above and one below the last line.
        fullLines_ = std::max(0, height - 2 * kMargin - 1) / lineHeight_;
        maximum = lines - std::min(fullLines_, lines);
    } else {
        // Not laid out yet: the last line may be scrolled to the top.
        const int spacing = QFontMetrics(font()).lineSpacing();
        // Before the widget is shown, the viewport height may not be final; showEvent runs this
        // again.
        fullLines_ = spacing > 0 ? height / spacing : 0;
        maximum = lines - 1;
    }
    // A maximum that only grows leaves the value as it is, and needs no signal: the scroll area
    // answers each one with a queued event, and appends in a row without the event loop would
    // pile them up.
    const QSignalBlocker quiet(maximum >= bar->maximum() ? bar : nullptr);
    bar->setRange(0, maximum);
    bar->setPageStep(isVisible() ? std::min(fullLines_, lines) : fullLines_);
}

void LogView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(viewport());
    const QPalette::ColorGroup group = !isEnabled()       ? QPalette::Disabled
                                       : isActiveWindow() ? QPalette::Active
                                                          : QPalette::Inactive;
    const QPalette& colours = palette();
    painter.setPen(colours.color(group, QPalette::Text));
    QTextCharFormat selected;
    selected.setBackground(colours.brush(group, QPalette::Highlight));
    selected.setForeground(colours.brush(group, QPalette::HighlightedText));
    const auto [from, to] = std::minmax(anchor_, caret_);
    const auto caretLine = static_cast<int>(text_->lineOf(caret_));
    // There is no caret in read-only views or without focus, only the selection.
    const bool showCaret = caretOn_ && hasFocus() && !readOnly_;
    const int height = viewport()->height();
    const int spaceWidth = std::max(1, fontMetrics().horizontalAdvance(QLatin1Char(' ')));
    // Only the lines from the top line down to the viewport's bottom are laid out, so painting
    // costs the lines in view, not the text's length.
    for (int line = topLine(); line < lineCount() && lineTop(line) < height; ++line) {
        LineLayout laid(*text_, static_cast<std::size_t>(line), font());
        const QPointF at(kMargin - xOffset_, lineTop(line));
        QList<QTextLayout::FormatRange> ranges;
        if (from < laid.end() && to > laid.start()) {
            const int first = laid.unitOf(std::max(from, laid.start()));
            const int last = laid.unitOf(std::min(to, laid.end()));
            // The selection is clipped to this line's text and given in units of its shown text.
            ranges.append({first, last - first, selected});
        }
        laid.layout().draw(&painter, at, ranges);
        // A selected line end shows as a space's width of selection after the text.
        if (from <= laid.end() && to > laid.end()) {
            const qreal x = at.x() + laid.line().naturalTextWidth();
            painter.fillRect(QRectF(x, at.y(), spaceWidth, lineHeight_),
                             colours.brush(group, QPalette::Highlight));
        }
        if (showCaret && line == caretLine)
            laid.layout().drawCursor(&painter, at, laid.unitOf(caret_));
    }
}

}  // namespace platform::qt
