// SPDX-License-Identifier: Apache-2.0
// The whole update, end to end in virtual time against the simulated product: the log line by
// line and the requests byte for byte.
#include <gtest/gtest.h>

#include <algorithm>

#include "device/usb_ids.h"
#include "res/resource.h"
#include "sim/fault_injection.h"
#include "sim/scenario.h"
#include "support/product_fixture.h"
#include "tools/demo_set.h"
#include "tools/image_builder.h"

using testing_support::ProductFixture;
using Lines = std::vector<std::string>;

namespace {

// Bytes 7 to 15 of a 16-byte CDB as a trace line writes them: all zero, or the sequence 01 to 09.
const std::string kZero = " 00 00 00 00 00 00 00 00 00";
const std::string kSeq = " 01 02 03 04 05 06 07 08 09";

// Builds the trace line of one request; Cdb("FF 24 00 00 00 00 00", kSeq, "out", 0) gives "cdb: FF
// 24 00 00 00 00 00 01 02 03 04 05 06 07 08 09 dir=out len=0".
std::string Cdb(const std::string& bytes0to6, const std::string& tail, const std::string& dir,
                int len) {
    return "cdb: " + bytes0to6 + tail + " dir=" + dir + " len=" + std::to_string(len);
}

// The EF32_0 procedure's requests; with `jump` its last one.
Lines Ef32Requests(bool jump) {
    // Only the first request has the zero tail. The 128-byte writes at positions 4 and 6 are the
    // ones the two information pages receive, and the request after each differs from its partner
    // only in the third byte.
    Lines r{Cdb("FF 62 23 00 00 00 00", kZero, "in", 0),
            Cdb("FF 29 00 00 00 00 00", kSeq, "out", 65536),
            Cdb("FF 24 00 00 00 00 00", kSeq, "out", 0),
            Cdb("FF 62 1C 00 00 00 00", kSeq, "in", 0),
            Cdb("FF 2A 00 00 00 00 00", kSeq, "out", 128),
            Cdb("FF 25 00 00 00 00 00", kSeq, "out", 0),
            Cdb("FF 2A 01 00 00 00 00", kSeq, "out", 128),
            Cdb("FF 25 01 00 00 00 00", kSeq, "out", 0)};
    // The jump adds a ninth request, the count the application test asserts for its first stage.
    if (jump) r.push_back(Cdb("FF 27 01 00 00 00 00", kSeq, "out", 0));
    return r;
}

// The EF64 procedure from Mask 0210 or OTA Code: nine requests, all with the zero tail, the
// 65536-byte write fourth and the 128-byte write seventh.
Lines Ef64MaskOtaRequests() {
    return {Cdb("FF 52 00 00 00 00 00", kZero, "in", 0),
            Cdb("FF 53 00 00 00 00 00", kZero, "in", 0),
            Cdb("FF 62 23 00 00 00 00", kZero, "in", 0),
            Cdb("FF 5A 00 00 00 00 00", kZero, "out", 65536),
            Cdb("FF 58 00 00 00 00 00", kZero, "in", 0),
            Cdb("FF 62 1C 00 00 00 00", kZero, "in", 0),
            Cdb("FF 5B 00 00 00 00 00", kZero, "out", 128),
            Cdb("FF 59 00 00 00 00 00", kZero, "in", 0),
            Cdb("FF 56 00 00 00 00 00", kZero, "out", 0)};
}

// The same nine positions from the protected loader, with the sequence tail from the fourth
// request on and other second bytes for the two writes than Ef64MaskOtaRequests uses.
Lines Ef64ProtectRequests() {
    return {Cdb("FF 52 00 00 00 00 00", kZero, "in", 0),
            Cdb("FF 53 00 00 00 00 00", kZero, "in", 0),
            Cdb("FF 62 23 00 00 00 00", kZero, "in", 0),
            Cdb("FF 50 00 00 00 00 00", kSeq, "out", 65536),
            Cdb("FF 58 00 00 00 00 00", kSeq, "in", 0),
            Cdb("FF 62 1C 00 00 00 00", kSeq, "in", 0),
            Cdb("FF 5A 00 00 00 00 00", kSeq, "out", 128),
            Cdb("FF 59 00 00 00 00 00", kSeq, "in", 0),
            Cdb("FF 56 00 00 00 00 00", kSeq, "out", 0)};
}

// Ten log lines, eleven with the jump, in the order of Ef32Requests: one Select AES Key before the
// main memory and one before the information pages.
Lines Ef32Log(bool jump) {
    Lines l{"Run_Code_at_EF64_ISP_EF32_0_OTA",
            "Select AES Key",
            "ISP EF32_0 Main Memory",
            "0th * 64KB",
            "Check EF32_0 Main Memory Checksum",
            "Select AES Key",
            "ISP EF32 Information Page_0",
            "Check EF32 Information Page_0 Checksum",
            "ISP EF32 Information Page_1",
            "Check EF32 Information Page_1 Checksum"};
    if (jump) l.push_back("Jump to EFlash");
    return l;
}

// Nine steps shared by every EF64 path; only the last line tells them apart: "Jump to EFlash 64*8"
// from Mask or OTA Code, "Jump to EFlash" from the protected loader.
Lines Ef64Steps(const std::string& jumpLine) {
    return {
        "Erase EF64*8 Main Memory",         "Erase EF64*8 Information Page",     "Select AES Key",
        "Program EF64K*8 Main Memory",      "EF64K*8 Main Memory Checksum",      "Select AES Key",
        "Program EF64K*8 Information Page", "EF64K*8 Information Page Checksum", jumpLine};
}

// Joins the parts in the order given.
Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The three lines a successful EF64 stage ends with.
Lines Pass() {
    return {"PASS.", "Test...........4", "Updat FW.... Update complete !!"};
}

// Message box text after a failed update; the "\r\n" is part of the expected string.
const std::string kReconnect =
    "Please disconnect and reconnect the device to your PC, \r\ntry the update again.";
// Message box text when the firmware found cannot be updated.
const std::string kNotSupported =
    "Your device's current firmware is not supported to update. \r\nPlease return the product "
    "to manufacturer.";

// The log of the last run of the update handler: from its last "Button2..." up to the first
// line that discovery or the poller added after it.
Lines RunLog(const Lines& log) {
    // Searching backwards finds the last press; std::prev(start.base()) turns the reverse iterator
    // into a forward one at that same line, since base() points one past it. Without any press the
    // whole log is kept.
    auto start = std::find(log.rbegin(), log.rend(), "Button2...");
    Lines run(start == log.rend() ? log.begin() : std::prev(start.base()), log.end());
    // rfind(prefix, 0) == 0 tests that a line starts with the prefix, and everything from the
    // first such line on is dropped: {"a", "Button2...", "x", "VID: 1", "Button2...", "y", "USB
    // device"} gives {"Button2...", "y"}.
    auto vid = std::find_if(run.begin(), run.end(), [](const std::string& l) {
        return l.rfind("USB device", 0) == 0 || l.rfind("VID:", 0) == 0;
    });
    run.erase(vid, run.end());
    return run;
}

// Positions the progress bar took, in order.
class ProgressWatch : public platform::headless::Observer {
  public:
    void posChanged(int id, int pos) override {
        // Only the progress bar's positions are kept; other controls are ignored.
        if (id == IDC_PROGRESS) positions.push_back(pos);
    }
    std::vector<int> positions;
};

void Fault(ProductFixture& f, const std::string& spec) {
    std::string error;
    // The spec must be one parseFault accepts, since its result is dereferenced at once and error
    // is not read.
    f.product->faults().add(*sim::parseFault(spec, error));
}

bool RunsDemoFirmware(const sim::EFlash& memory, sim::FlashMemory kind, int set) {
    // True only when the memory is valid and its identity record equals that of demo set `set` for
    // this kind of memory.
    return memory.valid() && memory.record() == sim::identityRecord(sim::demoFirmware(kind, set));
}

TEST(UpdateMask0210, OnePassThenBackInApplicationCode) {
    ProductFixture f("mask0210");
    ProgressWatch progress;
    f.windows.addObserver(&progress);
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick(3);  // probed on the second tick, enabled on the third
    ASSERT_TRUE(f.updateEnabled());
    // Drops the requests of discovery and probing, so the trace compared below holds only the
    // update's.
    f.takeTrace();
    f.windows.click(IDC_UPDATE_FW);

    // The EF32_0 stage without a jump and the whole EF64 stage run in this one press.
    EXPECT_EQ(RunLog(f.logLines()),
              Concat({{"Button2...", "Run Code at Mask...", "Mask 0210....", "ISP EF32_0"},
                      Ef32Log(false),
                      {"ISP EF64", "Run Code at Mask0210 or OTA ISP EF64"},
                      Ef64Steps("Jump to EFlash 64*8"),
                      Pass()}));
    // Seventeen requests: eight for EF32_0 and nine for EF64, with no jump request between them.
    EXPECT_EQ(f.takeTrace(), Concat({Ef32Requests(false), Ef64MaskOtaRequests()}));
    // Seven steps, then the bar goes back to 0 at the end.
    EXPECT_EQ(progress.positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
    EXPECT_EQ(d.g_MaskVariant0210, 0);
    EXPECT_EQ(f.banner(), "Update complete!");
    // The banner repainted with "Updating..." before the device was programmed.
    ASSERT_FALSE(f.window().redraws().empty());
    EXPECT_EQ(f.window().redraws().front(), IDB_UPDATING);

    // The result banner is held for five ticks and gives way to "Ready" on the sixth.
    for (int tick = 1; tick <= 5; ++tick) {
        f.windows.tick();
        EXPECT_EQ(f.banner(), "Update complete!") << tick;
    }
    f.windows.tick();
    EXPECT_EQ(f.banner(), "Ready");
    // After the jump the product runs its Application Code with set 1 in both memories.
    EXPECT_EQ(f.product->location(), sim::CodeLocation::ApplicationCode);
    EXPECT_TRUE(RunsDemoFirmware(f.product->ef64(), sim::FlashMemory::EF64, 1));
    EXPECT_TRUE(RunsDemoFirmware(f.product->ef32_0(), sim::FlashMemory::EF32_0, 1));
    EXPECT_EQ(d.g_EF64_Verdict, 3);  // the new firmware is current
}

TEST(UpdateRefused, Mask0110AndAnUnprobedMaskDevice) {
    // Both scenarios are refused the same way: mask0110 after probing, mask0210 before it, which
    // the log then reports as Mask 0110.
    for (const char* scenario : {"mask0110", "mask0210"}) {
        SCOPED_TRACE(scenario);
        ProductFixture f(scenario);
        f.startQuiet();
        if (std::string(scenario) == "mask0110") f.windows.tick(3);
        f.takeTrace();
        f.windows.post(IDC_UPDATE_FW);  // the unprobed device: before any tick
        EXPECT_EQ(RunLog(f.logLines()),
                  (Lines{"Button2...", "Run Code at Mask...", "Mask 0110...."}));
        EXPECT_EQ(f.windows.messageBoxes(), Lines{kNotSupported});
        // Nothing was sent, and the device was not left open.
        EXPECT_TRUE(f.takeTrace().empty());
        EXPECT_FALSE(f.devices.isOpen(f.dlg().m_szDevicePath));
        // The FAIL banner holds for twenty ticks and is replaced on the twenty-first.
        for (int tick = 1; tick <= 20; ++tick) {
            f.windows.tick();
            ASSERT_EQ(f.banner(), "FAIL") << tick;
        }
        f.windows.tick();
        EXPECT_NE(f.banner(), "FAIL");
    }
}

TEST(UpdateApplication, OldRunsBothStagesWithTheSetOfItsNameGroup) {
    ProductFixture f("application-old");
    ProgressWatch progress;
    f.windows.addObserver(&progress);
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick();
    f.takeTrace();
    f.windows.click(IDC_UPDATE_FW);
    // The first stage ends after "Test...........3" with the device going off to restart; no EF64
    // step runs in this press.
    EXPECT_EQ(RunLog(f.logLines()), Concat({{"Button2...", "Run Code at Application ", "EF64_Old",
                                             "Test...........2..", "ISP EF32_0"},
                                            Ef32Log(true),
                                            {"Test...........3"}}));
    // Group _001 selected set 2: its body went to the device.
    const auto& entries = f.product->trace().entries();
    // Nine requests: Ef32Requests with its jump.
    ASSERT_EQ(entries.size(), 9u);
    // Entry 1 is the 65536-byte write; it carries the set 2 image from offset 0x200 on, for as
    // many bytes as were sent.
    EXPECT_TRUE(std::equal(entries[1].dataOut.begin(), entries[1].dataOut.end(),
                           d.g_pEF32_0_Main_2 + 0x200));
    // Both information pages got the same 128 bytes.
    EXPECT_EQ(entries[4].dataOut, entries[6].dataOut);
    EXPECT_EQ(f.takeTrace(), Ef32Requests(true));
    // The second stage is marked to follow the reconnection, and the device counts as gone until
    // it is rediscovered.
    EXPECT_EQ(d.g_ResumeAfterReconnect, 1);
    EXPECT_EQ(d.m_bDeviceFound, 0);
    EXPECT_EQ(f.window().text(IDC_TRACE), "DUT FW Updating...\r\n");

    // Back in its OTA Code three ticks later; armed, then the click two ticks after.
    for (int tick = 0;
         tick < 10 && RunLog(f.logLines()).back() != "Updat FW.... Update complete !!"; ++tick)
        f.windows.tick();
    // The click that follows starts a second run, which RunLog now shows alone.
    EXPECT_EQ(RunLog(f.logLines()), Concat({{"Button2...", "Run Code at OTA ", "ISP EF64",
                                             "Run Code at Mask0210 or OTA ISP EF64"},
                                            Ef64Steps("Jump to EFlash 64*8"),
                                            Pass()}));
    // One 64-byte data-in request comes before the nine EF64 requests of this stage.
    EXPECT_EQ(f.takeTrace(),
              Concat({{Cdb("FF A0 04 00 00 00 00", kZero, "in", 64)}, Ef64MaskOtaRequests()}));
    // The second stage continued the bar from where the first stage left it.
    EXPECT_EQ(progress.positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
    // Six ticks let the banner hold pass and the product restart; both memories then hold set 2,
    // the set of group _001.
    f.windows.tick(6);
    EXPECT_EQ(f.product->location(), sim::CodeLocation::ApplicationCode);
    EXPECT_TRUE(RunsDemoFirmware(f.product->ef64(), sim::FlashMemory::EF64, 2));
    EXPECT_TRUE(RunsDemoFirmware(f.product->ef32_0(), sim::FlashMemory::EF32_0, 2));
    EXPECT_EQ(f.banner(), "Ready");
}

TEST(UpdateApplication, AntiqueAfterTheNamePassedExecutesAndRunsTheSecondStage) {
    ProductFixture f("application-old");
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick();
    // A re-assessment whose commands fail: the verdict becomes Antique, the name stays tested.
    Fault(f, "SELECT_AES_KEY:check-condition:3");
    // The scripted dialog answers the browse with this path; after the next tick the verdict is
    // Antique (1) while the name stays matched.
    f.windows.scriptFileDialog("/tmp/fw.binx");
    f.windows.click(IDC_BROWSE);
    f.windows.tick();
    ASSERT_EQ(d.g_EF64_Verdict, 1);
    ASSERT_EQ(d.m_bProjectMatched, 1);
    f.takeTrace();
    f.windows.click(IDC_UPDATE_FW);
    EXPECT_EQ(RunLog(f.logLines()), (Lines{"Button2...", "Run Code at Application ",
                                           "EF64_Antique  -  ISP_CMD_EXECUTE"}));
    // Only one eleven-byte request is sent, and nothing is programmed in this press.
    EXPECT_EQ(f.takeTrace(), Lines{"cdb: FF A0 02 00 00 00 00 00 00 00 00 dir=in len=0"});
    // Eight ticks bring the product back and its second stage to completion; six more let it
    // restart with set 2 in EF64.
    f.windows.tick(8);
    EXPECT_EQ(RunLog(f.logLines()).back(), "Updat FW.... Update complete !!");
    f.windows.tick(6);
    EXPECT_TRUE(RunsDemoFirmware(f.product->ef64(), sim::FlashMemory::EF64, 2));
}

TEST(UpdateRefused, AnAntiqueDeviceMetFirstAndANameWithoutThePattern) {
    // A device met first with Antique firmware and one whose name lacks the pattern are refused
    // alike, even with the update button enabled.
    for (const char* scenario : {"application-antique", "application-nomatch"}) {
        SCOPED_TRACE(scenario);
        ProductFixture f(scenario);
        f.startQuiet();
        f.windows.tick();
        ASSERT_TRUE(f.updateEnabled());
        f.takeTrace();
        f.windows.click(IDC_UPDATE_FW);
        // Both end at "Other Code" with nothing sent and the FAIL banner shown.
        EXPECT_EQ(RunLog(f.logLines()), (Lines{"Button2...", "Other Code"}));
        EXPECT_EQ(f.windows.messageBoxes(), Lines{kNotSupported});
        EXPECT_TRUE(f.takeTrace().empty());
        EXPECT_EQ(f.banner(), "FAIL");
    }
}

// A first stage that fails leaves the device running its Application Code: pressed again
// before discovery has looked at it, it gets the first stage again, never the EF64 erase.
TEST(UpdateApplication, APressAfterAFailedFirstStageRunsTheFirstStageAgain) {
    ProductFixture f("application-old");
    // Three check conditions use up every attempt of the main memory write, so the first stage
    // fails.
    Fault(f, "PROGRAM_EF32_0_MAIN:check-condition:3");
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick();
    f.windows.click(IDC_UPDATE_FW);
    ASSERT_EQ(f.windows.messageBoxes(), Lines{kReconnect});
    // A failed update ends its log with an empty line.
    ASSERT_EQ(f.logLines().back(), "");
    f.windows.tick(6);  // the FAIL hold, and the tick after it
    ASSERT_EQ(f.banner(), "Standby");
    ASSERT_EQ(d.m_bDeviceFound, 0);  // the next rediscovery is still some ticks away
    ASSERT_TRUE(f.updateEnabled());
    ASSERT_EQ(f.product->location(), sim::CodeLocation::ApplicationCode);
    f.takeTrace();

    f.windows.click(IDC_UPDATE_FW);
    Lines trace = f.takeTrace();
    // The first two requests of both EF64 procedures; neither may appear in this press.
    for (const char* erase : {"cdb: FF 52", "cdb: FF 53"})
        EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), [&](const std::string& l) {
            return l.starts_with(erase);
        })) << erase;
    // The exact first-stage requests again, jump included.
    EXPECT_EQ(trace, Ef32Requests(true));
    EXPECT_EQ(RunLog(f.logLines()), Concat({{"Button2...", "Run Code at Application ", "EF64_Old",
                                             "Test...........2..", "ISP EF32_0"},
                                            Ef32Log(true),
                                            {"Test...........3"}}));

