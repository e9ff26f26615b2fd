// SPDX-License-Identifier: Apache-2.0
#include "frontend/replay_run.h"

#include <algorithm>
#include <variant>

#include "frontend/headless_run.h"
#include "frontend/update_driver.h"
#include "platform/headless/headless_window_system.h"
#include "platform/record/format.h"
#include "platform/record/replay_device_system.h"
#include "platform/record/replay_waiter.h"
#include "sim/request_trace.h"

namespace frontend {

int RunReplay(const Options& options, std::ostream& out, std::ostream& err, bool liveStatus) {
    auto read = platform::record::readRecordingFile(*options.replay);
    // An unreadable file comes back as a message and ends the run with the bad-command-line status
    // before anything is set up.
    if (auto* problem = std::get_if<std::string>(&read)) {
        err << "quill-pcisp: --replay " << *options.replay << ": " << *problem << "\n";
        return kExitBadCommandLine;
    }
    auto& recording = std::get<platform::record::Recording>(read);
    if (recording.header.all) {
        err << "quill-pcisp: --replay " << *options.replay
            << ": a recording of --all; only single-product runs replay\n";
        return kExitBadCommandLine;
    }
    // The replay always runs headless on one product, with the recorded --update and tick. A tick
    // above 60000 ms is cut to 60000.
    Options replayed = options;
    replayed.headless = true;
    replayed.all = false;
    replayed.update = recording.header.update;
    replayed.tickMs = static_cast<int>(std::min<std::uint32_t>(recording.header.tickMs, 60000));

    platform::record::ReplayDeviceSystem replay(std::move(recording));
    // The waiter reads ticks from the host window system, which itself needs the waiter. The host
    // is therefore bound through a pointer set just after, and until then ticks read as 0.
    platform::headless::HeadlessWindowSystem* host = nullptr;
    auto ticks = [&host] { return host == nullptr ? 0 : host->ticks(); };
    platform::record::ReplayWaiter waiter(replay, ticks);
    platform::headless::HeadlessWindowSystem windows(&waiter);
    host = &windows;
    replay.setTickSource(ticks);

    // The requests the recorded device received make the trace, as the simulated product's do.
    sim::RequestTrace trace;
    if (options.trace) {
        trace.setListener([&err](const sim::TraceEntry& entry) {
            err << sim::formatTraceLine(entry) << '\n' << std::flush;
        });
        // With --trace, each request the replay receives becomes a trace entry with its CDB and
        // data direction and length. It is printed to err like a simulated product's.
        replay.setRequestListener([&trace](const platform::PassThroughRequest& request) {
            sim::TraceEntry entry;
            entry.cdb = request.cdb;
            entry.cdbLength = request.cdbLength;
            entry.dataIn = request.dataIn;
            entry.transferLength = request.dataTransferLength;
            trace.record(entry, {});
        });
    }

    // A divergence outranks everything. A quit signal counts only when the run was cut short, with
    // no status or Failed: signal 2 then gives 130. With no status, an update run failed and other
    // runs give 0. The same function is handed to RunDialog.
    auto exitStatus = [&](std::optional<int> status) {
        if (replay.divergence()) return kExitLeftRecording;
        bool cutShort = !status || *status == static_cast<int>(UpdateOutcome::Failed);
        if (waiter.quitSignal() != 0 && cutShort) return 128 + waiter.quitSignal();
        if (status) return *status;
        return replayed.update ? static_cast<int>(UpdateOutcome::Failed) : 0;
    };
    int status = exitStatus(RunDialog(replayed, windows, replay, nullptr, out, err, liveStatus,
                                      exitStatus, nullptr, nullptr, &trace));
    out.flush();
    if (replay.divergence()) {
        err << "quill-pcisp: --replay: " << *replay.divergence() << "\n";
        return kExitLeftRecording;
    }
    // A recorded status below zero is not compared. A different one is only reported, and this
    // run's status is returned.
    int recorded = replay.end().exitStatus;
    if (recorded >= 0 && recorded != status)
        err << "quill-pcisp: --replay: this run ended with status " << status
            << ", the recorded run with " << recorded << "\n";
    return status;
}

}  // namespace frontend
