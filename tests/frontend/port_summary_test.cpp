// SPDX-License-Identifier: Apache-2.0
// The summary of a line, built on each port's events: what a row says and what the line's
// exit status counts.
#include <gtest/gtest.h>

#include "frontend/port_summary.h"
#include "frontend/update_driver.h"

namespace {

using frontend::PortSummary;
using frontend::UpdateOutcome;

// The outcomes as plain ints, because finish and LineStatus take exit statuses, which may also be
// other values such as 130.
constexpr int kComplete = static_cast<int>(UpdateOutcome::Complete);
constexpr int kFailed = static_cast<int>(UpdateOutcome::Failed);
constexpr int kAlready = static_cast<int>(UpdateOutcome::AlreadyUpdated);
constexpr int kNoProduct = static_cast<int>(UpdateOutcome::NoProduct);
constexpr int kNotSupported = static_cast<int>(UpdateOutcome::NotSupported);

// Builds port "1-1". With a product, it is seen, then judged for EF64 (with the tool's image
// version) and EF32_0. Without one, only finish is called. The duration 1.25 is shown in rows as
// "1.2 s".
PortSummary Port(bool product, std::optional<int> status) {
    PortSummary port("1-1");
    if (product) {
        events::DeviceSeen seen;
        seen.serial = "QP2612000001";
        port.deviceSeen(seen);
        events::FirmwareJudged ef64;
        ef64.memory = events::Memory::EF64;
        ef64.version = "100.1.0.0";
        ef64.imageVersion = "100.2.0.0";
        port.firmwareJudged(ef64);
        events::FirmwareJudged ef32;
        ef32.memory = events::Memory::EF32_0;
        ef32.version = "7.0.0.1";
        port.firmwareJudged(ef32);
    }
    port.finish(status, 1.25);
    return port;
}

TEST(PortSummary, ARowSaysWhatHappenedToTheProductOnItsPort) {
    struct Case {
        bool product;
        std::optional<int> status;
        std::vector<std::string> row;
    };
    const Case cases[] = {
        {true, kComplete, {"1-1", "QP2612000001", "100.1.0.0", "100.2.0.0", "complete", "1.2 s"}},
        {true,
         kAlready,
         {"1-1", "QP2612000001", "100.1.0.0", "100.1.0.0", "already updated", "1.2 s"}},
        {true, kFailed, {"1-1", "QP2612000001", "100.1.0.0", "100.1.0.0", "failed", "1.2 s"}},
        // A product that was there but never got an outcome was not updated: not "no product".
        {true,
         kNoProduct,
         {"1-1", "QP2612000001", "100.1.0.0", "100.1.0.0", "not updated", "1.2 s"}},
        {false, kNoProduct, {"1-1", "-", "-", "-", "no product", "1.2 s"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row[4]);
        // Only a Complete outcome shows the image's version as the new firmware; every other
        // outcome repeats the version found on the product.
        EXPECT_EQ(Port(c.product, c.status).row(), c.row);
    }
}

TEST(PortSummary, TheLineSucceedsOnlyWhenEveryProductEndedCompleteOrCurrent) {
    struct Case {
        std::vector<std::pair<bool, std::optional<int>>> ports;
        int line;
    };
    // A product that was seen but ended NoProduct counts as failed, so a line holding one cannot
    // succeed. A port with no product does not block success, and a status such as 130 is passed
    // through unchanged.
    const Case cases[] = {
        {{{true, kComplete}, {true, kAlready}, {false, kNoProduct}}, 0},
        {{{true, kComplete}, {true, kNoProduct}}, kFailed},  // one product never updated
        {{{true, kComplete}, {true, kFailed}}, kFailed},
        {{{true, kComplete}, {true, kNotSupported}}, kNotSupported},
        {{{true, kNotSupported}, {true, kNoProduct}}, kFailed},
        {{{false, kNoProduct}, {false, kNoProduct}}, kNoProduct},
        {{{true, kComplete}, {true, 130}}, 130},
    };
    for (const Case& c : cases) {
        std::vector<std::optional<int>> statuses;
        // status() is the port's own status after finish, not the raw value given to it, and
        // LineStatus combines these.
        for (auto [product, status] : c.ports) statuses.push_back(Port(product, status).status());
        EXPECT_EQ(frontend::LineStatus(statuses), c.line) << testing::PrintToString(statuses);
    }
}

TEST(PortSummary, JsonRowsNameTheProductNotUpdated) {
    std::vector<PortSummary> ports{Port(true, kComplete), Port(true, kNoProduct)};
    // One JSON line per port, then one for the whole line. The product never updated reports
    // status 1, and the line as a whole reports failed.
    auto lines = frontend::SummaryJsonLines(
        ports, frontend::LineStatus({ports[0].status(), ports[1].status()}), true);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[1].find(R"("outcome":"not-updated","status":1)"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find(R"("status":1,"outcome":"failed")"), std::string::npos) << lines[2];
}

}  // namespace
