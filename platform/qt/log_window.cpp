// SPDX-License-Identifier: Apache-2.0
#include "platform/qt/log_window.h"

#include <QFileDialog>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QShortcut>
#include <QVBoxLayout>

#include "platform/qt/log_view.h"
#include "platform/qt/product_details.h"
#include "platform/qt/qt_window.h"
#include "platform/qt/qt_window_system.h"
#include "platform/qt/shown_line.h"

namespace platform::qt {

namespace {

// A serial may hold any bytes: only letters, digits, '.', '-' and '_' go into a file name.
QString FileNamePart(const std::string& serial) {
    // Each byte is read as unsigned char, so bytes above 127 stay positive and fail every test.
    // Each such byte becomes one '_', and so does each byte of a multi-byte UTF-8 character.
    // Example: serial "A1 b/2" gives "A1_b_2".
    QString part;
    for (unsigned char c : serial) {
        const bool safe = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                          (c >= 'a' && c <= 'z') || c == '.' || c == '-' || c == '_';
        part += safe ? QChar(c) : QChar('_');
    }
    // Not a hidden file, and not a name that fills the dialog.
    while (part.startsWith('.')) part.remove(0, 1);
    // Dots are stripped after the other bytes are replaced, so a serial of ".." ends up empty and
    // defaultFileName leaves the serial out. left(64) keeps at most 64 characters.
    return part.left(64);
}

}  // namespace

// Qt::Window makes this a top-level window, yet it is still a child of parent, so Qt deletes it
// along with the main window. When that happens, the QPointer in LogWindowActions turns null.
LogWindow::LogWindow(QtWindowSystem& system, LogView& source, ProductDetails& details,
                     QWidget* parent)
    : QWidget(parent, Qt::Window),
      system_(system),
      details_(details),
      detailsLabel_(new QLabel(this)),
      view_(new LogView(this)),
      saveButton_(new QPushButton(tr("&Save log..."), this)) {
    setWindowTitle(tr("%1 log").arg(QString::fromStdString(system.applicationTitle())));
    // With delete-on-close off, closing only hides the window, so LogWindowActions::window() hands
    // back the same object on the next Show log.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // Plain text keeps product fields that come from the device, such as the name or serial, from
    // being read as markup.
    detailsLabel_->setTextFormat(Qt::PlainText);
    detailsLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse |
                                           Qt::TextSelectableByKeyboard);
    detailsLabel_->setAccessibleName(tr("Product"));

    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setAccessibleName(tr("Log"));
    // saveTo reads the log through view_, so the file holds what source shows at the time of
    // saving.
    view_->showTextOf(&source);

    connect(saveButton_, &QPushButton::clicked, this, &LogWindow::save);
    auto* shortcut = new QShortcut(QKeySequence::Save, this);
    // The button and Save key sequence both lead to save(). A QShortcut defaults to window
    // context, so the key works only while this window is active.
    connect(shortcut, &QShortcut::activated, this, &LogWindow::save);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(saveButton_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(detailsLabel_);
    layout->addWidget(view_, 1);
    layout->addLayout(buttons);
    resize(720, 480);

    // ProductDetails holds a single callback, so this replaces any earlier one. The destructor
    // clears it again, because the details can outlive this window.
    details_.setChanged([this] { showDetails(); });
    // This first call shows whatever was found before the window opened.
    showDetails();
}

LogWindow::~LogWindow() {
    details_.setChanged({});
}

QString LogWindow::detailsText() const {
    const auto fields = details_.fields();
    // fields() is empty until a device has been seen.
    if (fields.empty()) return tr("No product found yet.");
    QStringList lines;
    for (const auto& [label, value] : fields)
        lines << QString::fromStdString(label) + ": " + showText(value);
    return lines.join('\n');
}

void LogWindow::showDetails() {
    detailsLabel_->setText(detailsText());
}

QString LogWindow::defaultFileName(const QDateTime& at) const {
    // The time uses 24-hour HHmmss. Example: serial "AB/12" gives
    // quill-pcisp-log-<date>-<time>-AB_12.txt.
    QString name = "quill-pcisp-log-" + at.toString("yyyy-MM-dd-HHmmss");
    const QString serial = details_.device() ? FileNamePart(details_.device()->serial) : QString();
    if (!serial.isEmpty()) name += "-" + serial;
    return name + ".txt";
}

bool LogWindow::saveTo(const QString& path, QString* error) const {
    QSaveFile file(path);
    const std::string& text = view_->text();
    // The chain stops at the first step that fails, so a short write is never committed. QSaveFile
    // then discards its temporary file, and any file already at path stays as it was.
    const bool saved = file.open(QIODevice::WriteOnly) &&
                       file.write(text.data(), static_cast<qint64>(text.size())) ==
                           static_cast<qint64>(text.size()) &&
                       file.commit();
    // error is written only on failure, and only when the caller passed one.
    if (!saved && error != nullptr) *error = file.errorString();
    return saved;
}

void LogWindow::save() {
    QFileDialog chooser(this, tr("Save log"));
    chooser.setAcceptMode(QFileDialog::AcceptSave);
    chooser.setFileMode(QFileDialog::AnyFile);
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    chooser.setNameFilters({tr("Text files (*.txt)"), tr("All files (*)")});
    chooser.selectFile(defaultFileName(QDateTime::currentDateTime()));
    system_.aboutToRunModal(chooser);
    // Cancelling, or accepting with nothing selected, returns without writing anything or showing
    // a message.
    if (chooser.exec() != QDialog::Accepted || chooser.selectedFiles().isEmpty()) return;
    const QString path = chooser.selectedFiles().front();
    QString error;
    // Success is silent; only a failure opens a box naming the path and the reason.
    if (saveTo(path, &error)) return;
    QMessageBox box(QMessageBox::Warning, windowTitle(),
                    tr("The log could not be saved to %1: %2").arg(path, error), QMessageBox::Ok,
                    this);
    system_.aboutToRunModal(box);
    box.exec();
}

LogWindowActions::LogWindowActions(QtWindowSystem& system, ProductDetails& details)
    : system_(system), details_(details) {
    // QtWindow::addExtraActions copies the system's actions when a parentless window is built, so
    // they must be registered before that. Both lambdas capture this.
    system.addContextAction("Show log", [this] { show(); });
    system.addContextAction("Save log...", [this] { save(); });
}

LogWindowActions::~LogWindowActions() {
    // data() is null if Qt has already deleted the window with its parent, and deleting null does
    // nothing.
    delete window_.data();
}

LogWindow* LogWindowActions::window() {
    // Once the main window, and the log window with it, has been deleted, window_ is null. The
    // next call then builds a window for whichever main window is open at that time.
    if (window_) return window_;
    QtWindow* main = system_.mainWindow();
    LogView* log =
        main ? main->findChild<LogView*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    // With no main window, or one without a log, nothing is built, and show() and save() do
    // nothing.
    if (log == nullptr) return nullptr;
    window_ = new LogWindow(system_, *log, details_, main);
    return window_;
}

void LogWindowActions::show() {
    if (LogWindow* log = window()) {
        log->show();
        // raise and activateWindow bring a window that is already shown but covered to the front
        // and give it focus.
        log->raise();
        log->activateWindow();
    }
}

void LogWindowActions::save() {
    // Saving does not show the window; it only builds it, hidden, if it is not there yet.
    if (LogWindow* log = window()) log->save();
}

}  // namespace platform::qt
