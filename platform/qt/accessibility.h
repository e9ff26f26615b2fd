// SPDX-License-Identifier: Apache-2.0
#pragma once

class QWidget;

namespace platform::qt {

// Installs, once per process, what assistive technology is told of the dialog windows'
// controls and of log views: names, roles, the progress bar's value, the log's text, and
// controls that lie outside the part of their window that shows reported as not showing.
void installAccessibility();

// Marks a control of a dialog window as lying outside the part of the window that shows (or
// back inside): it leaves the Tab order (a click still focuses it) and is reported as not
// showing.
void setOutsideWindow(QWidget& control, bool outside);
bool isOutsideWindow(const QWidget& control);

}  // namespace platform::qt
