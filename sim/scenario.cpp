// SPDX-License-Identifier: Apache-2.0
#include "sim/scenario.h"

#include <algorithm>
#include <array>

#include "tools/image_builder.h"

namespace sim {

namespace {

// The only names makeScenario accepts; scenarioNames returns this array as it stands, so its order
// is the order callers see.
constexpr std::array<std::string_view, 10> kNames{
    "none",
    "mask0210",
    "mask0110",
    "protect",
    "application-old",
    "application-current",
    "application-new",
    "application-antique",
    "application-nomatch",
    "ota",
};

// The minor argument becomes the second element of the second array; it is the only thing that
// tells the application-old, application-current and application-new scenarios apart (1, 2 and 3).
Firmware ef64Firmware(std::uint8_t minor, std::string name,
                      CommandLevel level = CommandLevel::Current) {
    return {{1, 2, 3, 4}, {100, minor, 0, 0}, std::move(name), level};
}

// OTA code one version below the carried image (1.2.0.0).
Firmware olderOtaFirmware(std::string name) {
    return {{7, 8, 9, 10}, {1, 1, 0, 0}, std::move(name)};
}

// The kind chooses which plain information page goes into every information page of `memory`, so
// it has to match the memory being written.
void install(EFlash& memory, const Firmware& firmware, FlashMemory kind) {
    installFirmware(memory, plainMainBody(firmware), plainInfoPage(kind));
}

}  // namespace

std::span<const std::string_view> scenarioNames() {
    return kNames;
}

void installFirmware(EFlash& memory, std::span<const std::uint8_t> plainBody,
                     std::span<const std::uint8_t> plainInfoPage) {
    // EraseAndWrite on the main area and on each page leaves nothing of the earlier content; every
    // information page gets the same bytes, and a memory with no information pages gets only its
    // main body.
    memory.writeMain(plainBody, EFlash::WriteMode::EraseAndWrite);
    for (std::size_t page = 0; page < memory.infoPageCount(); ++page)
        memory.writeInfoPage(page, plainInfoPage, EFlash::WriteMode::EraseAndWrite);
}

std::optional<std::shared_ptr<Product>> makeScenario(std::string_view name,
                                                     SimulatedDeviceSystem& bus,
                                                     platform::Scheduler& scheduler,
                                                     std::string& error, ProductOptions options) {
    // The name is checked before "none" is tested, so an unknown name gives an empty optional
    // while "none" gives an optional that holds a null pointer.
    if (std::find(kNames.begin(), kNames.end(), name) == kNames.end()) {
        error = "unknown scenario '" + std::string(name) + "'";
        return std::nullopt;
    }
    if (name == "none") return std::shared_ptr<Product>();

    // `options` is a copy, so this changes only this product; apart from the mask variant,
    // mask0110 is built the same way as mask0210.
    if (name == "mask0110") options.maskVariant = MaskVariant::V0110;
    auto product = Product::create(bus, scheduler, std::move(options));
    EFlash& ef64 = product->ef64();
    EFlash& ef32 = product->ef32_0();
    const std::string app = "QPL_F_TR52_64_APP_001";
    const std::string ota = "QPL_F_TR52_64_OTA_001";

    // Each branch writes one or both memories; application-nomatch leaves EF32_0 erased, and ota
    // leaves EF64 erased.
    if (name == "protect") {
        installFirmware(ef32, plainProtectedLoaderBody(), plainInfoPage(FlashMemory::EF32_0));
    } else if (name == "application-old") {
        install(ef64, ef64Firmware(1, app), FlashMemory::EF64);
        install(ef32, olderOtaFirmware(ota), FlashMemory::EF32_0);
    } else if (name == "application-current") {
        install(ef64, ef64Firmware(2, app), FlashMemory::EF64);
        install(ef32, olderOtaFirmware(ota), FlashMemory::EF32_0);
    } else if (name == "application-new") {
        install(ef64, ef64Firmware(3, app), FlashMemory::EF64);
        install(ef32, olderOtaFirmware(ota), FlashMemory::EF32_0);
    } else if (name == "application-antique") {
        install(ef64, ef64Firmware(0, app, CommandLevel::Antique), FlashMemory::EF64);
        install(ef32, olderOtaFirmware(ota), FlashMemory::EF32_0);
    } else if (name == "application-nomatch") {
        install(ef64, ef64Firmware(1, "OTHER_PRODUCT_APP_001"), FlashMemory::EF64);
    } else if (name == "ota") {
        install(ef32, olderOtaFirmware("QPL_F_TR52_64_OTA_002"), FlashMemory::EF32_0);
    }
    // mask0210 and mask0110: both memories erased.
    product->plugIn();
    return product;
}

}  // namespace sim
