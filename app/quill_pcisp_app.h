// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "app/update_events.h"
#include "platform/cwinapp.h"

class CQuillPCISPApp : public CWinApp {
  public:
    using CWinApp::CWinApp;
    bool InitInstance() override;

    // The dialog's end result, kept for the front-ends.
    int DialogResult() const { return dialogResult_; }
    // Where the dialog's events go; set before InitInstance.
    void SetEvents(events::UpdateEvents* events) { events_ = events; }

  private:
    int dialogResult_ = 0;
    events::UpdateEvents* events_ = nullptr;
};
