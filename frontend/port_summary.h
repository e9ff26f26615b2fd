// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/update_events.h"

namespace frontend {

// What the summary of a line says about one port, gathered from its dialog's events: the
// serial of the first product seen, the EF64 firmware first judged, and the version of the
// image it was judged against.
class PortSummary final : public events::UpdateEvents {
  public:
    explicit PortSummary(std::string port) : port_(std::move(port)) {}

    void deviceSeen(const events::DeviceSeen& device) override;
    void firmwareJudged(const events::FirmwareJudged& firmware) override;
    // The firmware after the run, when it is known from elsewhere (a simulated product); empty
    // for none.
    void setFirmwareAfter(std::string version) { after_ = std::move(version); }
    void finish(std::optional<int> status, double seconds);
    // The port's dialog answers --check: its outcome is named as the check's.
    void setCheck(bool check) { check_ = check; }

    const std::string& port() const { return port_; }
    // The port's status as the line counts it: a port that held a product which never got an
    // outcome (not found again, never ready) failed, whatever its dialog said.
    std::optional<int> status() const { return status_; }
    bool notUpdated() const { return notUpdated_; }
    // The first serial the port's product showed, and its EF64 firmware before and after the
    // run; nothing where it is not known.
    std::optional<std::string> serial() const;
    std::optional<std::string> before() const;
    std::optional<std::string> after() const;
    double seconds() const { return seconds_; }
    // Port, serial, firmware before and after, outcome, time.
    std::vector<std::string> row() const;

  private:
    std::string port_;
    std::string serial_;
    std::string before_;
    std::string imageVersion_;
    std::optional<std::string> after_;
    std::optional<int> status_;
    bool sawProduct_ = false;
    bool notUpdated_ = false;
    bool check_ = false;
    double seconds_ = 0;
};

// The name of an exit status as the summary shows it, of --update and of --check.
std::string OutcomeName(std::optional<int> status);
std::string CheckName(std::optional<int> status);

// The status of the whole line: an interruption; else 1 when a product failed; else 4 when one
// was refused; else 3 when no port held a product; else 0.
int LineStatus(const std::vector<std::optional<int>>& statuses);

// The table, one line per port, under a header; every line starts with "== ".
std::vector<std::string> SummaryLines(const std::vector<PortSummary>& ports);

// The summary as JSON lines: a "summary" object per port (port, serial, before, after,
// outcome, status, seconds), then the "outcome" of the whole line (its status, and whether
// --update ran; with --check the outcomes are named as the check's).
std::vector<std::string> SummaryJsonLines(const std::vector<PortSummary>& ports, int lineStatus,
                                          bool update, bool check = false);

}  // namespace frontend
