// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <set>
#include <string>

#include "platform/device_failure.h"

namespace frontend {

// A node this user may not open is refused alike at every look, so its reason is told once:
// passes every failure but a permission refusal of a node already refused so.
class RefusalsToldOnce {
  public:
    bool tell(const platform::DeviceFailure& failure) {
        return failure.kind != platform::FailureKind::Permission ||
               told_.insert(failure.node).second;
    }

  private:
    std::set<std::string> told_;
};

}  // namespace frontend
