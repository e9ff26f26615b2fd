// SPDX-License-Identifier: Apache-2.0
#include "support/product_bench.h"

namespace testing_support {

ProductBench::ProductBench(sim::ProductOptions options)
    : product(sim::Product::create(bus, clock, std::move(options))) {
    // Keeping data as well as requests lets tests inspect the payloads the product received.
    product->trace().keep(sim::RequestTrace::Keep::RequestsAndData);
}

ProductBench::Result ProductBench::send(const IspCommand& command, std::uint8_t argument,
                                        std::span<const std::uint8_t> dataOut) {
    Result result;
    auto cdb = BuildCdb(command, Tail::Zero, argument);
    std::copy(cdb.begin(), cdb.end(), result.request.cdb.begin());
    // The CDB is copied into the request's own array, and cdbLength from the command says how many
    // of its bytes count.
    result.request.cdbLength = command.cdbLength;
    result.request.dataIn = command.direction;
    std::vector<std::uint8_t> out(dataOut.begin(), dataOut.end());
    if (command.direction == 1) {
        // A data-in buffer is prefilled with 0xEE so unwritten bytes stand out, and it is trimmed
        // to bytesTransferred afterwards; a 64-byte read that moves 16 bytes returns 16.
        result.dataIn.assign(command.transferLength, 0xEE);
        result.request.dataBuffer = result.dataIn.data();
        result.request.dataTransferLength = command.transferLength;
    } else if (command.transferLength != 0) {
        // The payload is copied into `out`, which lives until send returns. A command with zero
        // transfer length sends no buffer even when dataOut is given.
        result.request.dataBuffer = out.data();
        result.request.dataTransferLength = static_cast<std::uint32_t>(out.size());
    }
    // Each send opens the disk afresh at the product's current disk path.
    platform::DeviceHandle handle = bus.open(product->options().diskPath);
    result.completed = handle.passThrough(result.request);
    result.dataIn.resize(result.request.bytesTransferred);
    return result;
}

bool ProductBench::good(const IspCommand& command, std::uint8_t argument,
                        std::span<const std::uint8_t> dataOut) {
    Result result = send(command, argument, dataOut);
    // A request that completed with any status other than GOOD counts as not good.
    return result.completed && result.request.scsiStatus == platform::kScsiStatusGood;
}

std::optional<std::string> ProductBench::parentId() {
    auto set = bus.presentDiskInterfaces();
    // Scans the present interfaces until exists fails, returning nullopt when the set is null or
    // no interface has the product's path.
    for (std::size_t i = 0; set && set->exists(i); ++i)
        if (set->interfacePath(i) == product->options().diskPath) return set->parentDeviceId(i);
    return std::nullopt;
}

std::span<const std::uint8_t> slice(const std::vector<std::uint8_t>& image, std::size_t offset,
                                    std::size_t length) {
    // The span views the vector without copying, so the image must outlive it.
    return std::span<const std::uint8_t>(image).subspan(offset, length);
}

}  // namespace testing_support
