// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

namespace platform::qt {

class LogView;
class ProductDetails;
class QtWindowSystem;

// A window of its own for the log of the main window: the same text, not a copy of it, in a
// resizable monospace view that follows the end as lines come in, the product the dialog last
// found above it, and the log saved to a file on request (Save log..., Ctrl+S).
class LogWindow final : public QWidget {
    Q_OBJECT
  public:
    // `parent` is the main window: a window of its own that its modal loop does not block.
    LogWindow(QtWindowSystem& system, LogView& source, ProductDetails& details, QWidget* parent);
    ~LogWindow() override;

    LogView& view() const { return *view_; }
    QString detailsText() const;

    // The name offered to save the log under: the date, the time and the product's serial.
    QString defaultFileName(const QDateTime& at) const;
    // Writes the log exactly as the dialog keeps it; the reason on failure.
    bool saveTo(const QString& path, QString* error) const;
    // Asks where to save the log, then saves it; a failure is shown in a message box.
    void save();

  private:
    void showDetails();

    QtWindowSystem& system_;
    ProductDetails& details_;
    QLabel* detailsLabel_;
    LogView* view_;
    QPushButton* saveButton_;
};

// The main window's Show log and Save log... items: the log window is made when first asked
// for, for the main window open at that time.
class LogWindowActions {
  public:
    // Call before the main window opens.
    LogWindowActions(QtWindowSystem& system, ProductDetails& details);
    // The log window goes with its actions: it reads the details, which may go right after.
    ~LogWindowActions();
    LogWindowActions(const LogWindowActions&) = delete;
    LogWindowActions& operator=(const LogWindowActions&) = delete;

    // The log window, made if needed; null when no main window with a log is open.
    LogWindow* window();
    void show();
    void save();

  private:
    QtWindowSystem& system_;
    ProductDetails& details_;
    QPointer<LogWindow> window_;
};

}  // namespace platform::qt