    // The device went to its OTA Code this time; the second stage follows as usual.
    for (int tick = 0;
         tick < 10 && RunLog(f.logLines()).back() != "Updat FW.... Update complete !!"; ++tick)
        f.windows.tick();
    EXPECT_EQ(RunLog(f.logLines()).back(), "Updat FW.... Update complete !!");
    f.windows.tick(6);
    EXPECT_TRUE(RunsDemoFirmware(f.product->ef64(), sim::FlashMemory::EF64, 2));
    EXPECT_TRUE(RunsDemoFirmware(f.product->ef32_0(), sim::FlashMemory::EF32_0, 2));
}

TEST(UpdateApplication, CurrentAndNewAreAlreadyUpdatedTwiceWithNothingSent) {
    struct Case {
        const char* scenario;
        const char* line;
    };
    for (const Case c :
         {Case{"application-current", "EF64_current"}, Case{"application-new", "EF64_New"}}) {
        SCOPED_TRACE(c.scenario);
        ProductFixture f(c.scenario);
        CQuillPCISPDlg& d = f.startQuiet();
        f.windows.tick();
        f.takeTrace();
        std::string banner = f.banner();
        for (int press = 0; press < 2; ++press) {
            f.windows.click(IDC_UPDATE_FW);
            // The whole log, not only RunLog, holds just these three lines after each press, so
            // each press starts the log anew.
            EXPECT_EQ(f.logLines(), (Lines{"Button2...", "Run Code at Application ", c.line}));
        }
        // One box per press, both with the same text.
        EXPECT_EQ(f.windows.messageBoxes(),
                  (Lines{"Your device is already updated.", "Your device is already updated."}));
        EXPECT_TRUE(f.takeTrace().empty());
        EXPECT_EQ(f.banner(), banner);
        // No watchdog was started and the device is closed again.
        EXPECT_EQ(d.g_UpdateWatchdogTicks, 0);
        EXPECT_FALSE(f.devices.isOpen(d.m_szDevicePath));
    }
}

