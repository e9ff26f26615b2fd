// SPDX-License-Identifier: Apache-2.0
#include "tools/demo_set.h"

#include <fstream>

#include "res/resource.h"

namespace sim {

namespace {

// demoFirmware copies these tag and version bytes into every set of the memory, so the five sets
// of one memory differ only in their name.
constexpr std::array<std::uint8_t, 4> kEF64Tag{1, 2, 3, 4};
constexpr std::array<std::uint8_t, 4> kEF64Version{100, 2, 0, 0};
constexpr std::array<std::uint8_t, 4> kEF32_0Tag{7, 8, 9, 10};
constexpr std::array<std::uint8_t, 4> kEF32_0Version{1, 2, 0, 0};

// One main image file: resourceId and fileName go into the DemoFile as they are, while memory and
// set pick the firmware through demoFirmware.
struct MainEntry {
    int resourceId;
    std::string_view fileName;
    FlashMemory memory;
    int set;
};

// Five rows per memory; buildDemoSet emits them in this order after the reserved resource and the
// two information images.
constexpr MainEntry kMainEntries[] = {
    {IDR_EF64_MAIN_1, "ef64_main_1.bin", FlashMemory::EF64, 1},
    {IDR_EF64_MAIN_2, "ef64_main_2.bin", FlashMemory::EF64, 2},
    {IDR_EF64_MAIN_3, "ef64_main_3.bin", FlashMemory::EF64, 3},
    {IDR_EF64_MAIN_4, "ef64_main_4.bin", FlashMemory::EF64, 4},
    {IDR_EF64_MAIN_5, "ef64_main_5.bin", FlashMemory::EF64, 5},
    {IDR_EF32_0_MAIN_1, "ef32_0_main_1.bin", FlashMemory::EF32_0, 1},
    {IDR_EF32_0_MAIN_2, "ef32_0_main_2.bin", FlashMemory::EF32_0, 2},
    {IDR_EF32_0_MAIN_3, "ef32_0_main_3.bin", FlashMemory::EF32_0, 3},
    {IDR_EF32_0_MAIN_4, "ef32_0_main_4.bin", FlashMemory::EF32_0, 4},
    {IDR_EF32_0_MAIN_5, "ef32_0_main_5.bin", FlashMemory::EF32_0, 5},
};

}  // namespace

// Any memory other than EF64 gets the EF32_0 tag, version and base name. For example, (EF32_0, 3)
// gives "QPL_F_TR52_64_OTA_002", 21 characters, which is within the record's 24. Set 1, or a set
// outside 2..kDemoSetCount, keeps the bare name.
Firmware demoFirmware(FlashMemory memory, int set) {
    Firmware firmware;
    bool ef64 = memory == FlashMemory::EF64;
    firmware.tag = ef64 ? kEF64Tag : kEF32_0Tag;
    firmware.version = ef64 ? kEF64Version : kEF32_0Version;
    firmware.name = ef64 ? "QPL_F_TR52_64_APP" : "QPL_F_TR52_64_OTA";
    // The fixed "_00" prefix leaves room for one digit only, and set - 1 is at most kDemoSetCount
    // - 1 = 4.
    if (set >= 2 && set <= kDemoSetCount) firmware.name += "_00" + std::to_string(set - 1);
    return firmware;
}

// Yields 13 files: resource 134, the EF64 and then the EF32_0 information image, then the ten main
// images. The images use the default key slots; if a slot has no key, its file is still listed
// with empty bytes.
std::vector<DemoFile> buildDemoSet() {
    std::vector<DemoFile> files;
    files.push_back({IDR_RESERVED_134, "reserved_134.bin", reservedResource()});
    files.push_back({IDR_EF64_INFO, "ef64_info.bin", infoImage(plainInfoPage(FlashMemory::EF64))});
    files.push_back(
        {IDR_EF32_0_INFO, "ef32_0_info.bin", infoImage(plainInfoPage(FlashMemory::EF32_0))});
    for (const MainEntry& entry : kMainEntries)
        files.push_back({entry.resourceId, entry.fileName,
                         buildMainImage(demoFirmware(entry.memory, entry.set))});
    return files;
}

// Files are written in buildDemoSet order and existing files are truncated. The first failure
// stops the loop, and files written before it stay on disk.
bool writeDemoSet(const std::filesystem::path& directory, std::string& error) {
    for (const DemoFile& file : buildDemoSet()) {
        std::filesystem::path path = directory / file.fileName;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.bytes.data()),
                  static_cast<std::streamsize>(file.bytes.size()));
        out.close();
        // The check comes after close, so it catches a failed open, a short write and a failed
        // flush alike, because each one sets the stream's fail state.
        if (!out) {
            error = "cannot write " + path.string();
            return false;
        }
    }
    return true;
}

}  // namespace sim
