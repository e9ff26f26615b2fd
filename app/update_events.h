// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/device_failure.h"

// What the dialog does, as typed events beside its controls: every output other than the
// window itself (terminal text, JSON, the status line, --update's outcome, the line summary and
// window) is built on these, never on control ids, message texts or log lines read back.
namespace events {

// The banner's pictures.
enum class Banner { Standby, Ready, Updating, UpdateComplete, Fail };

// The message boxes the dialog shows.
enum class Message {
    Reconnect,       // an update failed or timed out: disconnect, reconnect, try again
    AlreadyUpdated,  // the device's firmware is current or newer
    NotSupported,    // the device's firmware cannot be updated by this tool
    FileNotSupported,
    Other,
};

// How a stage of Update F/W ended.
enum class StageEnd {
    Complete,        // "Update complete!"
    Restarting,      // the first stage is done; the device restarts for the second
    Failed,          // the FAIL path
    Refused,         // not supported
    AlreadyUpdated,  // nothing to do
    TimedOut,        // the device did not come back in time
};

// Where the device's controller runs its code, as its USB identity tells.
enum class CodeLocation { MaskCode, ProtectCode, ApplicationCode, OtaCode, Other };

struct DeviceSeen {
    std::string node;
    std::string port;  // empty when not known
    std::uint16_t vid = 0;
    std::uint16_t pid = 0;
    std::string serial;  // as the device reported it (it may hold any bytes)
    CodeLocation code = CodeLocation::Other;
};

enum class Memory { EF64, EF32_0 };

enum class Verdict { Antique, Old, Current, New, NoCode, Protect, NotJudged };

struct FirmwareJudged {
    Memory memory = Memory::EF64;
    std::string tag;      // "t.t.t.t"
    std::string version;  // "v.v.v.v"
    std::string name;     // the record's name bytes (any bytes)
    Verdict verdict = Verdict::NotJudged;
    // The version of the tool's own image it was judged against; empty when none was read.
    std::string imageVersion;
};

// What pressing "Update F/W" would do now, as the dialog has judged the product. None until it
// has a judgement: no usable product yet, its checks have not judged it, or an update runs.
enum class Assessment {
    None,
    UpdateAvailable,  // it would write the product's firmware
    Current,          // it would say the device is already updated
    NotSupported,     // it would refuse the device, or the tool's own image was rejected
    CannotUpdate,     // it would fail before sending anything: an image it writes is not known
};

struct RequestFailed {
    std::string node;
    std::string command;  // the vendor command's name, "open" for an open, or the CDB in hex
    platform::FailureKind kind = platform::FailureKind::Other;
    std::string text;
};

class UpdateEvents {
  public:
    virtual ~UpdateEvents() = default;
    // One log line as the dialog appended it, without its line end.
    virtual void logLine(std::string_view /*line*/) {}
    virtual void logCleared() {}
    virtual void banner(Banner /*banner*/) {}
    virtual void progress(int /*position*/, int /*maximum*/) {}
    virtual void updateButton(bool /*enabled*/) {}
    virtual void messageBox(Message /*kind*/, std::string_view /*text*/) {}
    virtual void stageEnded(StageEnd /*end*/) {}
    virtual void deviceSeen(const DeviceSeen& /*device*/) {}
    virtual void firmwareJudged(const FirmwareJudged& /*firmware*/) {}
    virtual void requestFailed(const RequestFailed& /*failure*/) {}
    // The user asked the run to stop (SIGINT, SIGTERM) while it was working.
    virtual void interrupted(int /*signal*/) {}
    // What a press would do changed (told at the end of a poller tick).
    virtual void assessed(Assessment /*assessment*/) {}
};

// Hands every event to each subscriber, in the order they subscribed.
class EventFanOut final : public UpdateEvents {
  public:
    void subscribe(UpdateEvents& subscriber) { subscribers_.push_back(&subscriber); }
    void unsubscribe(UpdateEvents& subscriber);

    void logLine(std::string_view line) override;
    void logCleared() override;
    void banner(Banner banner) override;
    void progress(int position, int maximum) override;
    void updateButton(bool enabled) override;
    void messageBox(Message kind, std::string_view text) override;
    void stageEnded(StageEnd end) override;
    void deviceSeen(const DeviceSeen& device) override;
    void firmwareJudged(const FirmwareJudged& firmware) override;
    void requestFailed(const RequestFailed& failure) override;
    void interrupted(int signal) override;
    void assessed(Assessment assessment) override;

  private:
    std::vector<UpdateEvents*> subscribers_;
};

// Names as the terminal and JSON outputs print them.
std::string_view BannerText(Banner banner);  // "Standby", "Ready", "Updating...", ...
std::string_view MessageName(Message kind);  // "reconnect", "already-updated", ...
std::string_view StageEndName(StageEnd end);
std::string_view CodeLocationName(CodeLocation code);
std::string_view MemoryName(Memory memory);  // "EF64", "EF32_0"
std::string_view VerdictName(Verdict verdict);
std::string_view AssessmentName(Assessment assessment);  // "update-available", ...

}  // namespace events
