// SPDX-License-Identifier: Apache-2.0
#include "support/product_fixture.h"

#include <algorithm>
#include <stdexcept>

#include "res/embedded_resources.h"
#include "sim/scenario.h"

namespace testing_support {

ProductFixture::ProductFixture(const std::string& scenario, sim::ProductOptions options) {
    // Embedded resources are installed before the scenario and dialog exist.
    resources = TestResources(res::EmbeddedResources());
    std::string error;
    // An unknown scenario throws with makeScenario's error, failing the test at construction;
    // "none" leaves product null, which the trace calls below allow for.
    auto made = sim::makeScenario(scenario, devices, windows, error, std::move(options));
    if (!made) throw std::invalid_argument(error);
    product = *made;
    if (product) product->trace().keep(sim::RequestTrace::Keep::RequestsAndData);
    // The arrival of the product happened before the dialog existed.
    windows.processPending();
}

CQuillPCISPDlg& ProductFixture::startQuiet() {
    CQuillPCISPDlg& d = start();
    // Clearing the log, resetting the count of seen lines and discarding the trace make later
    // newLogLines and takeTrace report only what follows start-up.
    d.OnClear();
    seenLines_ = 0;
    takeTrace();
    return d;
}

std::vector<std::string> ProductFixture::newLogLines() {
    std::vector<std::string> lines = logLines();
    // min covers a log shorter than what was seen: with 5 lines seen and 3 now, from is 3 and
    // nothing is returned.
    std::size_t from = std::min(seenLines_, lines.size());
    seenLines_ = lines.size();
    return {lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end()};
}

std::vector<std::string> ProductFixture::takeTrace() {
    std::vector<std::string> lines;
    if (!product) return lines;
    for (const auto& entry : product->trace().entries())
        lines.push_back(sim::formatTraceLine(entry));
    // Taking empties the trace, so each entry is returned once.
    product->trace().clear();
    return lines;
}

void PlaceRecord(sim::EFlash& memory, const std::array<std::uint8_t, 64>& record) {
    // The main area is erased first so the new record replaces the old one whole.
    memory.eraseMain();
    memory.writeMain(record, sim::EFlash::WriteMode::EraseAndWrite);
}

std::array<std::uint8_t, 64> MakeRecord(std::array<std::uint8_t, 4> tag,
                                        std::array<std::uint8_t, 4> version,
                                        const std::string& name) {
    // Zero-filled 64 bytes take the tag at 7 to 10 and the version at 11 to 14. The name goes from
    // 32, cut to 24 bytes; a shorter name leaves zeros after it that end it.
    std::array<std::uint8_t, 64> r{};
    std::copy(tag.begin(), tag.end(), r.begin() + 7);
    std::copy(version.begin(), version.end(), r.begin() + 11);
    std::copy_n(name.begin(), std::min<std::size_t>(name.size(), 24), r.begin() + 32);
    return r;
}

}  // namespace testing_support
