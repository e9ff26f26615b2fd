// SPDX-License-Identifier: Apache-2.0
#include "frontend/port_summary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "frontend/check_driver.h"
#include "frontend/update_driver.h"
#include "frontend/visible_text.h"
#include "platform/terminal/json_line.h"

namespace frontend {

// Any DeviceSeen marks the port as having held a product. The serial kept is the first non-empty
// one, so a later product on the same port does not replace it.
void PortSummary::deviceSeen(const events::DeviceSeen& device) {
    sawProduct_ = true;
    if (serial_.empty()) serial_ = device.serial;
}

void PortSummary::firmwareJudged(const events::FirmwareJudged& firmware) {
    // Events about other memories are ignored entirely. The first EF64 version judged stays as the
    // before value, while the image version follows the latest event that carries one.
    if (firmware.memory != events::Memory::EF64) return;
    if (before_.empty()) before_ = firmware.version;
    if (!firmware.imageVersion.empty()) imageVersion_ = firmware.imageVersion;
}

void PortSummary::finish(std::optional<int> status, double seconds) {
    status_ = status;
    // Only an update run is rewritten. A port whose dialog saw a product yet ended with NoProduct
    // is shown as not updated and counted as Failed, so LineStatus takes it as a failure. With
    // --check, or when no product was seen, the status stays as given.
    if (!check_ && sawProduct_ && status == static_cast<int>(UpdateOutcome::NoProduct)) {
        notUpdated_ = true;
        status_ = static_cast<int>(UpdateOutcome::Failed);
    }
    seconds_ = seconds;
}

namespace {

// An empty text stands for unknown, which the summary shows as "-" or JSON null.
std::optional<std::string> Known(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

}  // namespace

std::optional<std::string> PortSummary::serial() const {
    return Known(serial_);
}

std::optional<std::string> PortSummary::before() const {
    return Known(before_);
}

std::optional<std::string> PortSummary::after() const {
    // A version set from elsewhere wins, and an empty one means unknown. Failing that, a completed
    // update reports the image version, or "updated" when none was judged. Any other outcome
    // leaves the firmware as it was before.
    if (after_) return Known(*after_);
    if (status_ == static_cast<int>(UpdateOutcome::Complete))
        return imageVersion_.empty() ? "updated" : imageVersion_;
    return before();
}

std::vector<std::string> PortSummary::row() const {
    char time[32];
    // One decimal, rounded by printf: 12.34 seconds gives "12.3 s".
    std::snprintf(time, sizeof time, "%.1f s", seconds_);
    return {port_,
            VisibleText(serial().value_or("-")),
            before().value_or("-"),
            after().value_or("-"),
            notUpdated_ ? "not updated"
            : check_    ? CheckName(status_)
                        : OutcomeName(status_),
            time};
}

std::string OutcomeName(std::optional<int> status) {
    // No status means the dialog ended without an outcome. An unnamed status above 128 is taken as
    // an interruption (128 plus a signal number). Any other unnamed status shows its number, e.g.
    // "status 7".
    if (!status) return "ended";
    switch (*status) {
        case static_cast<int>(UpdateOutcome::Complete):
            return "complete";
        case static_cast<int>(UpdateOutcome::Failed):
            return "failed";
        case static_cast<int>(UpdateOutcome::AlreadyUpdated):
            return "already updated";
        case static_cast<int>(UpdateOutcome::NoProduct):
            return "no product";
        case static_cast<int>(UpdateOutcome::NotSupported):
            return "not supported";
        case static_cast<int>(UpdateOutcome::NoAccess):
            return "no access";
        default:
            return *status > 128 ? "interrupted" : "status " + std::to_string(*status);
    }
}

std::string CheckName(std::optional<int> status) {
    if (!status) return "ended";
    // Here a status above 128 is named an interruption before any outcome is matched.
    if (*status > 128) return "interrupted";
    switch (*status) {
        case static_cast<int>(CheckOutcome::UpdateAvailable):
            return "update available";
        case static_cast<int>(CheckOutcome::CannotUpdate):
            return "cannot update";
        case static_cast<int>(CheckOutcome::Current):
            return "up to date";
        case static_cast<int>(CheckOutcome::NoProduct):
            return "no product";
        case static_cast<int>(CheckOutcome::NotSupported):
            return "not supported";
        case static_cast<int>(CheckOutcome::NoAccess):
            return "no access";
        default:
            return "status " + std::to_string(*status);
    }
}

int LineStatus(const std::vector<std::optional<int>>& statuses) {
    auto any = [&](int wanted) {
        return std::any_of(statuses.begin(), statuses.end(),
                           [wanted](const std::optional<int>& s) { return s == wanted; });
    };
    // Precedence, each step returning at once: the first status above 128 in port order; then
    // Failed; then the first other non-zero status that is not AlreadyUpdated, NoProduct or
    // NotSupported; then NotSupported; then 0 unless every status is NoProduct.
    for (const auto& s : statuses)
        if (s && *s > 128) return *s;
    if (any(static_cast<int>(UpdateOutcome::Failed)))
        return static_cast<int>(UpdateOutcome::Failed);
    for (const auto& s : statuses)
        if (s && *s != 0 && *s != static_cast<int>(UpdateOutcome::AlreadyUpdated) &&
            *s != static_cast<int>(UpdateOutcome::NoProduct) &&
            *s != static_cast<int>(UpdateOutcome::NotSupported))
            return *s;
    if (any(static_cast<int>(UpdateOutcome::NotSupported)))
        return static_cast<int>(UpdateOutcome::NotSupported);
    // An empty status counts as a port with a product, so {nullopt} gives 0, while an empty list
    // gives NoProduct. Example: {AlreadyUpdated, NoProduct} passes every earlier step and returns
    // 0.
    bool anyProduct = std::any_of(statuses.begin(), statuses.end(), [](const auto& s) {
        return s != static_cast<int>(UpdateOutcome::NoProduct);
    });
    return anyProduct ? 0 : static_cast<int>(UpdateOutcome::NoProduct);
}

std::vector<std::string> SummaryLines(const std::vector<PortSummary>& ports) {
    std::vector<std::vector<std::string>> rows{
        {"port", "serial", "before", "after", "outcome", "time"}};
    for (const auto& p : ports) rows.push_back(p.row());
    // Each column is as wide as its widest cell, header included, counted in bytes.
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (const auto& row : rows)
        for (std::size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    std::vector<std::string> lines{"== summary"};
    for (const auto& row : rows) {
        std::string line = "==";
        for (std::size_t i = 0; i < row.size(); ++i) {
            std::string cell = row[i];
            // Every cell but the last is padded to its column width, so columns line up and lines
            // carry no trailing spaces. With "port" and a port "1-1.2", the first column is five
            // wide.
            if (i + 1 < row.size()) cell.resize(widths[i], ' ');
            line += "  " + cell;
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> SummaryJsonLines(const std::vector<PortSummary>& ports, int lineStatus,
                                          bool update, bool check) {
    // Check outcomes and update outcomes are named by different tables, chosen once for the whole
    // summary.
    auto name = [update, check](int status) {
        return check ? CheckOutcomeName(status) : OutcomeEventName(status, update);
    };
    using platform::terminal::JsonEvent;
    using platform::terminal::SetText;
    // An unknown value is written as null rather than left out, so every summary object has the
    // same keys.
    auto textOrNull = [](nlohmann::ordered_json& event, const std::string& key,
                         const std::optional<std::string>& text) {
        if (text)
            SetText(event, key, *text);
        else
            event[key] = nullptr;
    };
    std::vector<std::string> lines;
    for (const auto& p : ports) {
        auto event = JsonEvent("summary");
        SetText(event, "port", p.port());
        textOrNull(event, "serial", p.serial());
        textOrNull(event, "before", p.before());
        textOrNull(event, "after", p.after());
        // A not-updated port still gives its status, the Failed that finish() put in place. A port
        // with no status is "closed" with a null status.
        if (p.notUpdated()) {
            event["outcome"] = "not-updated";
            event["status"] = *p.status();
        } else if (p.status()) {
            event["outcome"] = name(*p.status());
            event["status"] = *p.status();
        } else {
            event["outcome"] = "closed";
            event["status"] = nullptr;
        }
        // Rounded to tenths: 12.34 becomes 123.4, rounds to 123, and gives 12.3.
        event["seconds"] = std::round(p.seconds() * 10) / 10;
        lines.push_back(platform::terminal::JsonLine(event));
    }
    auto outcome = JsonEvent("outcome");
    outcome["status"] = lineStatus;
    outcome["outcome"] = name(lineStatus);
    lines.push_back(platform::terminal::JsonLine(outcome));
    return lines;
}

}  // namespace frontend
