// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/qt/log_text.h"
#include "platform/qt/shown_line.h"

namespace platform::qt {

// A multi-line edit for a log that may grow to many thousands of lines. The text is kept once,
// exactly as given, with an index of where its lines start; only the lines in view are laid out,
// when they are drawn. Lines are never wrapped. The vertical scroll bar counts lines: its value
// is the top line in view and its maximum leaves the last lines that fit in view at the bottom.
// The user edits it as a plain edit: caret, typing, selection by mouse and keys, the clipboard
// and a context menu; there is no undo. A line end the user enters or pastes is CR LF.
// Another view may show the same text, read-only, without a copy of it (showTextOf).
class LogView final : public QAbstractScrollArea {
    Q_OBJECT
  public:
    explicit LogView(QWidget* parent = nullptr);
    ~LogView() override;

    // The text with its line ends exactly as set, appended and edited.
    const std::string& text() const { return text_->str(); }
    // Puts the caret at the start and shows the first line.
    void setText(std::string text);
    // Adds at the end; the view stays where it is, a caret at the end moves with the end.
    void append(std::string_view more);
    int lineCount() const { return static_cast<int>(text_->lineCount()); }

    // Shows the text of `source` as it is set, appended to and edited there, read-only, without
    // a copy. It follows the end as the text grows, until the reader scrolls away from the end
    // (and again once back there); appends are caught up with once the event loop is back. Null,
    // or the source going away, brings back this view's own text. setText and append do nothing
    // while a source is shown.
    void showTextOf(LogView* source);
    LogView* source() const { return source_; }
    // The text as it is shown: every line end as one LF.
    QString shownText() const;
    // Where a line's text is drawn, in viewport coordinates; empty for a line that is not there.
    QRect lineRect(int line) const;
    // The line a position lies on, where a line starts, and a line as it is shown.
    int lineOf(std::size_t pos) const { return static_cast<int>(text_->lineOf(pos)); }
    std::size_t lineStart(int line) const {
        return text_->lineStart(static_cast<std::size_t>(line));
    }
    ShownLine shownLine(int line) const;
    // The position under a point of the viewport.
    std::size_t positionAt(QPoint point) const;

    void setReadOnly(bool readOnly);
    bool isReadOnly() const { return readOnly_; }

    // The caret and the other end of the selection, as offsets into text().
    std::size_t caret() const { return caret_; }
    std::size_t anchor() const { return anchor_; }
    bool hasSelection() const { return caret_ != anchor_; }
    // The selection as shown, as it goes to the clipboard.
    QString selectedText() const;

    // Selects from anchor to caret, each brought to a position the caret may take.
    void select(std::size_t anchor, std::size_t caret);
    void selectAll();
    void copy() const;
    void cut();
    void paste();

  signals:
    // The text grew at its end.
    void appended();
    // The text was set or edited: any position may have moved.
    void reset();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    enum class Step { Char, Word };

    int topLine() const;
    int lineTop(int line) const;
    // The caret's x in its line's own coordinates.
    qreal caretX() const;
    std::size_t nextPosition(std::size_t pos, Step step) const;
    std::size_t previousPosition(std::size_t pos, Step step) const;
    // The position on another line nearest to x.
    std::size_t positionOnLine(int line, qreal x) const;

    bool moveByKey(QKeyEvent* event);
    bool editByKey(QKeyEvent* event);
    void moveCaret(std::size_t to, bool select);
    void replaceSelection(std::string_view with);
    void erase(std::size_t from, std::size_t to);
    void ensureCaretVisible();
    void restartBlink();
    void updateScrollBar();
    void measureLines();

    void sourceAppended();
    void catchUp();
    void sourceReset();
    void keepEnd();

    LogText own_;
    LogText* text_ = &own_;  // own_, or the text of source_
    LogView* source_ = nullptr;
    QMetaObject::Connection sourceLinks_[3];
    bool catchUpPending_ = false;
    std::size_t lastEnd_ = 0;  // the source's length when this view last caught up
    bool followsEnd_ = true;
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    qreal goalX_ = -1;  // the x that up and down keep, while they are pressed in a row
    int xOffset_ = 0;   // how far the lines are scrolled to the left
    int lineHeight_ = 1;
    int fullLines_ = 0;  // lines that fit in view whole, as the scroll bar counts them
    bool readOnly_ = false;
    bool caretOn_ = false;
    QBasicTimer blink_;
};

}  // namespace platform::qt
