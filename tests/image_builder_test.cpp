// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "tools/block_cipher.h"
#include "tools/demo_set.h"
#include "tools/firmware_layout.h"
#include "tools/image_builder.h"
#include "tools/key_slots.h"

namespace {

namespace fs = std::filesystem;

// Checks that the demo firmware set is built the same way twice and matches the files committed
// under res/firmware, that a main image deciphers under its own slot's key into the plain body
// with its identity record, that the integrity checks reject single flipped bits and all-0xFF
// buffers, and that each demo set has the expected names and versions. TempDir gives each build
// its own scratch directory, which is deleted when the test ends.
std::vector<std::uint8_t> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes a fresh directory under /tmp for its lifetime and deletes it with everything inside when
// destroyed.
class TempDir {
  public:
    TempDir() {
        char name[] = "/tmp/quill-images-XXXXXX";
        // mkdtemp replaces the X's in name in place. On failure the path stays empty; the tests
        // assert against that, and the destructor then deletes nothing.
        path_ = mkdtemp(name) ? fs::path(name) : fs::path();
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

TEST(ImageBuilder, BuildsAreByteIdenticalAndMatchTheCommittedSet) {
    TempDir first, second;
    ASSERT_FALSE(first.path().empty());
    ASSERT_FALSE(second.path().empty());
    std::string error;
    ASSERT_TRUE(sim::writeDemoSet(first.path(), error)) << error;
    ASSERT_TRUE(sim::writeDemoSet(second.path(), error)) << error;

    // QUILL_SOURCE_DIR is a build-time macro pointing at the source tree, so fresh builds are
    // compared with the checked-in images.
    const fs::path committed = fs::path(QUILL_SOURCE_DIR) / "res" / "firmware";
    std::size_t files = 0;
    for (const auto& file : sim::buildDemoSet()) {
        SCOPED_TRACE(std::string(file.fileName));
        auto a = readFile(first.path() / file.fileName);
        ASSERT_FALSE(a.empty());
        EXPECT_EQ(a, readFile(second.path() / file.fileName));
        EXPECT_EQ(a, readFile(committed / file.fileName));
        ++files;
    }
    // The committed directory must hold exactly the built files: a stray or stale extra file makes
    // the counts differ.
    EXPECT_EQ(std::distance(fs::directory_iterator(committed), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(files));
}

TEST(ImageBuilder, MainImageCarriesItsRecordAndIntegrityUnderTheMainKey) {
    sim::Firmware firmware{{1, 2, 3, 4}, {99, 7, 0, 1}, "SOME_OTHER_NAME_123", {}};
    auto image = sim::buildMainImage(firmware);
    ASSERT_EQ(image.size(), sim::kMainImageFileSize);

    auto body = std::span<const std::uint8_t>(image).subspan(sim::kLeadInSize);
    auto plain = sim::decipher(*sim::keyOfSlot(sim::kSlotMainImage), body);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, sim::plainMainBody(firmware));
    EXPECT_TRUE(sim::mainBodyIntact(*plain));
    EXPECT_EQ(sim::recordOf(*plain), sim::identityRecord(firmware));
    // Byte 11 of the record holds 99, the first value of the second array, which pins where that
    // field lands in the record.
    EXPECT_EQ(sim::recordOf(*plain)[11], 99);

    // The same bytes under another slot's key are garbage to the integrity check.
    auto wrong = sim::decipher(*sim::keyOfSlot(sim::kSlotInfoPage), body);
    // Deciphering under the wrong key still yields bytes; only the integrity check reveals that
    // they are wrong.
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(sim::mainBodyIntact(*wrong));
}

TEST(ImageBuilder, IntegrityCheckCatchesOneFlippedBitAndErasedAreas) {
    auto body = sim::plainMainBody(sim::demoFirmware(sim::FlashMemory::EF64, 1));
    auto page = sim::plainInfoPage(sim::FlashMemory::EF32_0);
    ASSERT_TRUE(sim::mainBodyIntact(body));
    ASSERT_TRUE(sim::infoPageIntact(page));
    // The first byte, one in the middle and the last byte, so a check that skipped either end or
    // the interior would be caught.
    for (std::size_t at : {std::size_t{0}, std::size_t{40000}, sim::kMainBodySize - 1}) {
        auto damaged = body;
        damaged[at] ^= 0x04;
        EXPECT_FALSE(sim::mainBodyIntact(damaged)) << at;
    }
    page[3] ^= 0x80;
    EXPECT_FALSE(sim::infoPageIntact(page));
    // An all-0xFF buffer, as erased flash reads, must not pass as intact.
    EXPECT_FALSE(sim::mainBodyIntact(std::vector<std::uint8_t>(sim::kMainBodySize, 0xFF)));
    EXPECT_FALSE(sim::infoPageIntact(std::vector<std::uint8_t>(sim::kInfoPageSize, 0xFF)));
}

TEST(ImageBuilder, DemoSetNamesAndVersions) {
    for (int set = 1; set <= sim::kDemoSetCount; ++set) {
        SCOPED_TRACE(set);
        auto ef64 = sim::demoFirmware(sim::FlashMemory::EF64, set);
        auto ef32 = sim::demoFirmware(sim::FlashMemory::EF32_0, set);
        EXPECT_EQ(ef64.version, (std::array<std::uint8_t, 4>{100, 2, 0, 0}));
        EXPECT_EQ(ef32.version, (std::array<std::uint8_t, 4>{1, 2, 0, 0}));
        EXPECT_EQ(ef32.tag, (std::array<std::uint8_t, 4>{7, 8, 9, 10}));
        // Set 1 has no suffix; for example set 3 gives "_002", so its EF64 name is
        // QPL_F_TR52_64_APP_002.
        std::string group = set == 1 ? "" : "_00" + std::to_string(set - 1);
        EXPECT_EQ(ef64.name, "QPL_F_TR52_64_APP" + group);
        EXPECT_EQ(ef32.name, "QPL_F_TR52_64_OTA" + group);
        EXPECT_LE(ef64.name.size(), sim::kRecordNameLength);
    }
}

}  // namespace
