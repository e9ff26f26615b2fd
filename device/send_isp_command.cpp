// SPDX-License-Identifier: Apache-2.0
#include "device/send_isp_command.h"

#include "device/send_scsi_command.h"

bool SendIspCommand(const IspChannel& channel, const IspCommand& command, Tail tail,
                    std::uint8_t argument, const std::uint8_t* image) {
    // Stays null for DataSource::None, so the transport gets no buffer together with a zero
    // transfer length.
    std::uint8_t* buffer = nullptr;
    switch (command.data) {
        case DataSource::None:
            break;
        case DataSource::ReplyBuffer:
            buffer = channel.reply;
            break;
        case DataSource::MainImageHead:
            // The transport only reads a data-out buffer.
            buffer = const_cast<std::uint8_t*>(image);
            break;
        case DataSource::MainImageBody:
        case DataSource::InfoImagePage:
            // Both slices skip the image's first 0x200 bytes; the null test comes before the
            // addition, so no offset is taken from a null pointer.
            buffer = image ? const_cast<std::uint8_t*>(image + kImageBodyOffset) : nullptr;
            break;
    }
    // Checked after the buffer is chosen but before the CDB is built, so nothing reaches the
    // device when an image-sourced command has no image.
    if (command.data != DataSource::None && command.data != DataSource::ReplyBuffer &&
        image == nullptr)
        return false;
    auto cdb = BuildCdb(command, tail, argument);
    return SendSCSICommand(
        channel, cdb.data(), command.cdbLength, buffer, command.transferLength, command.direction,
        command.reply == Reply::Unread ? ShortDataIn::Accepted : ShortDataIn::Fails);
}
