// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "sim/request_trace.h"
#include "sim/scenario.h"
#include "support/product_bench.h"
#include "tools/demo_set.h"
#include "tools/image_builder.h"

namespace {

using testing_support::ProductBench;

// The contents a flash memory can be given before the product is plugged in.
enum class Held { Erased, Firmware, ProtectedLoader, AntiqueFirmware };

// Installs the chosen body with the plain information page for that memory kind. Erased writes
// nothing, leaving the memory as the bench created it; AntiqueFirmware is the first demo firmware
// with its command level lowered to Antique.
void hold(sim::EFlash& memory, sim::FlashMemory kind, Held what) {
    auto page = sim::plainInfoPage(kind);
    switch (what) {
        case Held::Erased:
            return;
        case Held::Firmware:
            return sim::installFirmware(memory, sim::plainMainBody(sim::demoFirmware(kind, 1)),
                                        page);
        case Held::ProtectedLoader:
            return sim::installFirmware(memory, sim::plainProtectedLoaderBody(), page);
        case Held::AntiqueFirmware: {
            auto firmware = sim::demoFirmware(kind, 1);
            firmware.level = sim::CommandLevel::Antique;
            return sim::installFirmware(memory, sim::plainMainBody(firmware), page);
        }
    }
}

// Each case fills EF64 and EF32_0, checks where the product starts on plug-in, sends one jump or
// execute, and checks where it lands after the restart delay. With both memories erased the
// product stays in mask code; firmware in EF32_0 alone gives OTA code, and a protected loader
// there gives protect code. With firmware in both, an EF32 jump or execute lands in OTA code even
// when EF64 holds antique firmware; with EF32_0 erased or holding the protected loader, the
// product stays in application code.
TEST(ProductRestart, JumpsLandWhereTheMemoriesSay) {
    using L = sim::CodeLocation;
    struct Case {
        Held ef64, ef32;
        L start;
        const IspCommand* jump;
        L after;
    };
    const Case cases[] = {
        {Held::Erased, Held::Erased, L::MaskCode, &ISP_CMD_JUMP_EF64, L::MaskCode},
        {Held::Erased, Held::Erased, L::MaskCode, &ISP_CMD_JUMP_EF32, L::MaskCode},
        {Held::Erased, Held::Firmware, L::OtaCode, &ISP_CMD_JUMP_EF64, L::OtaCode},
        {Held::Erased, Held::ProtectedLoader, L::ProtectCode, &ISP_CMD_JUMP_EF64, L::ProtectCode},
        {Held::Firmware, Held::Firmware, L::ApplicationCode, &ISP_CMD_JUMP_EF32, L::OtaCode},
        {Held::Firmware, Held::Firmware, L::ApplicationCode, &ISP_CMD_EXECUTE, L::OtaCode},
        {Held::AntiqueFirmware, Held::Firmware, L::ApplicationCode, &ISP_CMD_EXECUTE, L::OtaCode},
        {Held::Firmware, Held::Erased, L::ApplicationCode, &ISP_CMD_EXECUTE, L::ApplicationCode},
        {Held::Firmware, Held::ProtectedLoader, L::ApplicationCode, &ISP_CMD_JUMP_EF32,
         L::ApplicationCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.jump->name << " from " << sim::codeLocationName(c.start));
        // A fresh bench for each case, so no memory contents or pending restart carry over from
        // the case before.
        ProductBench bench;
        hold(bench.product->ef64(), sim::FlashMemory::EF64, c.ef64);
        hold(bench.product->ef32_0(), sim::FlashMemory::EF32_0, c.ef32);
        bench.product->plugIn();
        ASSERT_EQ(bench.product->location(), c.start);
        ASSERT_TRUE(bench.good(*c.jump));
        // An accepted jump takes the product off the bus at once; it comes back only once the
        // clock has advanced by the configured restart delay.
        EXPECT_FALSE(bench.product->onBus());
        bench.clock.advance(bench.product->options().restartDelayMs);
        EXPECT_TRUE(bench.product->onBus());
        EXPECT_EQ(bench.product->location(), c.after);
    }
}

TEST(ProductRestart, EF64JumpFromTheBootRomStartsTheNewApplication) {
    // The product starts in OTA code, and the EF64 firmware is installed only afterwards, so the
    // jump must pick up the newly written application. At 499 ms no parent identifier is present;
    // at exactly 500 one is.
    ProductBench bench({.restartDelayMs = 500});
    hold(bench.product->ef32_0(), sim::FlashMemory::EF32_0, Held::Firmware);
    bench.product->plugIn();
    ASSERT_EQ(bench.product->location(), sim::CodeLocation::OtaCode);
    hold(bench.product->ef64(), sim::FlashMemory::EF64, Held::Firmware);
    ASSERT_TRUE(bench.good(ISP_CMD_JUMP_EF64));
    bench.clock.advance(499);
    EXPECT_FALSE(bench.parentId());
    bench.clock.advance(1);
    EXPECT_EQ(bench.parentId(), "USB\\VID_6E39&PID_7C15\\QP2612000001");
}

// Unplugging while a restart is pending cancels the comeback: even 10 s later the product stays
// off the bus. A new plug-in then brings it up again under a parent identifier of its own.
TEST(ProductRestart, UnplugCancelsAPendingComeback) {
    ProductBench bench;
    bench.product->plugIn();
    ASSERT_TRUE(bench.good(ISP_CMD_JUMP_EF64));
    bench.product->unplug();
    bench.clock.advance(10000);
    EXPECT_FALSE(bench.product->onBus());
    bench.product->plugIn();
    EXPECT_EQ(bench.parentId(), "USB\\VID_4D7B&PID_1B40\\QP2612000001");
}

// A product whose cable moves while it restarts comes back on the other port, once; the host
// that takes it over there runs its later restarts.
TEST(ProductRestart, ComesBackOnItsReturnPortAndRestartsOnTheHostThatTookItOver) {
    ProductBench bench({.restartDelayMs = 100, .port = "1-1", .returnPort = "1-3"});
    hold(bench.product->ef64(), sim::FlashMemory::EF64, Held::Firmware);
    hold(bench.product->ef32_0(), sim::FlashMemory::EF32_0, Held::Firmware);
    // Returns the port of the first present disk interface, or nothing when enumeration gives no
    // set or the set has no entry 0.
    auto portShown = [&bench]() -> std::optional<std::string> {
        auto set = bench.bus.presentDiskInterfaces();
        return set && set->exists(0) ? set->port(0) : std::nullopt;
    };
    bench.product->plugIn();
    ASSERT_EQ(portShown(), "1-1");
    ASSERT_TRUE(bench.good(ISP_CMD_JUMP_EF32));
    // After the delay the product is on port 1-3 instead of 1-1, runs OTA code, and the disk path
    // now leads to it.
    bench.clock.advance(100);
    EXPECT_EQ(portShown(), "1-3");
    EXPECT_EQ(bench.product->port(), "1-3");
    EXPECT_EQ(bench.product->location(), sim::CodeLocation::OtaCode);
    EXPECT_EQ(bench.bus.targetOf(bench.product->options().diskPath), bench.product);

    testing_support::ManualScheduler newHost;
    // From here restarts are scheduled on newHost: advancing the first clock by 1000 ms does not
    // bring the product back, while newHost's 100 ms does. The port stays 1-3, and with firmware
    // in EF64 it lands in application code.
    bench.product->setScheduler(newHost);
    ASSERT_TRUE(bench.good(ISP_CMD_JUMP_EF64));
    bench.clock.advance(1000);
    EXPECT_FALSE(bench.product->onBus()) << "the first host no longer runs its restarts";
    newHost.advance(100);
    EXPECT_EQ(portShown(), "1-3") << "it moves once";
    EXPECT_EQ(bench.product->location(), sim::CodeLocation::ApplicationCode);
}

// One row of the command table: the setup name understood by prepare(), the command, its one-byte
// argument, and whether the product answers it with good status.
struct Acceptance {
    const char* setup;
    const IspCommand* command;
    std::uint8_t argument;
    bool accepted;
};

// Maps a setup name to memory contents, then plugs the product in. Names not listed here, such as
// the mask names, fill nothing, so the product starts in mask code of the bench's mask variant.
// "antique" puts antique firmware in EF64 and firmware in EF32_0.
void prepare(ProductBench& bench, std::string_view setup) {
    if (setup == "antique") {
        hold(bench.product->ef64(), sim::FlashMemory::EF64, Held::AntiqueFirmware);
        hold(bench.product->ef32_0(), sim::FlashMemory::EF32_0, Held::Firmware);
    } else if (setup == "application") {
        hold(bench.product->ef64(), sim::FlashMemory::EF64, Held::Firmware);
    } else if (setup == "ota") {
        hold(bench.product->ef32_0(), sim::FlashMemory::EF32_0, Held::Firmware);
    } else if (setup == "protect") {
        hold(bench.product->ef32_0(), sim::FlashMemory::EF32_0, Held::ProtectedLoader);
    }
    bench.product->plugIn();
}

// Each row runs on a fresh bench and checks that a command is accepted or refused according to
// where the product is running. A refusal still completes but with status 2 (SCSI CHECK CONDITION)
// and fixed-format sense data, first byte 0x70. The key selection shows that the argument matters:
// 0x00 is accepted by mask 0210 but not by mask 0110, 0x23 by mask 0110, while 0x24 is refused by
// mask 0210.
TEST(ProductCommands, EachLocationAnswersItsOwnCommands) {
    const Acceptance cases[] = {
        {"mask0210", &ISP_CMD_MASK_QUERY, 0, true},
        {"mask0210", &ISP_CMD_SELECT_AES_KEY, 0x00, true},
        {"mask0110", &ISP_CMD_SELECT_AES_KEY, 0x00, false},
        {"mask0110", &ISP_CMD_SELECT_AES_KEY, 0x23, true},
        {"mask0210", &ISP_CMD_SELECT_AES_KEY, 0x24, false},
        {"mask0210", &ISP_CMD_READ_FW_INFO, 0, false},
        {"mask0210", &ISP_CMD_EXECUTE, 0, false},
        {"mask0210", &ISP_CMD_ERASE_EF64_MAIN, 0, true},
        {"protect", &ISP_CMD_SELECT_AES_KEY, 0x1C, true},
        {"protect", &ISP_CMD_ERASE_EF64_INFO, 0, true},
        {"protect", &ISP_CMD_MASK_QUERY, 0, false},
        {"protect", &ISP_CMD_CHECKSUM_EF32_0_MAIN, 0, false},
        {"application", &ISP_CMD_READ_FW_INFO, 0, true},
        {"application", &ISP_CMD_READ_EF32_0_INFO, 0, true},
        {"application", &ISP_CMD_ERASE_EF64_MAIN, 0, false},
        {"application", &ISP_CMD_MASK_QUERY, 0, false},
        {"antique", &ISP_CMD_SELECT_AES_KEY, 0x23, false},
        {"antique", &ISP_CMD_READ_FW_INFO, 0, false},
        {"antique", &ISP_CMD_READ_EF32_0_INFO, 0, false},
        {"antique", &ISP_CMD_READ_IMAGE_INFO, 0, false},
        {"ota", &ISP_CMD_READ_FW_INFO, 0, true},
        {"ota", &ISP_CMD_READ_EF32_0_INFO, 0, false},
        {"ota", &ISP_CMD_ERASE_EF64_MAIN, 0, true},
        {"ota", &ISP_CMD_CHECKSUM_EF32_0_MAIN, 0, false},
    };
    for (const Acceptance& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.setup << " " << c.command->name);
        // The V0110 mask variant is chosen only for "mask0110"; every other setup gets V0210.
        ProductBench bench({.maskVariant = std::string_view(c.setup) == "mask0110"
                                               ? sim::MaskVariant::V0110
                                               : sim::MaskVariant::V0210});
        prepare(bench, c.setup);
        auto result = bench.send(*c.command, c.argument);
        ASSERT_TRUE(result.completed);
        EXPECT_EQ(result.request.scsiStatus, c.accepted ? 0 : 2);
        if (!c.accepted) {
            EXPECT_EQ(result.request.sense[0], 0x70);
        }
    }
}