TEST(UpdateApplication, OldWithoutAnEF32VerdictProgramsNothingAndTimesOut) {
    ProductFixture f("application-old");
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick();
    // Clears the EF32_0 verdict the tick just gave, so the first stage has nothing to program.
    d.g_EF32_0_Verdict = 0;
    f.takeTrace();
    f.windows.click(IDC_UPDATE_FW);
    // No "ISP EF32_0" line and no request: the stage goes straight from Test 2 to Test 3.
    EXPECT_EQ(f.logLines(), (Lines{"Button2...", "Run Code at Application ", "EF64_Old",
                                   "Test...........2..", "Test...........3"}));
    EXPECT_TRUE(f.takeTrace().empty());
    EXPECT_EQ(d.g_ResumeAfterReconnect, 1);
    // Within thirty-eight ticks the product is seen back in its Application Code, which clears the
    // resume mark, yet no failure is shown.
    f.windows.tick(38);
    EXPECT_TRUE(f.windows.messageBoxes().empty());
    // Seeing the device in its Application Code again took the resume mark away.
    EXPECT_EQ(d.g_ResumeAfterReconnect, 0);
    EXPECT_EQ(f.banner(), "Updating...");
    // The thirty-ninth tick after the click brings the failure box and log line; the product never
    // left its Application Code.
    f.windows.tick();
    EXPECT_EQ(f.windows.messageBoxes(), Lines{kReconnect});
    EXPECT_EQ(f.logLines().back(), "Updat FW.... FAIL !!");
    EXPECT_EQ(f.product->location(), sim::CodeLocation::ApplicationCode);
}

