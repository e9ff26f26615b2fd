// SPDX-License-Identifier: Apache-2.0
#include "sim/fault_injection.h"

#include <algorithm>
#include <charconv>

#include "device/isp_commands.h"

namespace sim {

namespace {

struct KindName {
    FaultKind kind;
    std::string_view name;
};

// parseFault uses this table to turn names into kinds, and faultKindName uses it to turn kinds
// into names.
constexpr KindName kKinds[] = {
    {FaultKind::Transport, "transport"}, {FaultKind::CheckCondition, "check-condition"},
    {FaultKind::Timeout, "timeout"},     {FaultKind::Unplug, "unplug"},
    {FaultKind::Short, "short"},         {FaultKind::Corrupt, "corrupt"},
};

bool knownCommand(std::string_view name) {
    // A name is accepted only if it equals the name of one of the commands AllIspCommands lists.
    auto all = AllIspCommands();
    return std::any_of(all.begin(), all.end(),
                       [&](const IspCommand& command) { return command.name == name; });
}

}  // namespace

std::string_view faultKindName(FaultKind kind) {
    for (const KindName& k : kKinds)
        if (k.kind == kind) return k.name;
    // A kind missing from kKinds gives an empty name.
    return "";
}

// The accepted form is CMD[@N]:KIND[:COUNT]. For example, "CMD@3:timeout:2" fires a timeout on the
// third and fourth CMD requests. On failure the function fills error and returns nullopt. On
// success error is left unchanged.
std::optional<Fault> parseFault(std::string_view text, std::string& error) {
    std::size_t first = text.find(':');
    if (first == std::string_view::npos) {
        error = "fault '" + std::string(text) + "' is not CMD:KIND[:COUNT] (CMD or CMD@N)";
        return std::nullopt;
    }
    std::string_view command = text.substr(0, first);
    // Without @N, the fault applies from the first request on.
    unsigned from = 1;
    if (std::size_t at = command.find('@'); at != std::string_view::npos) {
        std::string_view fromText = command.substr(at + 1);
        auto [end, ec] = std::from_chars(fromText.data(), fromText.data() + fromText.size(), from);
        // from_chars must consume every character, so "@", "@3x" and "@0" are all rejected.
        if (ec != std::errc() || end != fromText.data() + fromText.size() || from == 0) {
            error = "fault '" + std::string(text) + "': '@" + std::string(fromText) +
                    "' is not @N with N a positive request number";
            return std::nullopt;
        }
        // The @N suffix is removed before the name is checked.
        command = command.substr(0, at);
    }
    std::string_view rest = text.substr(first + 1);
    std::size_t second = rest.find(':');
    // When there is no second colon, substr takes the whole rest as the kind.
    std::string_view kindText = rest.substr(0, second);
    if (!knownCommand(command)) {
        error = "fault '" + std::string(text) + "': unknown command '" + std::string(command) + "'";
        return std::nullopt;
    }
    auto kind = std::find_if(std::begin(kKinds), std::end(kKinds),
                             [&](const KindName& k) { return k.name == kindText; });
    if (kind == std::end(kKinds)) {
        error = "fault '" + std::string(text) + "': unknown kind '" + std::string(kindText) +
                "' (transport, check-condition, timeout, unplug, short or corrupt)";
        return std::nullopt;
    }
    // An empty count means the fault fires on every request from `from` on.
    Fault fault{std::string(command), kind->kind, std::nullopt, from};
    if (second != std::string_view::npos) {
        std::string_view countText = rest.substr(second + 1);
        unsigned count = 0;
        auto [end, ec] =
            std::from_chars(countText.data(), countText.data() + countText.size(), count);
        // The count must be all digits and positive, so ":0" and ":" are rejected.
        if (ec != std::errc() || end != countText.data() + countText.size() || count == 0) {
            error = "fault '" + std::string(text) + "': count '" + std::string(countText) +
                    "' is not a positive number";
            return std::nullopt;
        }
        fault.count = count;
    }
    return fault;
}

// Every fault for this command counts the request, even when another fault fires. Each fault's
// seen therefore stays equal to the request number. Only the first eligible fault, in list order,
// fires. For example, with from 2 and count 1: request 1 gives nothing, request 2 fires and the
// count drops to 0, and request 3 and later are skipped.
std::optional<FaultKind> FaultInjector::take(std::string_view command) {
    Fault* firing = nullptr;
    for (Fault& fault : faults_) {
        if (fault.command != command) continue;
        ++fault.seen;
        // Uses continue rather than break, so later faults still count this request.
        if (firing != nullptr || fault.seen < fault.from) continue;
        if (fault.count && *fault.count == 0) continue;
        firing = &fault;
    }
    if (firing == nullptr) return std::nullopt;
    // The count is used up only by the fault that actually fired.
    if (firing->count) --*firing->count;
    return firing->kind;
}

}  // namespace sim
