// SPDX-License-Identifier: Apache-2.0
// Whole checks and updates against a product whose replies come from the fuzzer: the dialog
// on the virtual-time host finds the simulated product, judges its firmware and is pressed
// to update it, while every reply may be lost, rejected, cut short, padded, rewritten or cut
// off by the product losing power or restarting. The run never crashes, never reads outside
// its buffers, and never says "Update complete" unless every checksum of the update passed;
// when no failed checksum was turned into a pass, what it programmed is intact.
#include <cstdint>
#include <memory>
#include <string>

#include "app/quill_pcisp_dlg.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzzed_replies.h"
#include "platform/headless/headless_window_system.h"
#include "res/embedded_resources.h"
#include "res/resource.h"
#include "sim/scenario.h"

namespace {

bool IsChecksum(std::uint8_t opcode) {
    return opcode == 0x58 || opcode == 0x59 || opcode == 0x24 || opcode == 0x25;
}
bool ProgramsEF64(std::uint8_t opcode) {
    return opcode == 0x50 || opcode == 0x5A || opcode == 0x5B;
}
bool ProgramsEF32(std::uint8_t opcode) {
    return opcode == 0x29 || opcode == 0x2A;
}

// Watches the banner. At "Update complete!" it judges the requests since the last outcome.
class Referee final : public platform::headless::Observer {
  public:
    Referee(fuzzing::FuzzedReplies& replies, const sim::Product& product)
        : replies_(replies), product_(product) {}

    void bitmapChanged(int id, int bitmapId) override {
        if (id != IDC_BANNER) return;
        if (bitmapId == IDB_UPDATE_COMPLETE) judgeCompletion();
        if (bitmapId == IDB_UPDATE_COMPLETE || bitmapId == IDB_FAIL) replies_.forget();
    }

  private:
    void judgeCompletion() {
        const auto& seen = replies_.seen();
        bool faked = false, ef64Programmed = false, ef32Programmed = false;
        bool ef64MainChecked = false, ef64InfoChecked = false;
        for (std::size_t i = 0; i < seen.size();) {
            const auto& cdb = seen[i].cdb;
            std::uint8_t opcode = cdb.size() > 1 ? cdb[1] : 0;
            ef64Programmed |= ProgramsEF64(opcode);
            ef32Programmed |= ProgramsEF32(opcode);
            // The attempts at one request: the same CDB in a row.
            std::size_t end = i + 1;
            while (end < seen.size() && seen[end].cdb == cdb) ++end;
            if (IsChecksum(opcode)) {
                bool passed = false;
                for (std::size_t k = i; k < end; ++k) {
                    passed |= seen[k].completed && seen[k].status == 0;
                    faked |= seen[k].madeGood;
                }
                if (!passed) __builtin_trap();  // a checksum that failed, then success
                ef64MainChecked |= opcode == 0x58;
                ef64InfoChecked |= opcode == 0x59;
            }
            i = end;
        }
        if (!ef64MainChecked || !ef64InfoChecked) __builtin_trap();  // success unchecked
        if (faked) return;
        if (ef64Programmed && !product_.ef64().valid()) __builtin_trap();
        if (ef32Programmed && !product_.ef32_0().valid()) __builtin_trap();
    }

    fuzzing::FuzzedReplies& replies_;
    const sim::Product& product_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::FuzzInput input(data, size);
    // The first two bytes: the scenario (never "none") and what the user does in each of up to
    // three rounds, two bits a round.
    auto names = sim::scenarioNames();
    std::string scenario(names[1 + input.byte() % (names.size() - 1)]);
    std::uint8_t rounds = input.byte();

    static const res::EmbeddedResources resources;
    platform::headless::HeadlessWindowSystem windows;
    sim::SimulatedDeviceSystem bus;
    std::string error;
    auto product = *sim::makeScenario(scenario, bus, windows, error);
    fuzzing::FuzzedReplies replies(bus, product, windows, input);
    windows.watchDevices(replies);
    windows.processPending();
    platform::Platform platform{windows, replies, resources};
    CQuillPCISPDlg dlg(platform);
    Referee referee(replies, *product);
    windows.addObserver(&referee);
    windows.open(dlg);

    for (int round = 0; round < 3; ++round) {
        switch ((rounds >> (2 * round)) & 3) {
            case 0:  // waits for the button, presses it, lets a second stage run
                for (int tick = 0; tick < 20 && !windows.mainWindow()->isEnabled(IDC_UPDATE_FW);
                     ++tick)
                    windows.tick();
                windows.click(IDC_UPDATE_FW);
                windows.tick(45);
                break;
            case 1:  // the command at once, whatever the button shows
                windows.post(IDC_UPDATE_FW);
                windows.tick(3);
                break;
            case 2:  // another firmware file chosen: the checks run again
                windows.scriptFileDialog("/tmp/fw.binx");
                windows.click(IDC_BROWSE);
                windows.tick(2);
                break;
            case 3:  // the product is pulled and plugged in again
                product->unplug();
                windows.tick(2);
                product->plugIn();
                windows.tick(2);
                break;
        }
    }
    return 0;
}