TEST(UpdateOta, ProgramsEF64WithTheSelectedSet) {
    ProductFixture f("ota");
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick();
    // The OTA check on the first tick selected set 3.
    ASSERT_EQ(d.g_pEF64_Selected, d.g_pEF64_Main_3);
    f.takeTrace();
    f.windows.click(IDC_UPDATE_FW);
    EXPECT_EQ(RunLog(f.logLines()).back(), "Updat FW.... Update complete !!");
    const auto& entries = f.product->trace().entries();
    ASSERT_EQ(entries.size(), 9u);
    // Entry 3 is the 65536-byte write of Ef64MaskOtaRequests; it carries set 3 from offset 0x200
    // on.
    EXPECT_TRUE(
        std::equal(entries[3].dataOut.begin(), entries[3].dataOut.end(), d.g_pEF64_Main_3 + 0x200));
    EXPECT_EQ(f.takeTrace(), Ef64MaskOtaRequests());
    f.windows.tick(4);
    EXPECT_TRUE(RunsDemoFirmware(f.product->ef64(), sim::FlashMemory::EF64, 3));
}

TEST(UpdateProtect, WithAnEarlierSelectionPassesWithTheSequenceTails) {
    ProductFixture f("ota");
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick();  // the OTA check selects set 3
    // The product restarts in its protected loader.
    sim::installFirmware(f.product->ef32_0(), sim::plainProtectedLoaderBody(),
                         sim::plainInfoPage(sim::FlashMemory::EF32_0));
    // Unplugging and plugging in again lets the next tick rediscover the product with the
    // protected loader's PID.
    f.product->unplug();
    f.product->plugIn();
    f.windows.tick();
    ASSERT_EQ(d.m_wDevicePID, PID_PROTECT_CODE);
    f.takeTrace();
    d.OnClear();
    f.windows.click(IDC_UPDATE_FW);
    EXPECT_EQ(RunLog(f.logLines()), Concat({{"Button2...", "Run Code at Protect ISP EF64"},
                                            Ef64Steps("Jump to EFlash"),
                                            Pass()}));
    // The protected loader's variant of the EF64 requests, with the sequence tails.
    EXPECT_EQ(f.takeTrace(), Ef64ProtectRequests());
    f.windows.tick(4);
    EXPECT_EQ(f.product->location(), sim::CodeLocation::ApplicationCode);
    // Set 3, chosen before the replug, is what EF64 received.
    EXPECT_TRUE(RunsDemoFirmware(f.product->ef64(), sim::FlashMemory::EF64, 3));
}

