// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sim {

// One request as it reached the product.
struct TraceEntry {
    std::array<std::uint8_t, 16> cdb{};
    std::uint8_t cdbLength = 0;
    std::uint8_t dataIn = 0;
    std::uint32_t transferLength = 0;
    // What the host sent, for data-out requests; kept only when the trace keeps data.
    std::vector<std::uint8_t> dataOut;
};

// "cdb: FF 62 23 00 ... dir=in len=0": the CDB's own bytes in upper-case hex, the direction
// and the transfer length.
std::string formatTraceLine(const TraceEntry& entry);

// The requests the product was handed: a listener sees each as it arrives; entries() holds
// what the trace was asked to keep, in order. By default it keeps nothing, so a product that
// runs for hours holds no more than one that has just started.
class RequestTrace {
  public:
    using Listener = std::function<void(const TraceEntry&)>;
    enum class Keep {
        Nothing,          // only the listener sees the requests
        Requests,         // each request without its data: what a trace line shows
        RequestsAndData,  // also what each data-out request carried
    };

    void keep(Keep what) { keep_ = what; }
    // A request with the data it carries to the product (empty for data-in).
    void record(const TraceEntry& entry, std::span<const std::uint8_t> dataOut);
    void setListener(Listener listener) { listener_ = std::move(listener); }
    const std::vector<TraceEntry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

  private:
    Keep keep_ = Keep::Nothing;
    std::vector<TraceEntry> entries_;
    Listener listener_;
};

}  // namespace sim
