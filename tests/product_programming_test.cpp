// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "assess/ef32_0_record.h"
#include "res/embedded_resources.h"
#include "res/resource.h"
#include "sim/scenario.h"
#include "support/product_bench.h"
#include "tools/demo_set.h"
#include "tools/image_builder.h"

namespace {

using testing_support::ProductBench;
using testing_support::slice;

// Copies the bytes of the embedded resource with the given id into a vector, so the caller holds
// its own copy after the local resources object is destroyed.
std::vector<std::uint8_t> embedded(int id) {
    res::EmbeddedResources resources;
    auto data = resources.load(*resources.find(id));
    return {data->data, data->data + data->size};
}

// A product running its Application Code from a current EF64 firmware.
void startInApplication(ProductBench& bench) {
    // Demo firmware set 1 goes into EF64 as a plain main body plus information page before
    // power-on, so plugging in selects Application Code.
    sim::installFirmware(bench.product->ef64(),
                         sim::plainMainBody(sim::demoFirmware(sim::FlashMemory::EF64, 1)),
                         sim::plainInfoPage(sim::FlashMemory::EF64));
    bench.product->plugIn();
    ASSERT_EQ(bench.product->location(), sim::CodeLocation::ApplicationCode);
}

// Pairs an embedded resource id with the memory and demo set whose identity record the head of
// that image must report.
struct EmbeddedImage {
    int id;
    sim::FlashMemory memory;
    int set;
};

// For each of the ten embedded main images, only the head is sent under the main key slot; the
// image info read back must equal the record built from the same memory and demo set.
TEST(ProductIdentity, HeadOfEachEmbeddedImageGivesTheBuiltRecord) {
    ProductBench bench;
    startInApplication(bench);
    const EmbeddedImage images[] = {
        {IDR_EF64_MAIN_1, sim::FlashMemory::EF64, 1},
        {IDR_EF64_MAIN_2, sim::FlashMemory::EF64, 2},
        {IDR_EF64_MAIN_3, sim::FlashMemory::EF64, 3},
        {IDR_EF64_MAIN_4, sim::FlashMemory::EF64, 4},
        {IDR_EF64_MAIN_5, sim::FlashMemory::EF64, 5},
        {IDR_EF32_0_MAIN_1, sim::FlashMemory::EF32_0, 1},
        {IDR_EF32_0_MAIN_2, sim::FlashMemory::EF32_0, 2},
        {IDR_EF32_0_MAIN_3, sim::FlashMemory::EF32_0, 3},
        {IDR_EF32_0_MAIN_4, sim::FlashMemory::EF32_0, 4},
        {IDR_EF32_0_MAIN_5, sim::FlashMemory::EF32_0, 5},
    };
    for (const EmbeddedImage& image : images) {
        SCOPED_TRACE(image.id);
        auto bytes = embedded(image.id);
        // The main slot is selected again before each head, so every image goes through the same
        // command sequence.
        ASSERT_TRUE(bench.good(ISP_CMD_SELECT_AES_KEY, KEY_SLOT_MAIN));
        // Only bytes [0, kImageHeadLength) are sent and no body is programmed, so the record comes
        // from the head alone.
        ASSERT_TRUE(bench.good(ISP_CMD_SEND_IMAGE_HEAD, 0, slice(bytes, 0, kImageHeadLength)));
        auto reply = bench.send(ISP_CMD_READ_IMAGE_INFO);
        ASSERT_EQ(reply.request.scsiStatus, platform::kScsiStatusGood);
        // The expected record is built from the demo firmware description rather than from the
        // resource bytes, so the two sources are checked against each other.
        auto expected = sim::identityRecord(sim::demoFirmware(image.memory, image.set));
        EXPECT_EQ(reply.dataIn, std::vector<std::uint8_t>(expected.begin(), expected.end()));
    }
}

TEST(ProductIdentity, MemoryRecordsAsTheyAreHeld) {
    ProductBench bench;
    startInApplication(bench);
    // Erased EF32_0.
    auto erased = bench.send(ISP_CMD_READ_EF32_0_INFO);
    // An erased EF32_0 reports 64 bytes of 0xFF as its record.
    EXPECT_EQ(erased.dataIn, std::vector<std::uint8_t>(64, 0xFF));

    // The protected loader: the updater's own test recognises its signature.
    sim::installFirmware(bench.product->ef32_0(), sim::plainProtectedLoaderBody(),
                         sim::plainInfoPage(sim::FlashMemory::EF32_0));
    auto loader = bench.send(ISP_CMD_READ_EF32_0_INFO);
    ASSERT_EQ(loader.dataIn.size(), 64u);
    // The size is asserted first, so FromBytes reads only inside the 64-byte reply.
    FwIdentity record = FwIdentity::FromBytes(loader.dataIn.data());
    EXPECT_TRUE(HasProtectSignature(record));
    EXPECT_FALSE(IsErasedRecord(record));

    // The running firmware is still EF64 demo set 1 from startInApplication; writing EF32_0 did
    // not change what READ_FW_INFO reports.
    auto running = bench.send(ISP_CMD_READ_FW_INFO);
    auto expected = sim::identityRecord(sim::demoFirmware(sim::FlashMemory::EF64, 1));
    EXPECT_EQ(running.dataIn, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

// Starting from Mask Code, the test programs the EF32_0 main body and both information pages,
// verifies each one, and then jumps; the product must restart as EF32_0 demo set 3.
TEST(ProductProgramming, ProgramsEF32_0AndComesBackRunningIt) {
    ProductBench bench;
    bench.product->plugIn();
    ASSERT_EQ(bench.product->location(), sim::CodeLocation::MaskCode);
    auto main = embedded(IDR_EF32_0_MAIN_3);
    auto info = embedded(IDR_EF32_0_INFO);

    ASSERT_TRUE(bench.good(ISP_CMD_SELECT_AES_KEY, KEY_SLOT_MAIN));
    // The body starts 0x200 bytes into the resource and is kMainBodyLength bytes long; the same
    // slice is used wherever a body is programmed.
    ASSERT_TRUE(bench.good(ISP_CMD_PROGRAM_EF32_0_MAIN, 0, slice(main, 0x200, kMainBodyLength)));
    ASSERT_TRUE(bench.good(ISP_CMD_CHECKSUM_EF32_0_MAIN));
    // Information pages are written under the information key slot; the main body used the main
    // slot.
    ASSERT_TRUE(bench.good(ISP_CMD_SELECT_AES_KEY, KEY_SLOT_INFO));
    for (std::uint8_t page : {0, 1}) {
        // A page fails its checksum before it is written, so a pass afterwards shows that the
        // program step wrote that page.
        EXPECT_FALSE(bench.good(ISP_CMD_CHECKSUM_EF32_INFO, page)) << "before programming";
        ASSERT_TRUE(
            bench.good(ISP_CMD_PROGRAM_EF32_INFO, page, slice(info, 0x200, kInfoPageLength)));
        ASSERT_TRUE(bench.good(ISP_CMD_CHECKSUM_EF32_INFO, page));
    }
    ASSERT_TRUE(bench.good(ISP_CMD_JUMP_EF32));

    // The product is off the bus right after the jump and at 2999 ms, and reappears with the ID
    // shown at exactly 3000 ms.
    EXPECT_FALSE(bench.parentId());
    bench.clock.advance(2999);
    EXPECT_FALSE(bench.parentId());
    bench.clock.advance(1);
    EXPECT_EQ(bench.parentId(), "USB\\VID_6E39&PID_7C15\\00000000EF32QP01");
    // After the restart, the firmware info reports the image that was programmed, EF32_0 demo set
    // 3.
    auto record = bench.send(ISP_CMD_READ_FW_INFO);
    auto expected = sim::identityRecord(sim::demoFirmware(sim::FlashMemory::EF32_0, 3));
    EXPECT_EQ(record.dataIn, std::vector<std::uint8_t>(expected.begin(), expected.end()));
}

// Realistic latencies are used, but busyWait records each wait instead of sleeping, so the test
// checks which operations waited, for how long, and in what order.
TEST(ProductProgramming, SlowOperationsHoldTheirRequestForTheirLatency) {
    sim::ProductOptions options;
    options.latency = sim::OperationLatency::realistic();
    std::vector<std::uint64_t> waits;
    options.busyWait = [&waits](std::uint64_t ms) { waits.push_back(ms); };
    ProductBench bench(options);
    bench.product->plugIn();
    auto main = embedded(IDR_EF32_0_MAIN_3);

    // The mask query and key selection add no wait; only the four slow operations appear in the
    // list at the end.
    ASSERT_TRUE(bench.good(ISP_CMD_MASK_QUERY));
    ASSERT_TRUE(bench.good(ISP_CMD_ERASE_EF64_MAIN));
    ASSERT_TRUE(bench.good(ISP_CMD_ERASE_EF64_INFO));
    // Refused before any key is chosen: answered at once.
    ASSERT_FALSE(bench.good(ISP_CMD_PROGRAM_EF32_0_MAIN, 0, slice(main, 0x200, kMainBodyLength)));
    ASSERT_TRUE(bench.good(ISP_CMD_SELECT_AES_KEY, KEY_SLOT_MAIN));
    ASSERT_TRUE(bench.good(ISP_CMD_PROGRAM_EF32_0_MAIN, 0, slice(main, 0x200, kMainBodyLength)));
    ASSERT_TRUE(bench.good(ISP_CMD_CHECKSUM_EF32_0_MAIN));

    const auto l = sim::OperationLatency::realistic();
    // Rounds up to whole KiB, so a partial KiB counts as a full one; for example, a length of 1025
    // gives (1025 + 1023) / 1024 = 2.
    const std::uint64_t kib = (kMainBodyLength + 1023) / 1024;
    // The refused program, sent before a key was chosen, adds no entry; the accepted program waits
    // once, in proportion to its KiB count.
    EXPECT_EQ(waits, (std::vector<std::uint64_t>{l.eraseMainMs, l.eraseInfoMs,
                                                 l.programMsPerKiB * kib, l.checksumMs}));
}

// Only the intact case passes the device checksum; every other case ends in status 2 (CHECK
// CONDITION) with fixed-format sense 0x70 and sense key 0x0E (MISCOMPARE).
TEST(ProductProgramming, DamagedDataOrWrongKeyFailsTheDeviceCheck) {
    auto image = embedded(IDR_EF32_0_MAIN_1);
    // The same demo set 1 body, built for KEY_SLOT_MASK_PROBE instead of the main slot.
    auto underProbeKey = sim::mainImage(
        sim::plainMainBody(sim::demoFirmware(sim::FlashMemory::EF32_0, 1)), KEY_SLOT_MASK_PROBE);
    struct Case {
        const char* what;
        std::uint8_t slot;
        const std::vector<std::uint8_t>* image;
        bool corruptTransfer;
    };
    const Case cases[] = {
        {"intact", KEY_SLOT_MAIN, &image, false},
        {"corrupted transfer", KEY_SLOT_MAIN, &image, true},
        {"information-page slot selected", KEY_SLOT_INFO, &image, false},
        {"image for another slot", KEY_SLOT_MAIN, &underProbeKey, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh bench, so no fault or key slot carries over from the previous
        // case.
        ProductBench bench;
        bench.product->plugIn();
        if (c.corruptTransfer)
            bench.product->faults().add({"PROGRAM_EF32_0_MAIN", sim::FaultKind::Corrupt, 1});
        ASSERT_TRUE(bench.good(ISP_CMD_SELECT_AES_KEY, c.slot));
        // The program step reports success in every case; damage shows only when the checksum is
        // read.
        ASSERT_TRUE(
            bench.good(ISP_CMD_PROGRAM_EF32_0_MAIN, 0, slice(*c.image, 0x200, kMainBodyLength)));
        auto check = bench.send(ISP_CMD_CHECKSUM_EF32_0_MAIN);
        // The request must have completed before its status and sense bytes mean anything.
        ASSERT_TRUE(check.completed);
        // Intact means all three conditions hold: no corruption, the main slot selected, and the
        // image built for the main slot.
        bool intact = !c.corruptTransfer && c.slot == KEY_SLOT_MAIN && c.image == &image;
        EXPECT_EQ(check.request.scsiStatus, intact ? 0 : 2);
        if (!intact) {
            EXPECT_EQ(check.request.sense[0], 0x70);
            EXPECT_EQ(check.request.sense[2], 0x0E);
        }
    }
}

TEST(ProductProgramming, EF64ProgrammedWithoutEraseDoesNotCheckOut) {
    ProductBench bench;
    sim::installFirmware(bench.product->ef32_0(),
                         sim::plainMainBody(sim::demoFirmware(sim::FlashMemory::EF32_0, 1)),
                         sim::plainInfoPage(sim::FlashMemory::EF32_0));
    sim::installFirmware(bench.product->ef64(),
                         sim::plainMainBody(sim::Firmware{{1, 2, 3, 4}, {100, 1, 0, 0}, "OLD", {}}),
                         sim::plainInfoPage(sim::FlashMemory::EF64));
    bench.product->ef64().eraseInfoPages();  // EF64 no longer valid: the OTA code runs
    bench.product->plugIn();
    // EF32_0 is valid and the EF64 information pages are erased, so power-on lands in OTA Code.
    ASSERT_EQ(bench.product->location(), sim::CodeLocation::OtaCode);
    auto image = embedded(IDR_EF64_MAIN_1);

    ASSERT_TRUE(bench.good(ISP_CMD_SELECT_AES_KEY, KEY_SLOT_MAIN));
    ASSERT_TRUE(
        bench.good(ISP_CMD_PROGRAM_EF64_MAIN_MASK_OTA, 0, slice(image, 0x200, kMainBodyLength)));
    // Programming over unerased main memory still reports success, but the result fails the
    // checksum.
    EXPECT_FALSE(bench.good(ISP_CMD_CHECKSUM_EF64_MAIN));

    // After an erase, the same body sent the same way passes the checksum.
    ASSERT_TRUE(bench.good(ISP_CMD_ERASE_EF64_MAIN));
    ASSERT_TRUE(
        bench.good(ISP_CMD_PROGRAM_EF64_MAIN_MASK_OTA, 0, slice(image, 0x200, kMainBodyLength)));
    EXPECT_TRUE(bench.good(ISP_CMD_CHECKSUM_EF64_MAIN));
}

// Uses the "ota" scenario and raw pass-through requests, so the test can follow the product
// through an unplug and later power-ons.
TEST(ProductProgramming, PowerLossKeepsWhatWasWrittenAndBootsWhatTheMemoriesSelect) {
    testing_support::ManualScheduler clock;
    sim::SimulatedDeviceSystem bus;
    std::string error;
    auto product = *sim::makeScenario("ota", bus, clock, error);
    auto image = embedded(IDR_EF64_MAIN_3);
    auto info = embedded(IDR_EF64_INFO);
    auto plain = sim::plainMainBody(sim::demoFirmware(sim::FlashMemory::EF64, 3));

    // Builds a 16-byte CDB with a zero tail and the argument, sends it with a copy of out as the
    // data buffer, and counts success only when the pass-through succeeds and the status is 0.
    auto send = [&](const IspCommand& command, std::uint8_t arg,
                    std::span<const std::uint8_t> out) {
        platform::PassThroughRequest r;
        auto cdb = BuildCdb(command, Tail::Zero, arg);
        std::copy(cdb.begin(), cdb.end(), r.cdb.begin());
        r.cdbLength = 16;
        r.dataIn = command.direction;
        std::vector<std::uint8_t> data(out.begin(), out.end());
        r.dataBuffer = data.data();
        r.dataTransferLength = static_cast<std::uint32_t>(data.size());
        // The device is opened again for every command, so requests reach the product once it is
        // plugged back in.
        auto handle = bus.open("sim:/dev/sg240");
        return handle.passThrough(r) && r.scsiStatus == 0;
    };

    // The next EF64 main program pulls the product off the bus partway through.
    product->faults().add({"PROGRAM_EF64_MAIN", sim::FaultKind::Unplug, 1});
    ASSERT_TRUE(send(ISP_CMD_ERASE_EF64_MAIN, 0, {}));
    ASSERT_TRUE(send(ISP_CMD_ERASE_EF64_INFO, 0, {}));
    ASSERT_TRUE(send(ISP_CMD_SELECT_AES_KEY, KEY_SLOT_MAIN, {}));
    EXPECT_FALSE(send(ISP_CMD_PROGRAM_EF64_MAIN_MASK_OTA, 0, slice(image, 0x200, kMainBodyLength)));
    EXPECT_FALSE(bus.attached("sim:/dev/sg240"));
    // Even 60 s later the product is still absent; only plugIn brings it back.
    clock.advance(60000);
    EXPECT_FALSE(bus.attached("sim:/dev/sg240")) << "a lost product stays away";

    auto memory = product->ef64().main();
    // The unplug leaves the first half of the plaintext body written and the rest erased; for
    // example, with a 0x10000-byte body, bytes 0..0x7FFF match and 0x8000 onward are 0xFF.
    const std::size_t half = kMainBodyLength / 2;
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + half, memory.begin()));
    EXPECT_TRUE(std::all_of(memory.begin() + half, memory.end(), [](auto b) { return b == 0xFF; }));

    product->plugIn();
    // With the EF64 information pages erased, power-on still selects OTA Code.
    EXPECT_EQ(product->location(), sim::CodeLocation::OtaCode);

    // Main memory complete, information page not yet written: still not a valid EF64.
    ASSERT_TRUE(send(ISP_CMD_ERASE_EF64_MAIN, 0, {}));
    ASSERT_TRUE(send(ISP_CMD_SELECT_AES_KEY, KEY_SLOT_MAIN, {}));
    ASSERT_TRUE(send(ISP_CMD_PROGRAM_EF64_MAIN_MASK_OTA, 0, slice(image, 0x200, kMainBodyLength)));
    ASSERT_TRUE(send(ISP_CMD_CHECKSUM_EF64_MAIN, 0, {}));
    product->unplug();
    product->plugIn();
    // A complete, checksummed main body alone does not make EF64 valid, so power-on stays in OTA
    // Code.
    EXPECT_EQ(product->location(), sim::CodeLocation::OtaCode);

    ASSERT_TRUE(send(ISP_CMD_SELECT_AES_KEY, KEY_SLOT_INFO, {}));
    ASSERT_TRUE(send(ISP_CMD_PROGRAM_EF64_INFO_MASK_OTA, 0, slice(info, 0x200, kInfoPageLength)));
    product->unplug();
    product->plugIn();
    // Once the information page is written as well, power-on selects Application Code.
    EXPECT_EQ(product->location(), sim::CodeLocation::ApplicationCode);
}

}  // namespace
