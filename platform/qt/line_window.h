// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <map>
#include <string>
#include <vector>

#include "platform/line_row.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

namespace platform::qt {

// The window of a line of products: a row per USB port that holds one (port, serial, the
// banner's state in its colour, progress, firmware before -> after, outcome, time), "Update
// all" and an Update button per row, and the line's summary once every port is done. A row
// shows while its port holds a product, and stays once an update was asked for it.
class LineWindow final : public QWidget {
    Q_OBJECT
  public:
    enum Column { Port, Serial, State, Progress, Firmware, Outcome, Elapsed, Action, Columns };

    explicit LineWindow(QWidget* parent = nullptr);
    ~LineWindow() override;

    // On the window's thread.
    void setRow(const LineRow& row);
    void setSummary(const std::vector<std::string>& lines);

    // The ports whose rows show, top to bottom, and what a row's cells say.
    QStringList shownPorts() const;
    QStringList cells(const QString& port) const;
    QColor stateColour(const QString& port) const;
    QPushButton* updateAllButton() const { return updateAll_; }
    QPushButton* updateButton(const QString& port) const;
    QString summaryText() const;

  signals:
    void updateRequested(const QString& port);
    void updateAllRequested();

  private:
    int rowOf(const QString& port) const;
    void showRow(const LineRow& row, int at);
    void tickElapsed();

    QTableWidget* table_;
    QPushButton* updateAll_;
    QLabel* status_;
    QPlainTextEdit* summary_;
    std::map<std::string, LineRow> rows_;
    QElapsedTimer clock_;
    QTimer ticker_;
};

// The colour of a banner state, and its words.
QColor bannerColour(events::Banner banner);
QString bannerName(events::Banner banner);

}  // namespace platform::qt
