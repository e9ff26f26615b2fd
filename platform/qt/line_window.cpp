// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/line_window.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <cmath>

#include "platform/qt/shown_line.h"

namespace platform::qt {

namespace {

// Seconds are shown with one decimal, so 12.345 becomes "12.3 s".
QString Seconds(double seconds) {
    return QString::number(seconds, 'f', 1) + " s";
}

// A missing version shows as "-". The arrow and the version after it appear only once the row is
// finished, as in "1.0 → 1.1".
QString FirmwareText(const LineRow& row) {
    const QString before =
        row.before.empty() ? QStringLiteral("-") : QString::fromStdString(row.before);
    if (!row.finished) return before;
    const QString after =
        row.after.empty() ? QStringLiteral("-") : QString::fromStdString(row.after);
    return before + QStringLiteral(" \u2192 ") + after;
}

}  // namespace

QColor bannerColour(events::Banner banner) {
    switch (banner) {
        case events::Banner::Standby:
            return QColor(0x75, 0x75, 0x75);
        case events::Banner::Ready:
            return QColor(0x15, 0x65, 0xc0);
        case events::Banner::Updating:
            return QColor(0xc7, 0x7c, 0x02);
        case events::Banner::UpdateComplete:
            return QColor(0x2e, 0x7d, 0x32);
        case events::Banner::Fail:
            return QColor(0xc6, 0x28, 0x28);
    }
    // Values outside the switch fall back to gray here and to an empty name below.
    return Qt::gray;
}

QString bannerName(events::Banner banner) {
    switch (banner) {
        case events::Banner::Standby:
            return QStringLiteral("Standby");
        case events::Banner::Ready:
            return QStringLiteral("Ready");
        case events::Banner::Updating:
            return QStringLiteral("Updating...");
        case events::Banner::UpdateComplete:
            return QStringLiteral("Update complete!");
        case events::Banner::Fail:
            return QStringLiteral("FAIL");
    }
    return {};
}

LineWindow::LineWindow(QWidget* parent)
    : QWidget(parent),
      table_(new QTableWidget(0, Columns, this)),
      updateAll_(new QPushButton(tr("Update &all"), this)),
      status_(new QLabel(this)),
      summary_(new QPlainTextEdit(this)) {
    setWindowTitle(tr("QuillPCISP line"));
    table_->setHorizontalHeaderLabels({tr("Port"), tr("Serial"), tr("State"), tr("Progress"),
                                       tr("Firmware"), tr("Outcome"), tr("Elapsed"), QString()});
    table_->verticalHeader()->setVisible(false);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setAccessibleName(tr("Ports"));
    // Room for the longest a cell says; the progress takes what is left.
    QHeaderView* header = table_->horizontalHeader();
    const QFontMetrics metrics = table_->fontMetrics();
    // Each column is sized to a sample of the widest text it is expected to hold, plus 16 pixels
    // of padding. The Action column gets 8 more for the button's frame, and Progress stretches
    // over what is left.
    const auto room = [&](const QString& text) { return metrics.horizontalAdvance(text) + 16; };
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->resizeSection(Port, room(QStringLiteral("1-10.4.4")));
    header->resizeSection(Serial, room(QStringLiteral("QP2612000000000")));
    header->resizeSection(State, room(QStringLiteral("Update complete!")));
    header->resizeSection(Firmware, room(QStringLiteral("100.10.10.10 \u2192 100.10.10.10")));
    header->resizeSection(Outcome, room(QStringLiteral("already updated")));
    header->resizeSection(Elapsed, room(QStringLiteral("1000.0 s")));
    header->resizeSection(Action, room(QStringLiteral("Update")) + 8);
    header->setSectionResizeMode(Progress, QHeaderView::Stretch);
    summary_->setReadOnly(true);
    summary_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    summary_->setAccessibleName(tr("Summary"));
    summary_->setLineWrapMode(QPlainTextEdit::NoWrap);
    summary_->setMaximumHeight(140);
    // The summary stays hidden until setSummary gets lines.
    summary_->hide();
    status_->setText(tr("Waiting for products..."));

    connect(updateAll_, &QPushButton::clicked, this, &LineWindow::updateAllRequested);
    auto* top = new QHBoxLayout;
    top->addWidget(status_, 1);
    top->addWidget(updateAll_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(table_, 1);
    layout->addWidget(summary_);
    resize(900, 360);

    // A single clock starts when the window is built, and the one-second ticker refreshes Elapsed
    // from it. Unfinished rows therefore all show the time since the window was created.
    clock_.start();
    connect(&ticker_, &QTimer::timeout, this, &LineWindow::tickElapsed);
    ticker_.start(1000);
}

LineWindow::~LineWindow() = default;

// Rows are found by a linear search of the Port column's text; -1 means the port has no row.
int LineWindow::rowOf(const QString& port) const {
    for (int r = 0; r < table_->rowCount(); ++r)
        if (table_->item(r, Port)->text() == port) return r;
    return -1;
}

void LineWindow::setRow(const LineRow& row) {
    // Every row is kept in rows_, even one that is removed from the table below; tickElapsed skips
    // those through rowOf.
    rows_[row.port] = row;
    const QString port = QString::fromStdString(row.port);
    int at = rowOf(port);
    const bool shown = row.present || row.updating || row.finished;
    if (!shown) {
        if (at >= 0) table_->removeRow(at);
    } else {
        if (at < 0) {
            // In the order of the ports.
            at = 0;
            while (at < table_->rowCount() && table_->item(at, Port)->text() < port) ++at;
            table_->insertRow(at);
            // Every column gets an item, including those under cell widgets, so later item(at, c)
            // calls always find one.
            for (int c = 0; c < Columns; ++c) table_->setItem(at, c, new QTableWidgetItem);
            table_->item(at, Port)->setText(port);
            auto* bar = new QProgressBar;
            bar->setAccessibleName(tr("Progress of %1").arg(port));
            table_->setCellWidget(at, Progress, bar);
            auto* button = new QPushButton(tr("Update"));
            button->setAccessibleName(tr("Update %1").arg(port));
            // The port is captured by value, so the button still names its port after rows are
            // inserted or removed above it.
            connect(button, &QPushButton::clicked, this,
                    [this, port] { emit updateRequested(port); });
            table_->setCellWidget(at, Action, button);
        }
        showRow(row, at);
    }
    // The status line counts the rows in the table, not the entries kept in rows_.
    const int products = table_->rowCount();
    status_->setText(products == 1 ? tr("1 product on the line")
                                   : tr("%1 products on the line").arg(products));
}

void LineWindow::showRow(const LineRow& row, int at) {
    table_->item(at, Serial)->setText(showText(row.serial));
    QTableWidgetItem* state = table_->item(at, State);
    state->setText(bannerName(row.banner));
    state->setBackground(bannerColour(row.banner));
    state->setForeground(Qt::white);
    auto* bar = static_cast<QProgressBar*>(table_->cellWidget(at, Progress));
    // The range's top is at least 1, so a maximum of 0 still gives a 0 to 1 range instead of
    // QProgressBar's busy indicator. In that case position 5 is clamped to 1.
    bar->setRange(0, std::max(1, row.maximum));
    bar->setValue(std::clamp(row.position, 0, std::max(1, row.maximum)));
    table_->item(at, Firmware)->setText(FirmwareText(row));
    // Outcome shows the reported outcome once finished, "updating" while updating, and nothing
    // otherwise.
    table_->item(at, Outcome)
        ->setText(row.finished   ? QString::fromStdString(row.outcome)
                  : row.updating ? tr("updating")
                                 : QString());
    table_->item(at, Elapsed)
        ->setText(Seconds(row.finished ? row.seconds : clock_.elapsed() / 1000.0));
    auto* button = static_cast<QPushButton*>(table_->cellWidget(at, Action));
    // A row's Update button is enabled only while that port is neither updating nor finished.
    button->setEnabled(!row.finished && !row.updating);
}

void LineWindow::tickElapsed() {
    for (const auto& [port, row] : rows_) {
        const int at = rowOf(QString::fromStdString(port));
        // Only rows that are shown and unfinished tick; finished rows keep the seconds they
        // reported.
        if (at >= 0 && !row.finished)
            table_->item(at, Elapsed)->setText(Seconds(clock_.elapsed() / 1000.0));
    }
}

void LineWindow::setSummary(const std::vector<std::string>& lines) {
    QStringList text;
    for (const std::string& line : lines) text << showText(line);
    summary_->setPlainText(text.join('\n'));
    // A non-empty summary shows the pane, disables "Update all" and marks the line as done. An
    // empty one hides the pane and enables the button again, but leaves the status text as it is.
    summary_->setVisible(!lines.empty());
    updateAll_->setEnabled(lines.empty());
    if (!lines.empty()) status_->setText(tr("The line is done."));
}

QStringList LineWindow::shownPorts() const {
    QStringList ports;
    for (int r = 0; r < table_->rowCount(); ++r) ports << table_->item(r, Port)->text();
    return ports;
}

QStringList LineWindow::cells(const QString& port) const {
    const int at = rowOf(port);
    if (at < 0) return {};
    QStringList texts;
    for (int c = 0; c < Columns; ++c) {
        if (c == Progress) {
            auto* bar = static_cast<QProgressBar*>(table_->cellWidget(at, c));
            // Cells are read back as text: the progress cell as "value/maximum", and the action
            // cell as "Update" when its button is enabled or "-" otherwise.
            texts << QString("%1/%2").arg(bar->value()).arg(bar->maximum());
        } else if (c == Action) {
            texts << (updateButton(port)->isEnabled() ? "Update" : "-");
        } else {
            texts << table_->item(at, c)->text();
        }
    }
    return texts;
}

QColor LineWindow::stateColour(const QString& port) const {
    const int at = rowOf(port);
    // For a port without a row this gives an invalid QColor, and updateButton below gives null.
    return at < 0 ? QColor() : table_->item(at, State)->background().color();
}

QPushButton* LineWindow::updateButton(const QString& port) const {
    const int at = rowOf(port);
    return at < 0 ? nullptr : static_cast<QPushButton*>(table_->cellWidget(at, Action));
}

QString LineWindow::summaryText() const {
    return summary_->toPlainText();
}

}  // namespace platform::qt
