// SPDX-License-Identifier: Apache-2.0
#pragma once

// What the dialog shows of an update's outcome: the banner pictures set after the press. An
// update ended on "Update complete!" when that is the last outcome the banner showed.
#include <string_view>

#include "platform/headless/observer.h"
#include "res/resource.h"
#include "res/templates.h"

namespace bench {

class BannerOutcome final : public platform::headless::Observer {
  public:
    // From now on: what was shown before does not count.
    void pressed() {
        watching_ = true;
        complete_ = false;
    }
    bool complete() const { return complete_; }

    void bitmapChanged(int id, int bitmapId) override {
        if (id != IDC_BANNER || !watching_) return;
        // A banner that tells an outcome replaces the one before it; the others (updating,
        // ready, standby) tell none and leave it as it is.
        if (bitmapId == IDB_FAIL) complete_ = false;
        if (res::bannerText(bitmapId) == std::string_view("Update complete!")) complete_ = true;
    }

  private:
    bool watching_ = false;
    bool complete_ = false;
};

}  // namespace bench
