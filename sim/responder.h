// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/scheduler.h"
#include "sim/code_location.h"
#include "sim/eflash.h"
#include "sim/product.h"
#include "sim/simulated_device_system.h"
#include "tools/firmware_layout.h"

namespace sim {

// A controller that costs next to nothing per request, to measure the tool on its own. It
// answers the command set as the product does, from the code location it runs in, restarts and
// comes back on the bus the same way, but of what it is sent it keeps only the head of each
// main body (five cipher blocks deciphered: the identity record and the command level). Every
// checksum passes and nothing is copied or traced.
class Responder final : public RequestTarget, public std::enable_shared_from_this<Responder> {
  public:
    // What a memory holds, as far as the responder keeps it.
    struct Memory {
        bool programmed = false;  // its main area was written since it was last erased
        IdentityRecord record = erasedRecord();
        CommandLevel level = CommandLevel::Antique;

        // A memory of the product, taken as it is.
        static Memory of(const EFlash& memory);
        static IdentityRecord erasedRecord();
    };

    // Powered off and off the bus; `bus` and `scheduler` must outlive it.
    static std::shared_ptr<Responder> create(SimulatedDeviceSystem& bus,
                                             platform::Scheduler& scheduler, ProductOptions options,
                                             Memory ef64, Memory ef32_0);

    void plugIn();
    void unplug();
    bool onBus() const { return onBus_; }
    CodeLocation location() const { return location_; }
    const Memory& ef64() const { return ef64_; }
    const Memory& ef32_0() const { return ef32_0_; }

    bool passThrough(platform::PassThroughRequest& request) override;

    // Adds the time each answer takes (monotonic clock) to `total`; null stops it. For the
    // benchmarks, which leave the stand-in's own work out of the tool's cost.
    void timeAnswers(std::chrono::nanoseconds* total) { answerTime_ = total; }

  private:
    bool answer(platform::PassThroughRequest& request);

    Responder(SimulatedDeviceSystem& bus, platform::Scheduler& scheduler, ProductOptions options,
              Memory ef64, Memory ef32_0);

    bool holdsOtaCode() const;
    CodeLocation bootSelection() const;
    void attachAs(CodeLocation location);
    void leaveBus();
    void restartInto(CodeLocation location);
    // The deciphered head of a main body; empty without a key.
    std::optional<std::vector<std::uint8_t>> headOf(std::span<const std::uint8_t> body) const;

    SimulatedDeviceSystem& bus_;
    platform::Scheduler& scheduler_;
    ProductOptions options_;
    Memory ef64_;
    Memory ef32_0_;
    bool onBus_ = false;
    CodeLocation location_ = CodeLocation::MaskCode;
    std::uint64_t epoch_ = 0;
    std::optional<std::uint8_t> keySlot_;
    std::optional<IdentityRecord> imageRecord_;
    std::chrono::nanoseconds* answerTime_ = nullptr;
};

// Takes the product's place: unplugs it and plugs in a responder with its options and what its
// memories hold.
std::shared_ptr<Responder> replaceWithResponder(Product& product, SimulatedDeviceSystem& bus,
                                                platform::Scheduler& scheduler);

}  // namespace sim
