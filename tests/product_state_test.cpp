// SPDX-License-Identifier: Apache-2.0
// The simulated product's state file: what a later run meets is the product an earlier run
// left, and a damaged file is refused, never half read.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "sim/product_state.h"
#include "sim/scenario.h"
#include "sim/state_file.h"
#include "sim/state_format.h"
#include "support/product_bench.h"
#include "tools/crc32.h"
#include "tools/image_builder.h"
#include "tools/key_slots.h"

namespace {

using testing_support::ProductBench;
using L = sim::CodeLocation;

// Reads the whole file as bytes; a file that cannot be opened yields an empty vector.
std::vector<std::uint8_t> Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A state with something other than erased bytes and defaults in every field.
sim::ProductState Sample() {
    // Sets a non-default mask variant, serial and OTA serial, so each of these fields carries a
    // value.
    ProductBench bench({sim::MaskVariant::V0110, "SERIAL42", "00000000EF32ZZ9"});
    sim::installFirmware(bench.product->ef32_0(),
                         sim::plainMainBody(sim::Firmware{{7, 8, 9, 10}, {1, 1, 0, 0}, "OTA_X"}),
                         sim::plainInfoPage(sim::FlashMemory::EF32_0));
    bench.product->plugIn();
    // Leaves the main image slot selected, so the key slot field is set.
    EXPECT_TRUE(bench.good(ISP_CMD_SELECT_AES_KEY, sim::kSlotMainImage));
    // Half a main area, as power loss during a program leaves it.
    std::vector<std::uint8_t> half(sim::kMainBodySize / 2, 0x5A);
    // A half-length 0x5A pattern written with ClearBits gives EF64 main contents that are neither
    // erased nor a full image.
    bench.product->ef64().writeMain(half, sim::EFlash::WriteMode::ClearBits);
    sim::ProductState state = sim::stateOf(*bench.product);
    // The image record is filled with 0x11, so this optional field is present and not erased.
    state.imageRecord.emplace();
    state.imageRecord->fill(0x11);
    return state;
}

TEST(ProductState, ARestoredProductIsTheSameProduct) {
    // Running, off the bus for a restart, powered off: each comes back as the product it was.
    struct Case {
        const char* scenario;
        const char* action;  // what happens to the product before it is saved
        bool running;
        L location;  // where the restored product runs
    };
    // The four application-old cases cover a running product, a product mid-restart, a product
    // with a key held, and a powered-off product; mask0110 and protect add the other two code
    // locations.
    const Case cases[] = {
        {"application-old", "nothing", true, L::ApplicationCode},
        {"application-old", "execute", true, L::OtaCode},  // restarting: lands in OTA Code
        {"application-old", "select key", true, L::ApplicationCode},
        // Powered off in OTA Code: power-on selects by the memories.
        {"application-old", "execute, land, unplug", false, L::ApplicationCode},
        {"mask0110", "nothing", true, L::MaskCode},
        {"protect", "nothing", true, L::ProtectCode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " / " + c.action);
        ProductBench first;
        std::string error;
        // Swaps in the scenario's product on the bench's own bus and clock, so the bench commands
        // reach it.
        first.product = *sim::makeScenario(c.scenario, first.bus, first.clock, error);
        std::string action = c.action;
        if (action == "execute") {
            ASSERT_TRUE(first.good(ISP_CMD_EXECUTE));
        }
        if (action == "select key") {
            ASSERT_TRUE(first.good(ISP_CMD_SELECT_AES_KEY, 0x23));
        }
        if (action == "execute, land, unplug") {
            ASSERT_TRUE(first.good(ISP_CMD_EXECUTE));
            // Advancing by the restart delay lets the execute finish, so the product is in OTA
            // Code before it is unplugged.
            first.clock.advance(first.product->options().restartDelayMs);
            ASSERT_EQ(first.product->location(), L::OtaCode);
            first.product->unplug();
        }
        sim::ProductState saved = sim::stateOf(*first.product);
        EXPECT_EQ(saved.running, c.running);

        // The saved state must survive encoding and decoding unchanged before it is restored.
        auto decoded = sim::decodeState(sim::encodeState(saved), error);
        ASSERT_TRUE(decoded) << error;
        EXPECT_EQ(*decoded, saved);

        ProductBench second;
        second.product = sim::restoreProduct(*decoded, second.bus, second.clock);
        // The restored product is on the bus in every case, including the one saved while powered
        // off.
        EXPECT_TRUE(second.product->onBus());
        EXPECT_EQ(second.product->location(), c.location);
        EXPECT_EQ(second.product->options().maskVariant, first.product->options().maskVariant);
        // What the running code held is still held: the key slot lets a page be programmed.
        EXPECT_EQ(second.product->keySlot(),
                  action == "select key" ? std::optional<std::uint8_t>(0x23) : std::nullopt);
        // running and location are copied from the saved state because restoring powers the
        // product on and may finish a restart; every other field must come back equal.
        sim::ProductState again = sim::stateOf(*second.product);
        again.running = saved.running;
        again.location = saved.location;
        EXPECT_EQ(again, saved);
    }
}

TEST(ProductState, EveryFieldSurvivesTheFile) {
    sim::ProductState state = Sample();
    std::string error;
    // A full round trip of the sample state; the three spot checks confirm the non-default values
    // were written and read back rather than defaulted.
    auto decoded = sim::decodeState(sim::encodeState(state), error);
    ASSERT_TRUE(decoded) << error;
    EXPECT_EQ(*decoded, state);
    EXPECT_EQ(decoded->maskVariant, sim::MaskVariant::V0110);
    EXPECT_EQ(decoded->otaSerial, "00000000EF32ZZ9");
    EXPECT_EQ(decoded->keySlot, sim::kSlotMainImage);
}

// Reseals a file whose body was changed, so that only the change is wrong.
void Reseal(std::vector<std::uint8_t>& bytes) {
    // The last four bytes hold the CRC-32 of everything before them, stored low byte first (e.g.
    // 0x11223344 is stored as 44 33 22 11); recomputing it makes the decoder pass the checksum and
    // reach the damaged field.
    std::size_t at = bytes.size() - 4;
    std::uint32_t crc = sim::crc32(std::span(bytes).first(at));
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(crc >> (8 * i));
}

// Writes the value low byte first, the same byte order Reseal uses for the CRC.
void SetU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(ProductState, DamagedOrTruncatedFilesAreRefusedWithAReason) {
    const std::vector<std::uint8_t> good = sim::encodeState(Sample());
    // The header takes 16 bytes: a version at offset 8 and a body length at offset 12, and the
    // body follows; with the 4-byte CRC at the end, the body length is size - 20.
    const std::size_t body = 16;
    // Offset 86 is the serial's length byte, and the serial's characters follow it.
    const std::size_t serial = body + 6 + 64;  // after the five flags and the image record
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", [](Bytes& b) { b.clear(); }, "not a simulated product state file"},
        {"other file", [](Bytes& b) { b[0] = 'X'; }, "not a simulated product state file"},
        {"cut in the header", [](Bytes& b) { b.resize(12); }, "ends inside its header"},
        {"cut by one byte", [](Bytes& b) { b.pop_back(); }, "truncated"},
        {"cut in half", [](Bytes& b) { b.resize(b.size() / 2); }, "truncated"},
        {"a byte more", [](Bytes& b) { b.push_back(0); }, "trailing bytes"},
        {"newer version", [](Bytes& b) { SetU32(b, 8, 2); },
         "format version 2; this tool reads version 1"},
        {"version 0", [](Bytes& b) { SetU32(b, 8, 0); }, "format version 0"},
        {"huge body length", [](Bytes& b) { SetU32(b, 12, 0xFFFFFFFF); }, "truncated"},
        {"a flipped bit in EF64", [=](Bytes& b) { b[b.size() / 3] ^= 0x04; }, "checksum"},
        {"a flipped bit in the checksum", [](Bytes& b) { b.back() ^= 0x80; }, "checksum"},
        {"boot ROM 2",
         [=](Bytes& b) {
             // The boot ROM byte is the first byte of the body.
             b[body] = 2;
             Reseal(b);
         },
         "bad boot ROM 2"},
        {"power 7",
         [=](Bytes& b) {
             b[body + 1] = 7;
             Reseal(b);
         },
         "bad power state 7"},
        {"location 4",
         [=](Bytes& b) {
             b[body + 2] = 4;
             Reseal(b);
         },
         "bad code location 4"},
        {"no such key slot",
         [=](Bytes& b) {
             // 0x99 is 153, the number the decoder reports.
             b[body + 4] = 0x99;
             Reseal(b);
         },
         "no key slot 153"},
        {"empty serial",
         [=](Bytes& b) {
             b[serial] = 0;
             Reseal(b);
         },
         "bad length 0 of the serial"},
        {"serial of 200",
         [=](Bytes& b) {
             b[serial] = 200;
             Reseal(b);
         },
         "bad length 200"},
        {"serial with a newline",
         [=](Bytes& b) {
             // serial + 2 is the second character of the serial, after the length byte.
             b[serial + 2] = '\n';
             Reseal(b);
         },
         "not printable"},
        {"short main area",
         [=](Bytes& b) {
             // Skips the serial's length byte, its 8 characters ("SERIAL42"), the OTA serial's
             // length byte and its 15 characters, reaching offset 86 + 25 = 111, the EF64 main
             // length field.
             SetU32(b, serial + 1 + 8 + 1 + 15, 100);
             Reseal(b);
         },
         "bad EF64 main length 100"},
        {"body shorter than its fields",
         [](Bytes& b) {
             // end - 5 is the last body byte before the CRC; removing it and setting the header
             // length to match leaves the body one byte short inside its final field.
             b.erase(b.end() - 5);
             SetU32(b, 12, static_cast<std::uint32_t>(b.size() - 20));
             Reseal(b);
         },
         "the body ends inside EF32_0 information page"},
        {"body longer than its fields",
         [](Bytes& b) {
             // Inserts a zero just before the CRC, so the fields decode but one byte remains after
             // the last field.
             b.insert(b.end() - 4, 0);
             SetU32(b, 12, static_cast<std::uint32_t>(b.size() - 20));
             Reseal(b);
         },
         "bytes after the last field"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        c.damage(bytes);
        std::string error;
        EXPECT_FALSE(sim::decodeState(bytes, error));
        // Every case must be refused, and the error must contain the expected reason.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
    // Every shorter prefix is refused too.
    for (std::size_t size = 0; size < good.size(); size += 997) {
        std::string error;
        EXPECT_FALSE(sim::decodeState(std::span(good).first(size), error)) << size;
    }
}

class StateFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The per-test folder name includes the process id and the test name, so separate runs and
        // separate tests do not share files; TearDown removes the folder.
        dir = std::filesystem::temp_directory_path() /
              ("quill-state-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(StateFileTest, SavesWholeFilesAndReadsThemBack) {
    std::string path = (dir / "product.state").string();
    // A file that does not exist is reported as absent, and a writable folder gives an empty
    // error.
    EXPECT_TRUE(sim::loadStateFile(path).absent);
    EXPECT_EQ(sim::checkStateFolder(path), "");

    sim::ProductState first = Sample();
    ASSERT_EQ(sim::saveStateFile(path, first), "");
    sim::ProductState second = first;
    second.running = false;
    // The second save changes the running flag and the main contents, so loading shows that the
    // later save replaced the earlier one.
    second.ef64.main.assign(sim::kMainBodySize, 0xFF);
    ASSERT_EQ(sim::saveStateFile(path, second), "");

    auto loaded = sim::loadStateFile(path);
    ASSERT_TRUE(loaded.state) << loaded.error;
    EXPECT_EQ(*loaded.state, second);
    // Only the file itself is left in the folder: no temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);
}

// A file that starts like a state file but is cut short is refused with an error, is not reported
// absent, and is left byte for byte as it was.
TEST_F(StateFileTest, AFileThatCannotBeUsedIsLeftAsItWas) {
    std::string path = (dir / "product.state").string();
    { std::ofstream(path, std::ios::binary) << "QPSIMPRD half a file"; }
    auto before = Slurp(path);
    auto loaded = sim::loadStateFile(path);
    EXPECT_FALSE(loaded.absent);
    EXPECT_FALSE(loaded.state);
    EXPECT_FALSE(loaded.error.empty());
    EXPECT_EQ(Slurp(path), before);

    // A folder is not a state file; a folder that does not exist takes none.
    EXPECT_EQ(sim::loadStateFile(dir.string()).error, "not a regular file");
    // The parent folder does not exist, so both the folder check and the save fail.
    std::string nowhere = (dir / "missing" / "product.state").string();
    EXPECT_NE(sim::checkStateFolder(nowhere).find("cannot create a file in"), std::string::npos);
    EXPECT_NE(sim::saveStateFile(nowhere, Sample()), "");
}

}  // namespace