TEST(ProductCommands, UnknownOrMisplacedCommandGivesInvalidOpcodeSense) {
    ProductBench bench;
    prepare(bench, "protect");
    // 0x5B programs the information page only in the boot ROM and OTA dialect.
    std::vector<std::uint8_t> page(kInfoPageLength);
    auto result = bench.send(ISP_CMD_PROGRAM_EF64_INFO_MASK_OTA, 0, page);
    ASSERT_TRUE(result.completed);
    // The fixed-format sense carries key 0x05 (ILLEGAL REQUEST) in byte 2 and ASC/ASCQ 0x20/0x00
    // (invalid command operation code) in bytes 12 and 13.
    EXPECT_EQ(result.request.scsiStatus, 2);
    EXPECT_EQ(result.request.sense[0], 0x70);
    EXPECT_EQ(result.request.sense[2], 0x05);
    EXPECT_EQ(result.request.sense[12], 0x20);
    EXPECT_EQ(result.request.sense[13], 0x00);
}

// Each row arms one fault of a kind on the first READ_FW_INFO sent in OTA code. Transport and
// timeout give no completed reply; check condition completes with status 2 and no data. Unplug
// gives no reply and leaves the product off the bus. Short completes with the first 32 record
// bytes intact; corrupt moves 64 bytes that differ from the record.
TEST(ProductFaults, EachKindBehavesAsNamed) {
    struct Case {
        sim::FaultKind kind;
        bool completed;
        std::uint8_t status;
        std::uint32_t moved;
        bool replyIntact;
        bool stillOnBus;
    };
    const Case cases[] = {
        {sim::FaultKind::Transport, false, 0, 0, false, true},
        {sim::FaultKind::Timeout, false, 0, 0, false, true},
        {sim::FaultKind::CheckCondition, true, 2, 0, false, true},
        {sim::FaultKind::Unplug, false, 0, 0, false, false},
        {sim::FaultKind::Short, true, 0, 32, true, true},
        {sim::FaultKind::Corrupt, true, 0, 64, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(sim::faultKindName(c.kind));
        ProductBench bench;
        prepare(bench, "ota");
        bench.product->faults().add({"READ_FW_INFO", c.kind, 1});
        auto faulty = bench.send(ISP_CMD_READ_FW_INFO);
        EXPECT_EQ(faulty.completed, c.completed);
        if (c.completed) {
            EXPECT_EQ(faulty.request.scsiStatus, c.status);
            EXPECT_EQ(faulty.request.bytesTransferred, c.moved);
        }
        // In OTA code READ_FW_INFO answers with the EF32_0 record, so its prefix is the expected
        // reply.
        auto record = bench.product->ef32_0().record();
        std::vector<std::uint8_t> expected(record.begin(), record.begin() + c.moved);
        // Intactness is compared only when bytes moved; rows that move nothing have no reply to
        // compare.
        if (c.moved != 0) {
            EXPECT_EQ(faulty.dataIn == expected, c.replyIntact);
        }
        bench.clock.advance(10000);
        EXPECT_EQ(bench.product->onBus(), c.stillOnBus);
        // An unplugged product is plugged back in, so the follow-up request can show the fault is
        // used up.
        if (!c.stillOnBus) bench.product->plugIn();
        // Used up: the next request is answered normally.
        auto next = bench.send(ISP_CMD_READ_FW_INFO);
        EXPECT_EQ(next.dataIn, std::vector<std::uint8_t>(record.begin(), record.end()));
    }
}

TEST(ProductFaults, CountsAndStandingFaults) {
    ProductBench bench;
    prepare(bench, "ota");
    // A count of 2 makes the first two key selections fail and the third succeed; a fault with no
    // count stands, so every erase fails.
    bench.product->faults().add({"SELECT_AES_KEY", sim::FaultKind::CheckCondition, 2});
    bench.product->faults().add({"ERASE_EF64_MAIN", sim::FaultKind::Transport, std::nullopt});
    EXPECT_FALSE(bench.good(ISP_CMD_SELECT_AES_KEY, 0x23));
    EXPECT_FALSE(bench.good(ISP_CMD_SELECT_AES_KEY, 0x23));
    EXPECT_TRUE(bench.good(ISP_CMD_SELECT_AES_KEY, 0x23));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(bench.good(ISP_CMD_ERASE_EF64_MAIN));
    // The 0x5A opcode is named by the location's dialect.
    bench.product->faults().add({"PROGRAM_EF64_MAIN", sim::FaultKind::Transport, 1});
    // An all-zero body of the main body length; the fault named PROGRAM_EF64_MAIN still catches
    // this request sent in OTA code.
    std::vector<std::uint8_t> body(kMainBodyLength);
    EXPECT_FALSE(bench.send(ISP_CMD_PROGRAM_EF64_MAIN_MASK_OTA, 0, body).completed);
}

TEST(ProductFaults, AFaultFromTheNthRequestOfItsCommand) {
    ProductBench bench;
    prepare(bench, "ota");
    std::string error;
    // Every fault counts every request of its command, also those another fault took.
    bench.product->faults().add(*sim::parseFault("READ_FW_INFO@3:check-condition:2", error));
    bench.product->faults().add(*sim::parseFault("READ_FW_INFO@2:transport:2", error));
    // completed records whether any reply came back; good also requires status 0, so the
    // check-condition requests count as completed but not good.
    std::vector<bool> completed, good;
    for (int i = 0; i < 6; ++i) {
        auto result = bench.send(ISP_CMD_READ_FW_INFO);
        completed.push_back(result.completed);
        good.push_back(result.completed && result.request.scsiStatus == 0);
    }
    // 2: the transport fault; 3, 4: the check condition, first armed; 5: the transport
    // fault's second time.
    EXPECT_EQ(completed, (std::vector<bool>{true, false, true, true, false, true}));
    EXPECT_EQ(good, (std::vector<bool>{true, false, false, false, false, true}));
}

// Three accepted forms: CMD:KIND with no count, which leaves a standing fault; CMD:KIND:COUNT; and
// CMD@N:KIND:COUNT, which starts from the Nth request of that command.
TEST(Faults, ParseTheCommandLineForm) {
    std::string error;
    auto standing = sim::parseFault("CHECKSUM_EF64_MAIN:check-condition", error);
    ASSERT_TRUE(standing);
    EXPECT_EQ(standing->command, "CHECKSUM_EF64_MAIN");
    EXPECT_EQ(standing->kind, sim::FaultKind::CheckCondition);
    EXPECT_FALSE(standing->count);
    auto counted = sim::parseFault("SELECT_AES_KEY:unplug:3", error);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->kind, sim::FaultKind::Unplug);
    EXPECT_EQ(counted->count, 3u);
    auto nth = sim::parseFault("READ_FW_INFO@2:unplug:1", error);
    ASSERT_TRUE(nth);
    EXPECT_EQ(nth->command, "READ_FW_INFO");
    EXPECT_EQ(nth->from, 2u);
    EXPECT_EQ(nth->count, 1u);

    // Each bad spec must be refused with an error containing the given fragment: command names are
    // matched case-sensitively and without the ISP_CMD_ prefix, the count must be a positive
    // number with nothing after it, and "@" must be followed by a positive number only.
    const struct {
        const char* text;
        const char* mentions;
    } bad[] = {
        {"SELECT_AES_KEY", "CMD:KIND"},
        {"ISP_CMD_SELECT_AES_KEY:transport", "unknown command"},
        {"select_aes_key:transport", "unknown command"},
        {"SELECT_AES_KEY:explode", "unknown kind"},
        {"SELECT_AES_KEY:transport:0", "count"},
        {"SELECT_AES_KEY:transport:two", "count"},
        {"SELECT_AES_KEY:transport:2:1", "count"},
        {"SELECT_AES_KEY@0:transport", "'@0'"},
        {"SELECT_AES_KEY@:transport", "'@'"},
        {"SELECT_AES_KEY@2x:transport", "'@2x'"},
        {"NOPE@2:transport", "unknown command"},
    };
    for (const auto& b : bad) {
        // Cleared for each spec, so the search looks only at this spec's message.
        error.clear();
        EXPECT_FALSE(sim::parseFault(b.text, error)) << b.text;
        EXPECT_NE(error.find(b.mentions), std::string::npos) << error;
    }
}

