// SPDX-License-Identifier: Apache-2.0
// Each step of the three programming procedures failing in turn: what is logged, where the
// progress bar stands, what is sent after it, and the result.
#include <gtest/gtest.h>

#include "support/product_fixture.h"

using testing_support::ProductFixture;
using Lines = std::vector<std::string>;

namespace {

// The product's own connection, with the attempts of one request made to fail.
class FailingStep final : public platform::DeviceConnection {
  public:
    // Attempts are numbered from 1, and every number in [failFrom, failFrom + failCount) fails.
    // For example, failFrom 2 and failCount 3 make attempts 2, 3 and 4 fail, and attempt 5 passes
    // through.
    FailingStep(platform::DeviceHandle inner, int failFrom, int failCount)
        : inner_(std::move(inner)), failFrom_(failFrom), failTo_(failFrom + failCount) {}
    // Every call counts as an attempt, retries by the transport included. A failing attempt
    // returns false without reaching the product, so the fixture's trace never records it.
    bool passThrough(platform::PassThroughRequest& request) override {
        ++attempt_;
        if (attempt_ >= failFrom_ && attempt_ < failTo_) return false;
        return inner_.passThrough(request);
    }

  private:
    // The product's own connection, opened by the fixture and owned here; attempts outside the
    // failing range are forwarded to it.
    platform::DeviceHandle inner_;
    int failFrom_, failTo_;
    // It is incremented before the range check, so the first request is attempt 1.
    int attempt_ = 0;
};

enum class Procedure { EF32_0, EF64MaskOta, EF64Protect };

struct Step {
    std::string line;
    bool passedOver;  // an erase: its failure does not end the procedure
    bool ignored;     // the jump: its result is not looked at
    // The progress bar's value once this step has succeeded; a failing step leaves the previous
    // step's value.
    int progressAfter;
};

// Each row is one request, in the order the procedure sends them. Both EF64 procedures share one
// table that differs only in the jump's wording.
std::vector<Step> Steps(Procedure p) {
    if (p == Procedure::EF32_0)
        return {{"Select AES Key", false, false, 1},
                {"0th * 64KB", false, false, 1},
                {"Check EF32_0 Main Memory Checksum", false, false, 1},
                {"Select AES Key", false, false, 2},
                {"ISP EF32 Information Page_0", false, false, 2},
                {"Check EF32 Information Page_0 Checksum", false, false, 3},
                {"ISP EF32 Information Page_1", false, false, 3},
                {"Check EF32 Information Page_1 Checksum", false, false, 3},
                {"Jump to EFlash", false, true, 3}};
    // The protected loader logs the same jump line as the EF32_0 procedure; the mask/OTA one names
    // the EF64*8 target.
    std::string jump = p == Procedure::EF64Protect ? "Jump to EFlash" : "Jump to EFlash 64*8";
    return {{"Erase EF64*8 Main Memory", true, false, 0},
            {"Erase EF64*8 Information Page", true, false, 0},
            {"Select AES Key", false, false, 1},
            {"Program EF64K*8 Main Memory", false, false, 2},
            {"EF64K*8 Main Memory Checksum", false, false, 2},
            {"Select AES Key", false, false, 3},
            {"Program EF64K*8 Information Page", false, false, 4},
            {"EF64K*8 Information Page Checksum", false, false, 5},
            {jump, false, true, 5}};
}

// The fixture scenario each procedure is run against; the final return is reached only for a value
// outside the enum.
const char* Scenario(Procedure p) {
    switch (p) {
        case Procedure::EF32_0:
            return "application-old";
        case Procedure::EF64MaskOta:
            return "ota";
        case Procedure::EF64Protect:
            return "protect";
    }
    return "";
}

// Lines logged before the first step; the protected loader logs none.
Lines Header(Procedure p) {
    if (p == Procedure::EF32_0) return {"Run_Code_at_EF64_ISP_EF32_0_OTA"};
    if (p == Procedure::EF64MaskOta) return {"Run Code at Mask0210 or OTA ISP EF64"};
    return {};
}

// The expected log, request count, progress and result when step `failing` (0-based) fails.
struct Expected {
    Lines log;
    std::size_t requests = 0;
    int progress = 0;
    bool result = true;
};

// Each step adds its line and one request. Each step before the failing one sets the progress. The
// failing step adds three transport failures and two retried requests. The jump then goes on
// without "FAIL.", an erase logs "FAIL." and goes on, and any other step ends the procedure as
// failed. For example, EF64MaskOta with failing 3 (Program Main Memory) gives 6 requests (4 + 2
// retries), progress 1 from the Select AES Key before it, and result false.
Expected Expect(Procedure p, std::size_t failing) {
    Expected e;
    e.log = Header(p);
    const std::vector<Step> steps = Steps(p);
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        // EF32_0 logs a heading before its main memory step; it has no request of its own, so no
        // request is counted.
        if (p == Procedure::EF32_0 && i == 1) e.log.push_back("ISP EF32_0 Main Memory");
        e.log.push_back(s.line);
        ++e.requests;
        if (i != failing) {
            e.progress = s.progressAfter;
            continue;
        }
        // One failure line per attempt: the first try and the transport's two retries.
        for (int attempt = 0; attempt < 3; ++attempt)
            e.log.push_back("SendSCSICommand FAIL : >0x0<");
        e.requests += 2;  // the transport tried it twice more
        if (s.ignored) continue;
        e.log.push_back("FAIL.");
        if (s.passedOver) continue;
        e.result = false;
        return e;
    }
    return e;
}