// The recovery the README gives: a product of the same name group met first in the run
// selects the set, and the product in its protected loader is written with it.
TEST(UpdateProtect, AfterAnotherProductOfItsNameGroupPassesAndRunsItsApplicationCode) {
    ProductFixture f("ota");  // group _002
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick();
    f.product->unplug();
    std::string error;
    sim::ProductOptions options;
    // A second disk path, so the protected product is a device separate from the unplugged one.
    options.diskPath = "sim:/dev/sg241";
    auto stuck = sim::makeScenario("protect", f.devices, f.windows, error, options);
    // Both the optional and the pointer inside it must be set.
    ASSERT_TRUE(stuck && *stuck) << error;
    f.windows.tick();
    ASSERT_EQ(d.m_wDevicePID, PID_PROTECT_CODE);
    d.OnClear();
    f.windows.click(IDC_UPDATE_FW);
    EXPECT_EQ(RunLog(f.logLines()), Concat({{"Button2...", "Run Code at Protect ISP EF64"},
                                            Ef64Steps("Jump to EFlash"),
                                            Pass()}));
    f.windows.tick(4);
    // The product that was stuck in its loader now runs Application Code with set 3 of group _002.
    EXPECT_EQ((*stuck)->location(), sim::CodeLocation::ApplicationCode);
    EXPECT_TRUE(RunsDemoFirmware((*stuck)->ef64(), sim::FlashMemory::EF64, 3));
}

