// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "platform/device_system.h"
#include "platform/scheduler.h"
#include "sim/product.h"

namespace fuzzing {

// A device system in front of the simulated product whose replies the fuzzer rewrites. Each
// request first reaches the product, unless the input says it never arrives; then the input
// decides what the tool gets back: the product's reply as it is, a lost reply, another status
// and sense, another byte count, other data bytes, or the product losing power or restarting
// in the middle. Once the input runs out, the product answers unchanged.
class FuzzedReplies final : public platform::DeviceSystem {
  public:
    // What the tool got back for one request.
    struct Seen {
        std::vector<std::uint8_t> cdb;
        bool completed;
        std::uint8_t status;
        // True when the product did not answer GOOD but the rewritten reply says so.
        bool madeGood;
    };

    FuzzedReplies(platform::DeviceSystem& bus, std::shared_ptr<sim::Product> product,
                  platform::Scheduler& scheduler, FuzzInput& input)
        : bus_(bus), product_(std::move(product)), scheduler_(scheduler), input_(input) {}

    // Every request since the last call to forget(), in order.
    const std::vector<Seen>& seen() const { return seen_; }
    void forget() { seen_.clear(); }

    std::unique_ptr<platform::DiskInterfaceSet> presentDiskInterfaces() override {
        return bus_.presentDiskInterfaces();
    }
    platform::DeviceHandle open(const std::string& path) override;
    void setListener(Listener listener) override { bus_.setListener(std::move(listener)); }

  private:
    class Connection;
    bool carry(platform::DeviceHandle& device, platform::PassThroughRequest& request);

    platform::DeviceSystem& bus_;
    std::shared_ptr<sim::Product> product_;
    platform::Scheduler& scheduler_;
    FuzzInput& input_;
    std::vector<Seen> seen_;
};

}  // namespace fuzzing
