// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <ostream>

#include "frontend/options.h"

namespace frontend {

// The exit status of a replay that left its recording: the tool sent what the recording does
// not hold.
inline constexpr int kExitLeftRecording = 65;

// --replay FILE: runs the dialog on the terminal against the recording, in virtual time, with
// the recorded run's --update and --tick-ms. A recording that cannot be used is refused with
// one line on `err` and 64, before anything runs. Returns the run's exit status, or 65 with
// the first request that differed (both CDBs) when the run left the recording.
int RunReplay(const Options& options, std::ostream& out, std::ostream& err,
              bool liveStatus = false);

}  // namespace frontend