TEST(UpdateProtect, MetFirstFailsBeforeOpeningAndErasesNothing) {
    ProductFixture f("protect");
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick();
    // Open count before the press, to show the press opens nothing.
    std::size_t opens = f.devices.openCount(d.m_szDevicePath);
    f.windows.click(IDC_UPDATE_FW);
    // Every image is loaded: what is missing is the name group.
    EXPECT_EQ(f.logLines(),
              (Lines{"Button2...",
                     "Name group not known, nothing sent: the protected loader would be written "
                     "with the EF64 image of the device's name group (one of EF64_Main_1 to "
                     "EF64_Main_5), which only a device seen earlier in this run in Application "
                     "or OTA Code selects.",
                     "Updat FW.... FAIL !!", ""}));
    // Unchanged: the failure came before any open.
    EXPECT_EQ(f.devices.openCount(d.m_szDevicePath), opens);
    EXPECT_TRUE(f.takeTrace().empty());
    EXPECT_EQ(f.windows.messageBoxes(), Lines{kReconnect});
    EXPECT_EQ(f.banner(), "FAIL");
    EXPECT_EQ(d.m_bDeviceFound, 0);
}

// Discovery forgets the name group of the device before: a second product of another group,
// met later in the same run, is tested and updated with the set of its own group.
TEST(UpdateOta, ASecondProductOfAnotherNameGroupGetsTheSetOfItsOwnGroup) {
    ProductFixture f("application-old");  // group _001
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick();
    // Group _001 selects set 2.
    ASSERT_EQ(d.g_pEF64_Selected, d.g_pEF64_Main_2);
    f.product->unplug();
    std::string error;
    sim::ProductOptions options;
    options.diskPath = "sim:/dev/sg241";
    auto second = sim::makeScenario("ota", f.devices, f.windows, error, options);  // group _002
    ASSERT_TRUE(second && *second) << error;
    d.OnClear();
    // This tick discovers the second product; its name is compared again and its own group found
    // instead of the earlier one being reused.
    f.windows.tick();
    Lines log = f.logLines();
    EXPECT_NE(std::find(log.begin(), log.end(), "Compared_DUT_FW_Name__Project_1 PASS"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "DUT_FW_Group_2 (_002_)"), log.end());
    EXPECT_EQ(d.m_nFwGroup, 2);
    // Group _002 selects set 3.
    EXPECT_EQ(d.g_pEF64_Selected, d.g_pEF64_Main_3);

    f.windows.click(IDC_UPDATE_FW);
    EXPECT_EQ(RunLog(f.logLines()).back(), "Updat FW.... Update complete !!");
    f.windows.tick(4);
    EXPECT_TRUE(RunsDemoFirmware((*second)->ef64(), sim::FlashMemory::EF64, 3));
}

