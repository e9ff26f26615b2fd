// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <string>

class CQuillPCISPDlg;

// The line that says what the update branch about to run lacks to write its images: the first
// image it would write that is not there, or, for a device in its protected loader, the name
// group no device of this run has shown yet. None when it has everything it writes.
std::optional<std::string> MissingUpdateImageLine(const CQuillPCISPDlg& dlg);
