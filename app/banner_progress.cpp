// SPDX-License-Identifier: Apache-2.0
#include "app/quill_pcisp_dlg.h"
#include "res/resource.h"

namespace {

// Maps a banner bitmap id to its event value. Only the four ids listed get their own value; every
// other id, the standby bitmap among them, is reported as Standby.
events::Banner BannerOf(int bitmapId) {
    switch (bitmapId) {
        case IDB_READY:
            return events::Banner::Ready;
        case IDB_UPDATING:
            return events::Banner::Updating;
        case IDB_UPDATE_COMPLETE:
            return events::Banner::UpdateComplete;
        case IDB_FAIL:
            return events::Banner::Fail;
        default:
            return events::Banner::Standby;
    }
}

std::string Dotted(const FwIdentity& record, std::size_t offset) {
    std::string text;
    for (std::size_t i = 0; i < 4; ++i) {
        if (i != 0) text += '.';
        text += std::to_string(record.raw[offset + i]);
    }
    return text;
}

}  // namespace

void CQuillPCISPDlg::SetBanner(int bitmapId) {
    // The bitmap is loaded before listeners hear of it, so the window and the event agree.
    m_StatusBanner.LoadBitmaps(bitmapId);
    Events().banner(BannerOf(bitmapId));
}

void CQuillPCISPDlg::ProgressAdvance() {
    // Goes through SetProgressPos, so an event is sent only when the control's position actually
    // moves.
    SetProgressPos(m_Progress.GetPos() + 1);
}

void CQuillPCISPDlg::SetProgressRange(int low, int high) {
    m_Progress.SetRange(low, high);
    // The top is kept here because SetProgressPos reports m_nProgressHigh instead of asking the
    // control.
    m_nProgressHigh = high;
    // A range change is always reported, with the control's current position.
    Events().progress(m_Progress.GetPos(), high);
}

void CQuillPCISPDlg::SetProgressPos(int pos) {
    int before = m_Progress.GetPos();
    m_Progress.SetPos(pos);
    // The position is read back instead of using `pos`, so the event carries what the control
    // really holds. Comparing it with `before` drops repeated sets that change nothing.
    int after = m_Progress.GetPos();
    if (after != before) Events().progress(after, m_nProgressHigh);
}

void CQuillPCISPDlg::EnableUpdateButton(bool enable) {
    bool before = m_UpdateButton.IsWindowEnabled();
    m_UpdateButton.EnableWindow(enable);
    // Fires only when the enabled state really changes; the event carries the requested value.
    if (m_UpdateButton.IsWindowEnabled() != before) Events().updateButton(enable);
}

void CQuillPCISPDlg::ShowMessage(events::Message kind, const std::string& text) {
    // Listeners hear of the box before the host shows it.
    Events().messageBox(kind, text);
    Host()->messageBox(text);
}

void CQuillPCISPDlg::EndStage(events::StageEnd end) {
    // Both end with a jump: the product restarts, and whoever listens may end this process.
    bool jumped = end == events::StageEnd::Complete || end == events::StageEnd::Restarting;
    // The hold is let go before listeners are told, because a listener may end the process.
    // Failed, Refused, AlreadyUpdated and TimedOut leave the hold in place.
    if (jumped && m_UpdateHold) m_UpdateHold->leaving();
    Events().stageEnded(end);
}

void CQuillPCISPDlg::FirmwareJudged(events::Memory memory, const FwIdentity* record,
                                    events::Verdict verdict, const FwIdentity* image) {
    events::FirmwareJudged judged;
    judged.memory = memory;
    judged.verdict = verdict;
    // With no record, tag, version and name stay empty and only memory, verdict and imageVersion
    // are filled.
    if (record != nullptr) {
        judged.tag = Dotted(*record, FwIdentity::kTagOffset);
        judged.version = Dotted(*record, FwIdentity::kVersionOffset);
        // The name ends at its first zero byte. A name that fills all kNameLength bytes has no
        // terminator and is taken whole.
        for (std::size_t i = 0; i < FwIdentity::kNameLength; ++i) {
            std::uint8_t byte = record->raw[FwIdentity::kNameOffset + i];
            if (byte == 0) break;
            judged.name += static_cast<char>(byte);
        }
    }
    // Only the version is taken from the tool's image; without one, imageVersion stays empty.
    if (image != nullptr) judged.imageVersion = Dotted(*image, FwIdentity::kVersionOffset);
    Events().firmwareJudged(judged);
}