// The parameter is the procedure and the 0-based index of the step made to fail.
class ProcedureStepFails : public ::testing::TestWithParam<std::tuple<Procedure, std::size_t>> {};

TEST_P(ProcedureStepFails, AsItsTableSays) {
    auto [procedure, failing] = GetParam();
    ProductFixture f(Scenario(procedure));
    CQuillPCISPDlg& d = f.startQuiet();
    d.g_pEF64_Selected = d.g_pEF64_Main_2;  // the protected loader needs a selection
    // The EF32_0 selection is set the same way, so both procedures receive an image.
    d.g_pEF32_0_Selected = d.g_pEF32_0_Main_2;

    // Every earlier step's request succeeds once; this step's three attempts fail.
    int failFrom = static_cast<int>(failing) + 1;
    // failFrom is failing + 1 because attempts count from 1 and each earlier step succeeds on its
    // first attempt. For example, failing 0 makes attempts 1 to 3 fail.
    platform::DeviceHandle device(
        std::make_unique<FailingStep>(f.devices.open(d.m_szDevicePath), failFrom, 3));
    bool result = false;
    switch (procedure) {
        case Procedure::EF32_0:
            result = d.Run_Code_at_EF64_ISP_EF32_0_OTA(device, d.g_pEF32_0_Selected);
            break;
        case Procedure::EF64MaskOta:
            result = d.Run_Code_at_Mask0210_or_OTA_ISP_EF64(device, d.g_pEF64_Selected);
            break;
        case Procedure::EF64Protect:
            result = d.Run_Code_at_Protect_ISP_EF64(device);
            break;
    }
    Expected e = Expect(procedure, failing);
    EXPECT_EQ(f.logLines(), e.log);
    EXPECT_EQ(result, e.result);
    EXPECT_EQ(f.progress(), e.progress);
    // Requests that reached the product: all but the failed attempts.
    EXPECT_EQ(f.takeTrace().size(), e.requests - 3 + (failing < Steps(procedure).size() ? 0 : 3));
}

// Gives names such as "EF64Protect_step3" for index 2. The names array must follow the enum's
// order.
std::string Name(const ::testing::TestParamInfo<std::tuple<Procedure, std::size_t>>& info) {
    const char* names[] = {"EF32_0", "EF64MaskOta", "EF64Protect"};
    return std::string(names[static_cast<int>(std::get<0>(info.param))]) + "_step" +
           std::to_string(std::get<1>(info.param) + 1);
}

// Range(0, 9) yields indices 0 to 8, one test per row of the nine-step table.
INSTANTIATE_TEST_SUITE_P(EF32_0, ProcedureStepFails,
                         ::testing::Combine(::testing::Values(Procedure::EF32_0),
                                            ::testing::Range<std::size_t>(0, 9)),
                         Name);
INSTANTIATE_TEST_SUITE_P(EF64, ProcedureStepFails,
                         ::testing::Combine(::testing::Values(Procedure::EF64MaskOta,
                                                              Procedure::EF64Protect),
                                            ::testing::Range<std::size_t>(0, 9)),
                         Name);

// failFrom 1 with count 6 fails attempts 1–3 (the first erase with its retries) and 4–6 (the
// second erase). Both erases log "FAIL.", yet the rest runs and progress reaches the last step's
// 5.
TEST(ProcedureErases, BothFailingAreLoggedAndTheProcedureStillPasses) {
    ProductFixture f("ota");
    CQuillPCISPDlg& d = f.startQuiet();
    platform::DeviceHandle device(
        std::make_unique<FailingStep>(f.devices.open(d.m_szDevicePath), 1, 6));
    EXPECT_TRUE(d.Run_Code_at_Mask0210_or_OTA_ISP_EF64(device, d.g_pEF64_Main_1));
    Lines log = f.logLines();
    EXPECT_EQ(std::count(log.begin(), log.end(), "FAIL."), 2);
    EXPECT_EQ(f.progress(), 5);
}

// With the mask variant set, the EF32 procedure stops after the Page_1 checksum. Eight requests
// are traced: the ninth row, the jump, is never sent.
TEST(ProcedureMaskVariant, TheEF32ProcedureLeavesTheJumpToTheEF64One) {
    ProductFixture f("mask0210");
    CQuillPCISPDlg& d = f.startQuiet();
    d.g_MaskVariant0210 = 1;
    platform::DeviceHandle device = f.devices.open(d.m_szDevicePath);
    EXPECT_TRUE(d.Run_Code_at_EF64_ISP_EF32_0_OTA(device, d.g_pEF32_0_Main_1));
    EXPECT_EQ(f.logLines().back(), "Check EF32 Information Page_1 Checksum");
    EXPECT_EQ(f.takeTrace().size(), 8u);
}

// No selection is set here, unlike the parameterised test, so the protected loader has no image
// and refuses before its first request.
TEST(ProcedureImages, AMissingImageIsRefusedBeforeAnythingIsSent) {
    ProductFixture f("protect");
    CQuillPCISPDlg& d = f.startQuiet();
    platform::DeviceHandle device = f.devices.open(d.m_szDevicePath);
    EXPECT_FALSE(d.Run_Code_at_Protect_ISP_EF64(device));
    EXPECT_EQ(f.logLines(), (Lines{"Image EF64_Main not loaded, nothing sent.", "FAIL."}));
    EXPECT_TRUE(f.takeTrace().empty());
}

}  // namespace
