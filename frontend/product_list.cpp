// SPDX-License-Identifier: Apache-2.0
#include "frontend/product_list.h"

#include <cstdio>

#include "frontend/simulation.h"
#include "frontend/update_driver.h"
#include "frontend/visible_text.h"
#include "platform/headless/headless_window_system.h"
#include "platform/terminal/json_line.h"

namespace frontend {

namespace {

// Four upper-case hex digits, zero-padded: 0x1a gives "001A". A 16-bit value never needs more than
// four.
std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

void PrintText(const ListedProduct& product, std::ostream& out) {
    // The mark comes before the serial, which is last: a device's serial cannot fake it.
    out << VisibleText(product.node) << "  " << CodeLocationName(product.location)
        << "  VID:" << Hex4(product.vid) << " PID:" << Hex4(product.pid)
        << (product.access == platform::NodeAccess::Denied ? "  no access" : "")
        << "  SN:" << VisibleText(product.serial) << '\n';
}

// The access key appears only for a Denied node; Unknown and allowed nodes carry none. Serial and
// node go in through SetText, as the summary's texts do.
void PrintJson(const ListedProduct& product, std::ostream& out) {
    auto event = platform::terminal::JsonEvent("product");
    event["location"] = CodeLocationName(product.location);
    event["vid"] = Hex4(product.vid);
    event["pid"] = Hex4(product.pid);
    platform::terminal::SetText(event, "serial", product.serial);
    platform::terminal::SetText(event, "node", product.node);
    if (product.access == platform::NodeAccess::Denied) event["access"] = "denied";
    out << platform::terminal::JsonLine(event) << '\n';
}

}  // namespace

std::string_view CodeLocationName(CodeLocation location) {
    // NotProduct falls out of the switch, as would any value the switch does not name, and gets
    // "not the product".
    switch (location) {
        case CodeLocation::MaskCode:
            return "Mask Code";
        case CodeLocation::ProtectCode:
            return "Protect_Code";
        case CodeLocation::OtaCode:
            return "OTA Code";
        case CodeLocation::ApplicationCode:
            return "Application Code";
        case CodeLocation::NotProduct:
            break;
    }
    return "not the product";
}

std::vector<ListedProduct> ListProducts(platform::DeviceSystem& devices) {
    std::vector<ListedProduct> products;
    auto interfaces = devices.presentDiskInterfaces();
    if (!interfaces) return products;
    // Indices are walked from zero until the first one that does not exist. A present interface
    // that fails any check below is skipped, not fatal.
    for (std::size_t index = 0; interfaces->exists(index); ++index) {
        auto path = interfaces->interfacePath(index);
        auto compatible = interfaces->compatibleId(index);
        if (!path || !compatible || !IsUsbStorageDisk(*compatible)) continue;
        if (!interfaces->hasParent(index)) continue;
        auto parentId = interfaces->parentDeviceId(index);
        if (!parentId) continue;
        auto identity = ParseParentDeviceId(*parentId);
        if (!identity) continue;
        CodeLocation location =
            ClassifyCodeLocation(identity->vid, identity->pid, identity->serial);
        // Only the USB identity decides: disks whose VID, PID and serial classify as NotProduct
        // are left out. Access is asked by path, and the port is taken as the listing gives it,
        // possibly none.
        if (location == CodeLocation::NotProduct) continue;
        products.push_back({location, identity->vid, identity->pid, identity->serial, *path,
                            devices.nodeAccess(*path), interfaces->port(index)});
    }
    return products;
}

int RunList(const Options& options, platform::DeviceSystem& devices,
            sim::SimulatedDeviceSystem* bus, std::ostream& out, std::ostream& err) {
    // The simulated product needs a clock to exist; nothing runs on it.
    platform::headless::HeadlessWindowSystem clock;
    std::shared_ptr<sim::Product> product;
    // The simulated product is started before listing, so it is on the bus the listing enumerates,
    // and the shared pointer held here keeps it until the function returns. A simulation that
    // cannot start ends the run with the bad-command-line status.
    if (options.scenario && bus != nullptr) {
        auto started = StartSimulation(options, *bus, clock, err);
        if (!started) return kExitBadCommandLine;
        product = *started;
    }

    auto products = ListProducts(devices);
    for (const ListedProduct& listed : products) {
        if (options.json) {
            PrintJson(listed, out);
        } else {
            PrintText(listed, out);
            // In text mode each denied node also gets its reason on err; in JSON the access key
            // carries it instead.
            if (listed.access == platform::NodeAccess::Denied)
                err << "quill-pcisp: " << VisibleText(listed.node) << ": "
                    << platform::kPermissionDeniedReason << '\n';
        }
    }
    // An empty list is NoProduct. It is told as a "no-product" outcome event in JSON, or otherwise
    // as a line on err.
    int status = products.empty() ? static_cast<int>(UpdateOutcome::NoProduct) : 0;
    if (options.json) {
        auto event = platform::terminal::JsonEvent("outcome");
        event["status"] = status;
        event["outcome"] = products.empty() ? "no-product" : "listed";
        out << platform::terminal::JsonLine(event) << '\n';
    } else if (products.empty()) {
        err << "quill-pcisp: no product present\n";
    }
    out.flush();
    return status;
}

}  // namespace frontend
