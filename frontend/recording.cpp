// SPDX-License-Identifier: Apache-2.0
#include "frontend/recording.h"

#include <sys/utsname.h>

#include "platform/record/recording_device_system.h"
#include "platform/stop_signals.h"
#include "res/embedded_resources.h"
#include "res/resource.h"
#include "sim/simulated_device_system.h"

namespace frontend {

namespace {

// The firmware images the tool sends; data-out taken from them is recorded by reference.
const std::vector<int> kImageIds = {
    IDR_RESERVED_134,  IDR_EF64_INFO,     IDR_EF32_0_INFO,   IDR_EF64_MAIN_1,   IDR_EF64_MAIN_2,
    IDR_EF64_MAIN_3,   IDR_EF64_MAIN_4,   IDR_EF64_MAIN_5,   IDR_EF32_0_MAIN_1, IDR_EF32_0_MAIN_2,
    IDR_EF32_0_MAIN_3, IDR_EF32_0_MAIN_4, IDR_EF32_0_MAIN_5,
};

// Joins the uname system name, release, version and machine with spaces, or gives "unknown" when
// uname fails.
std::string Kernel() {
    struct utsname name {};
    if (::uname(&name) != 0) return "unknown";
    return std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
}

}  // namespace

int WithRecording(const Options& options, platform::DeviceSystem& devices,
                  sim::SimulatedDeviceSystem* bus, std::ostream& err,
                  const std::function<int(platform::DeviceSystem&)>& run) {
    // Without --record the run goes straight to the given devices and nothing is written.
    if (!options.record) return run(devices);
    platform::record::Header header;
    header.toolVersion = QUILL_VERSION;
    header.kernel = Kernel();
    header.tickMs = static_cast<std::uint32_t>(options.tickMs);
    header.update = options.update;
    header.all = options.all;
    header.serialsMasked = options.recordMaskSerial;
    header.simulated = options.scenario.has_value();
    std::string problem;
    auto writer = platform::record::RecordingWriter::create(*options.record, header, problem);
    // A file that cannot be created ends the run before anything reaches the devices.
    if (!writer) {
        err << "quill-pcisp: --record " << *options.record << ": " << problem << "\n";
        return kExitBadCommandLine;
    }
    // Static, so the embedded images are built once and outlive every recording made in the
    // process.
    static const res::EmbeddedResources resources;
    platform::record::RecordingDeviceSystem::Settings settings{
        platform::record::ImagePayloads(resources, kImageIds), options.recordMaskSerial, {}};
    // Only with a simulated bus does the recorder learn how many requests each path received;
    // otherwise that setting stays empty.
    if (bus != nullptr)
        settings.sentCount = [bus](const std::string& path) { return bus->requestCount(path); };
    int status;
    {
        // The recorder lives only in this block, so it is gone before the status is returned.
        // finish() records whether a stop signal arrived, along with the status. A recording that
        // is not kept is reported but leaves the run's status unchanged.
        platform::record::RecordingDeviceSystem recorder(devices, *writer, std::move(settings));
        status = run(recorder);
        platform::record::End end{platform::stopSignalReceived(), status};
        if (!recorder.finish(end, problem))
            err << "quill-pcisp: --record " << *options.record
                << ": the recording was not kept: " << problem << "\n";
    }
    return status;
}

}  // namespace frontend