// The listener receives every request as it is sent, including the mask query that the standing
// transport fault stops. Each line shows the CDB bytes, the direction and the length; the execute
// CDB printed here is eleven bytes long, the others sixteen.
TEST(RequestTrace, RecordsEveryRequestAndFormatsItsLine) {
    ProductBench bench;
    prepare(bench, "application");
    std::vector<std::string> lines;
    bench.product->trace().setListener(
        [&](const sim::TraceEntry& entry) { lines.push_back(sim::formatTraceLine(entry)); });
    bench.send(ISP_CMD_SELECT_AES_KEY, 0x23);
    bench.send(ISP_CMD_EXECUTE);
    // Advancing by the restart delay lets the product return to the bus after the execute, so the
    // mask query reaches it.
    bench.clock.advance(bench.product->options().restartDelayMs);
    bench.product->faults().add({"MASK_QUERY", sim::FaultKind::Transport, std::nullopt});
    bench.send(ISP_CMD_MASK_QUERY);

    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "cdb: FF 62 23 00 00 00 00 00 00 00 00 00 00 00 00 00 dir=in len=0");
    EXPECT_EQ(lines[1], "cdb: FF A0 02 00 00 00 00 00 00 00 00 dir=in len=0");
    EXPECT_EQ(lines[2], "cdb: FF 44 00 00 00 00 00 00 00 00 00 00 00 00 00 00 dir=in len=128");
    EXPECT_EQ(bench.product->trace().entries().size(), 3u);
}