TEST(UpdateFail, DeviceGoneWhenTheButtonIsPressed) {
    ProductFixture f("application-old");
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick();
    // A non-zero position, so the reset to 0 can be seen.
    d.m_Progress.SetPos(2);
    f.product->unplug();  // its removal is still queued when the click arrives
    f.windows.click(IDC_UPDATE_FW);
    EXPECT_EQ(RunLog(f.logLines()),
              (Lines{"Button2...", "Open USB device failed.", "Updat FW.... FAIL !!", ""}));
    EXPECT_EQ(f.windows.messageBoxes(), Lines{kReconnect});
    // The bar is reset and the FAIL banner is held for five ticks.
    EXPECT_EQ(f.progress(), 0);
    EXPECT_EQ(d.g_BannerHoldTicks, 5);
}

TEST(UpdateFail, AChecksumFailureEndsTheUpdateAndTheDeviceIsClosedBeforeTheBox) {
    ProductFixture f("mask0210");
    // With no count every attempt of the EF64 main checksum fails.
    Fault(f, "CHECKSUM_EF64_MAIN:check-condition");
    CQuillPCISPDlg& d = f.startQuiet();
    f.windows.tick(3);
    bool openAtBox = true;
    // Records whether the device was still open at the moment the box appeared.
    struct Witness : platform::headless::Observer {
        std::function<void()> onBox;
        void messageBox(const std::string&) override { onBox(); }
    } witness;
    witness.onBox = [&] { openAtBox = f.devices.isOpen(d.m_szDevicePath); };
    f.windows.addObserver(&witness);
    f.windows.click(IDC_UPDATE_FW);
    Lines log = RunLog(f.logLines());
    // The last eight lines: the checksum step, three failed attempts, two "FAIL." lines and the
    // closing lines of a failed update.
    EXPECT_EQ(Lines(log.end() - 8, log.end()),
              (Lines{"EF64K*8 Main Memory Checksum", "SendSCSICommand FAIL : >0x2<",
                     "SendSCSICommand FAIL : >0x2<", "SendSCSICommand FAIL : >0x2<", "FAIL.",
                     "FAIL.", "Updat FW.... FAIL !!", ""}));
    EXPECT_FALSE(openAtBox);
    EXPECT_EQ(f.banner(), "FAIL");
    EXPECT_EQ(f.progress(), 0);
    EXPECT_EQ(d.g_MaskVariant0210, 0);
}

}  // namespace

