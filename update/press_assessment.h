// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "app/update_events.h"

class CQuillPCISPDlg;

// What the Update F/W handler would do if it ran now, taken from the same state and in the same
// order as the handler decides: nothing is opened and nothing is sent. None while there is
// nothing to judge yet (no usable product, a check has not judged it, or an update runs).
events::Assessment AssessPress(const CQuillPCISPDlg& dlg);