// The keep level changes only what entries() retains, never what the listener prints. Nothing
// keeps no entries, Requests keeps both requests without their payload, and RequestsAndData also
// keeps the 65536 bytes sent with the program request.
TEST(RequestTrace, KeepsOnlyWhatItIsAskedToAndPrintsTheSameLines) {
    using Keep = sim::RequestTrace::Keep;
    const struct {
        Keep keep;
        std::size_t entries;
        std::size_t payload;  // bytes kept of the program request
    } cases[] = {{Keep::Nothing, 0, 0}, {Keep::Requests, 2, 0}, {Keep::RequestsAndData, 2, 65536}};
    std::vector<std::string> first;
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.keep));
        ProductBench bench;
        prepare(bench, "application");
        bench.product->trace().keep(c.keep);
        std::vector<std::string> lines;
        bench.product->trace().setListener(
            [&](const sim::TraceEntry& entry) { lines.push_back(sim::formatTraceLine(entry)); });
        bench.send(ISP_CMD_SELECT_AES_KEY, 0x23);
        bench.send(ISP_CMD_PROGRAM_EF32_0_MAIN, 0, std::vector<std::uint8_t>(kMainBodyLength));
        // The first case fills first; every later case must print exactly the same two lines.
        if (first.empty()) first = lines;
        EXPECT_EQ(lines, first);
        const auto& kept = bench.product->trace().entries();
        ASSERT_EQ(kept.size(), c.entries);
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(sim::formatTraceLine(kept[i]), lines[i]);
        if (!kept.empty()) {
            EXPECT_EQ(kept[1].dataOut.size(), c.payload);
        }
    }
    EXPECT_EQ(first.size(), 2u);
}

}  // namespace
