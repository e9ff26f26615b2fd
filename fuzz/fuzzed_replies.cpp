// SPDX-License-Identifier: Apache-2.0
#include "fuzz/fuzzed_replies.h"

#include <algorithm>

#include "device/isp_commands.h"

namespace fuzzing {

namespace {

enum Action : std::uint8_t {
    kAsIs,
    kNeverArrives,    // not completed, the product never saw it
    kReplyLost,       // the product acted on it, the tool hears nothing
    kStatusAndSense,  // another status byte and sense data
    kByteCount,       // another count of bytes moved, even more than asked for
    kDataBytes,       // data-in: other bytes in the reply
    kPowerLoss,       // the product loses power during the request, comes back later
    kRestart,         // the product restarts right after answering
    kActions
};

constexpr std::uint64_t kTickMs = 1000;

}  // namespace

class FuzzedReplies::Connection final : public platform::DeviceConnection {
  public:
    Connection(FuzzedReplies& owner, platform::DeviceHandle device)
        : owner_(owner), device_(std::move(device)) {}
    bool passThrough(platform::PassThroughRequest& request) override {
        return owner_.carry(device_, request);
    }

  private:
    FuzzedReplies& owner_;
    platform::DeviceHandle device_;
};

platform::DeviceHandle FuzzedReplies::open(const std::string& path) {
    platform::DeviceHandle device = bus_.open(path);
    if (!device.valid()) return device;
    return platform::DeviceHandle(std::make_unique<Connection>(*this, std::move(device)));
}

bool FuzzedReplies::carry(platform::DeviceHandle& device, platform::PassThroughRequest& request) {
    auto action = static_cast<Action>(input_.byte() % kActions);
    bool completed = false;
    if (action == kNeverArrives) {
        request.scsiStatus = 0;
        request.bytesTransferred = 0;
    } else if (action == kPowerLoss) {
        // The product's own power-loss fault: a write in progress lands half.
        for (const IspCommand& command : AllIspCommands())
            if (request.cdbLength > 1 && command.opcode == request.cdb[1])
                product_->faults().add({std::string(command.name), sim::FaultKind::Unplug, 1});
        device.passThrough(request);
        product_->faults().clear();
        product_->unplug();
        std::uint64_t awayMs = (input_.byte() % 16) * kTickMs;
        std::weak_ptr<sim::Product> product = product_;
        scheduler_.schedule(awayMs, [product] {
            if (auto p = product.lock()) p->plugIn();
        });
    } else {
        completed = device.passThrough(request);
    }
    const bool productGood = completed && request.scsiStatus == platform::kScsiStatusGood;

    switch (action) {
        case kReplyLost:
            completed = false;
            break;
        case kStatusAndSense: {
            request.scsiStatus = input_.byte();
            auto sense = input_.bytes(input_.byte() % (request.sense.size() + 1));
            std::copy(sense.begin(), sense.end(), request.sense.begin());
            break;
        }
        case kByteCount:
            request.bytesTransferred = input_.u32();
            break;
        case kDataBytes:
            if (request.dataIn && request.dataBuffer != nullptr) {
                std::size_t at = input_.u16() % (request.dataTransferLength + 1);
                auto data = input_.bytes(request.dataTransferLength - at);
                std::copy(data.begin(), data.end(), request.dataBuffer + at);
            }
            break;
        case kRestart:
            product_->unplug();
            product_->plugIn();
            break;
        default:
            break;
    }
    bool toolGood = completed && request.scsiStatus == platform::kScsiStatusGood;
    seen_.push_back(
        {{request.cdb.begin(), request.cdb.begin() + std::min<std::size_t>(request.cdbLength, 16)},
         completed,
         request.scsiStatus,
         toolGood && !productGood});
    return completed;
}

}  // namespace fuzzing
