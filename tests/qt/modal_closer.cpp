// SPDX-License-Identifier: Apache-2.0
#include "qt/modal_closer.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <algorithm>

#include "platform/qt/qt_window.h"
#include "platform/qt/qt_window_system.h"

namespace qt_testing {

// Connecting to the window system's modalOpened signal is the only hook: from then on every modal
// box the window system reports reaches opened(), and none is missed while this object lives.
ModalCloser::ModalCloser(platform::qt::QtWindowSystem& windows, int limitMs) : limitMs_(limitMs) {
    connect(&windows, &platform::qt::QtWindowSystem::modalOpened, this, &ModalCloser::opened);
}

// Runs when the box opens, before anything answers it: it records the box, then arms a timer that
// later answers it from inside the box's own event loop.
void ModalCloser::opened(QDialog* box) {
    SeenBox seen;
    seen.title = box->windowTitle();
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
        seen.kind = QStringLiteral("message");
        seen.text = message->text();
        seen.icon = message->icon();
        // The standard buttons are kept as their flag value, so a box with only OK records exactly
        // the QMessageBox::Ok value.
        seen.buttons = static_cast<int>(message->standardButtons());
    } else if (auto* chooser = qobject_cast<QFileDialog*>(box)) {
        seen.kind = QStringLiteral("file");
        seen.filters = chooser->nameFilters();
    } else {
        seen.kind = QStringLiteral("dialog");
        // Only direct children count. The stable sort by y keeps labels at the same height in
        // child order, and empty labels are dropped, so the list reads top to bottom.
        QList<QLabel*> labels = box->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
        std::stable_sort(labels.begin(), labels.end(),
                         [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
        for (QLabel* label : labels)
            if (!label->text().isEmpty()) seen.labels << label->text();
    }
    // The record is stored before the box can be answered, so seen() already lists it while the
    // box is still up.
    seen_.push_back(seen);

    // Poll from inside the box's own loop until it may be answered.
    auto* poll = new QTimer(box);
    // The deadline starts when the box opens and the lambda captures it by value, so each box gets
    // its own limitMs_ budget.
    QDeadlineTimer deadline(limitMs_);
    connect(poll, &QTimer::timeout, box, [this, box, deadline] {
        // A box already closed by other means is left alone.
        if (!box->isVisible()) return;
        // With no ready callback set, the box is answered on the first poll.
        bool ready = !ready_ || ready_();
        if (!ready && !deadline.hasExpired()) return;
        lastReady_ = ready;
        // lastReady_ is set before answering, so it tells whether the callback held or the
        // deadline forced the answer.
        answer(box);
        // A box that would not take the answer is shut all the same once time is up.
        if (box->isVisible() && deadline.hasExpired()) box->done(QDialog::Rejected);
    });
    // The timer is a child of the box, so it dies with it. The 5 ms polls only fire while the
    // box's loop runs.
    poll->start(5);
}

void ModalCloser::answer(QDialog* box) {
    if (auto* message = qobject_cast<QMessageBox*>(box)) {
        // The OK button is clicked as a user would. A box without one is ended with the Ok result
        // directly.
        if (QAbstractButton* ok = message->button(QMessageBox::Ok)) {
            ok->click();
            return;
        }
        message->done(QMessageBox::Ok);
    } else if (auto* chooser = qobject_cast<QFileDialog*>(box)) {
        // Paths are consumed one per file dialog. Once the list is used up, or an entry is empty,
        // the dialog is cancelled.
        QString path = files_.isEmpty() ? QString() : files_.takeFirst();
        if (path.isEmpty()) {
            chooser->reject();
        } else {
            // As a user would: go to the folder, type the name, press Open.
            QFileInfo info(path);
            chooser->setDirectory(info.absolutePath());
            // If the dialog has no child with that object name, only the folder is set before
            // accepting.
            if (auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(info.fileName());
            // accept() is virtual, so the call still reaches the file dialog's own override.
            static_cast<QDialog*>(chooser)->accept();  // QFileDialog hides it
        }
    } else {
        // close() goes through the close event, as the window's close box does.
        box->close();
    }
}

}  // namespace qt_testing
