// SPDX-License-Identifier: Apache-2.0
#include "app/quill_pcisp_dlg.h"

// Each line is added at the end of the edit's text; the text before it is left as it is.
void CQuillPCISPDlg::LogAppend(std::string line) {
    Events().logLine(line);
    m_bLogShown = true;
    line += "\r\n";
    m_LogEdit.AppendWindowText(line);
    m_LogEdit.LineScroll(m_LogEdit.GetLineCount());
}

void CQuillPCISPDlg::ClearLog() {
    m_LogEdit.SetWindowText("");
    if (m_bLogShown) Events().logCleared();
    m_bLogShown = false;
}

void CQuillPCISPDlg::TraceAppend(std::string line) {
    line += "\r\n";
    m_TraceEdit.AppendWindowText(line);
}
