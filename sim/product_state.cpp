// SPDX-License-Identifier: Apache-2.0
#include "sim/product_state.h"

namespace sim {

namespace {

// Copies the main area, then every information page in page order.
ProductState::Memory contentsOf(const EFlash& memory) {
    ProductState::Memory held;
    held.main.assign(memory.main().begin(), memory.main().end());
    for (std::size_t page = 0; page < memory.infoPageCount(); ++page) {
        auto bytes = memory.infoPage(page);
        held.infoPages.emplace_back(bytes.begin(), bytes.end());
    }
    return held;
}

// EraseAndWrite makes the saved bytes replace the memory's contents rather than combine with them.
// Pages past the saved count are left as they are.
void fill(EFlash& memory, const ProductState::Memory& held) {
    memory.writeMain(held.main, EFlash::WriteMode::EraseAndWrite);
    for (std::size_t page = 0; page < held.infoPages.size(); ++page)
        memory.writeInfoPage(page, held.infoPages[page], EFlash::WriteMode::EraseAndWrite);
}

}  // namespace

// The location comes from runningLocation(), so a product caught mid-restart is saved as already
// in its target location.
ProductState stateOf(const Product& product) {
    ProductState state;
    state.maskVariant = product.options().maskVariant;
    state.serial = product.options().serial;
    state.otaSerial = product.options().otaSerial;
    state.running = product.running();
    state.location = product.runningLocation();
    // A pending restart clears what the running code held.
    if (product.onBus()) {
        state.keySlot = product.keySlot();
        state.imageRecord = product.imageRecord();
    }
    state.ef64 = contentsOf(product.ef64());
    state.ef32_0 = contentsOf(product.ef32_0());
    return state;
}

std::shared_ptr<Product> restoreProduct(const ProductState& state, SimulatedDeviceSystem& bus,
                                        platform::Scheduler& scheduler, ProductOptions options) {
    options.maskVariant = state.maskVariant;
    options.serial = state.serial;
    options.otaSerial = state.otaSerial;
    // Memories are filled before plugIn or resume, because plugIn's boot selection reads them.
    auto product = Product::create(bus, scheduler, std::move(options));
    fill(product->ef64(), state.ef64);
    fill(product->ef32_0(), state.ef32_0);
    if (state.running)
        product->resume(state.location, state.keySlot, state.imageRecord);
    else
        product->plugIn();
    return product;
}

}  // namespace sim
