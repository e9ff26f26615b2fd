// SPDX-License-Identifier: Apache-2.0
#include "app/update_events.h"

#include <algorithm>

namespace events {

void EventFanOut::unsubscribe(UpdateEvents& subscriber) {
    // Erase-remove drops every copy of the subscriber. If it subscribed twice, one unsubscribe
    // removes both. An unknown subscriber changes nothing.
    subscribers_.erase(std::remove(subscribers_.begin(), subscribers_.end(), &subscriber),
                       subscribers_.end());
}

void EventFanOut::logLine(std::string_view line) {
    // Each forwarder passes the call on, unchanged, to each subscriber in subscription order; with
    // no subscribers the event is dropped.
    for (auto* s : subscribers_) s->logLine(line);
}
void EventFanOut::logCleared() {
    for (auto* s : subscribers_) s->logCleared();
}
void EventFanOut::banner(Banner banner) {
    for (auto* s : subscribers_) s->banner(banner);
}
void EventFanOut::progress(int position, int maximum) {
    for (auto* s : subscribers_) s->progress(position, maximum);
}
void EventFanOut::updateButton(bool enabled) {
    for (auto* s : subscribers_) s->updateButton(enabled);
}
void EventFanOut::messageBox(Message kind, std::string_view text) {
    for (auto* s : subscribers_) s->messageBox(kind, text);
}
void EventFanOut::stageEnded(StageEnd end) {
    for (auto* s : subscribers_) s->stageEnded(end);
}
void EventFanOut::deviceSeen(const DeviceSeen& device) {
    for (auto* s : subscribers_) s->deviceSeen(device);
}
void EventFanOut::firmwareJudged(const FirmwareJudged& firmware) {
    for (auto* s : subscribers_) s->firmwareJudged(firmware);
}
void EventFanOut::requestFailed(const RequestFailed& failure) {
    for (auto* s : subscribers_) s->requestFailed(failure);
}
void EventFanOut::interrupted(int signal) {
    // The signal number is passed through as received.
    for (auto* s : subscribers_) s->interrupted(signal);
}
void EventFanOut::assessed(Assessment assessment) {
    // The fan-out passes every assessment on as it comes. It does not check whether the value has
    // changed; ReportAssessment does that.
    for (auto* s : subscribers_) s->assessed(assessment);
}

// Returns the banner's display text. A value outside the enum falls through the switch and gives
// an empty string.
std::string_view BannerText(Banner banner) {
    switch (banner) {
        case Banner::Standby:
            return "Standby";
        case Banner::Ready:
            return "Ready";
        case Banner::Updating:
            return "Updating...";
        case Banner::UpdateComplete:
            return "Update complete!";
        case Banner::Fail:
            return "FAIL";
    }
    return "";
}

// Message::Other and any value outside the enum both print as "other".
std::string_view MessageName(Message kind) {
    switch (kind) {
        case Message::Reconnect:
            return "reconnect";
        case Message::AlreadyUpdated:
            return "already-updated";
        case Message::NotSupported:
            return "not-supported";
        case Message::FileNotSupported:
            return "file-not-supported";
        case Message::Other:
            break;
    }
    return "other";
}

// A value outside the enum prints as "failed", the same as StageEnd::Failed, so an unknown end
// never looks like a success.
std::string_view StageEndName(StageEnd end) {
    switch (end) {
        case StageEnd::Complete:
            return "complete";
        case StageEnd::Restarting:
            return "restarting";
        case StageEnd::Failed:
            return "failed";
        case StageEnd::Refused:
            return "refused";
        case StageEnd::AlreadyUpdated:
            return "already-updated";
        case StageEnd::TimedOut:
            return "timed-out";
    }
    return "failed";
}

// CodeLocation::Other and any value outside the enum both print as "other".
std::string_view CodeLocationName(CodeLocation code) {
    switch (code) {
        case CodeLocation::MaskCode:
            return "mask";
        case CodeLocation::ProtectCode:
            return "protect";
        case CodeLocation::ApplicationCode:
            return "application";
        case CodeLocation::OtaCode:
            return "ota";
        case CodeLocation::Other:
            break;
    }
    return "other";
}

std::string_view MemoryName(Memory memory) {
    // Any value other than EF64 prints as "EF32_0".
    return memory == Memory::EF64 ? "EF64" : "EF32_0";
}

// NotJudged and any value outside the enum both print as "not-judged".
std::string_view VerdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::Antique:
            return "antique";
        case Verdict::Old:
            return "old";
        case Verdict::Current:
            return "current";
        case Verdict::New:
            return "new";
        case Verdict::NoCode:
            return "no-code";
        case Verdict::Protect:
            return "protect";
        case Verdict::NotJudged:
            break;
    }
    return "not-judged";
}

// A value outside the enum prints as "none", the same as Assessment::None.
std::string_view AssessmentName(Assessment assessment) {
    switch (assessment) {
        case Assessment::None:
            return "none";
        case Assessment::UpdateAvailable:
            return "update-available";
        case Assessment::Current:
            return "current";
        case Assessment::NotSupported:
            return "not-supported";
        case Assessment::CannotUpdate:
            return "cannot-update";
    }
    return "none";
}

}  // namespace events