namespace {

// The first stage's watchdog gives up after 40 ticks. A product that comes back in its OTA
// Code just before, and is judged and armed for its second stage, is not failed by it: every
// restart time around that edge ends complete, and only a product later than the watchdog
// sees its FAIL box first.
TEST(UpdateApplication, AProductBackJustBeforeTheWatchdogRunsOutGetsItsSecondStage) {
    // Restart delays of 36 to 41 ticks, set as ticks times 1000 ms, straddle the 40-tick watchdog.
    for (int restartTicks = 36; restartTicks <= 41; ++restartTicks) {
        SCOPED_TRACE(restartTicks);
        sim::ProductOptions options;
        options.restartDelayMs = static_cast<std::uint64_t>(restartTicks) * 1000;
        ProductFixture f("application-old", options);
        f.startQuiet();
        f.windows.tick();
        f.windows.click(IDC_UPDATE_FW);
        // At most 150 ticks, stopping as soon as the banner shows completion.
        for (int tick = 0; tick < 150 && f.banner() != "Update complete!"; ++tick) f.windows.tick();
        EXPECT_EQ(f.banner(), "Update complete!");
        // Only delays under 40 must show no box at all; at 40 and 41 the watchdog's box may come
        // first. front() is evaluated only when the expectation fails, that is when a box exists.
        if (restartTicks < 40) {
            EXPECT_TRUE(f.windows.messageBoxes().empty()) << f.windows.messageBoxes().front();
        }
        EXPECT_TRUE(RunsDemoFirmware(f.product->ef64(), sim::FlashMemory::EF64, 2));
    }
}

// A check that cannot open the device (another program holds it) judges nothing: no verdict,
// Update F/W stays disabled, nothing is sent; once the device is free the check runs again.
TEST(UpdateApplication, ACheckThatCouldNotOpenTheDeviceJudgesNothing) {
    ProductFixture f("application-old");
    CQuillPCISPDlg& d = f.startQuiet();
    {
        platform::DeviceHandle other = f.openProduct();  // as another program would
        ASSERT_TRUE(other.valid());
        f.takeTrace();
        f.windows.tick(3);
        // While the other handle is held, three ticks send nothing and leave the verdict unjudged.
        EXPECT_TRUE(f.takeTrace().empty());
        EXPECT_EQ(d.g_EF64_Verdict, EF64_NOT_JUDGED);
        EXPECT_FALSE(f.updateEnabled());
        // The log shows the failed open and no Antique verdict, so a device that could not be
        // opened is not judged as old firmware.
        Lines log = f.newLogLines();
        EXPECT_NE(std::find(log.begin(), log.end(), "Open USB device failed."), log.end());
        EXPECT_EQ(std::find(log.begin(), log.end(), "Device EF64 FW Version is  'Antique'"),
                  log.end());
    }
    // Leaving the block destroyed the other handle; the next tick's check opens the device and
    // judges it Old.
    f.windows.tick();
    EXPECT_EQ(d.g_EF64_Verdict, EF64_OLD);
    EXPECT_TRUE(f.updateEnabled());
}

}  // namespace
