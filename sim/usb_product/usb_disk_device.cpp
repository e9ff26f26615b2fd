// SPDX-License-Identifier: Apache-2.0
#include "sim/usb_product/usb_disk_device.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/code_location.h"
#include "sim/usb_product/bulk_only.h"
#include "sim/usb_product/memory_summary.h"

namespace usb_product {

namespace {

// Bulk transfers are split into reads and writes of at most this many bytes.
constexpr std::size_t kChunk = 16384;  // a multiple of every bulk packet size
constexpr std::uint8_t kGetMaxLun = 0xFE;
constexpr std::uint8_t kMassStorageReset = 0xFF;
// Sent to the bulk thread at shutdown to break it out of a blocking endpoint read.
constexpr int kWakeSignal = SIGUSR2;
// A controller that restarts after a command finishes sending its status before it drops off
// the bus; the host needs a moment to take that status in.
constexpr std::uint64_t kLeaveAfterStatusMs = 50;

// The handler does nothing, so the wake signal interrupts a system call with EINTR instead of
// ending the process as the default action would.
void ignoreSignal(int) {}

// Reads what the host sends in the data stage: `length` bytes, fewer when it stops early.
std::vector<std::uint8_t> readDataOut(int fd, std::uint32_t length) {
    std::vector<std::uint8_t> data(length);
    std::size_t got = 0;
    while (got < length) {
        std::size_t want = std::min<std::size_t>(kChunk, length - got);
        ssize_t n = ::read(fd, data.data() + got, want);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
        // A read shorter than asked for means the host ended the data stage early, so nothing more
        // is awaited.
        if (static_cast<std::size_t>(n) < want) break;
    }
    data.resize(got);
    return data;
}

bool writeAll(int fd, const std::uint8_t* data, std::size_t length) {
    std::size_t sent = 0;
    while (sent < length) {
        std::size_t want = std::min<std::size_t>(kChunk, length - sent);
        ssize_t n = ::write(fd, data + sent, want);
        // A failed or zero-byte write gives up at once and reports failure to the caller.
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::string identityText(const UsbIdentity& identity) {
    char text[16];
    // Vendor and product are four hex digits each: 0x12ab and 0x0001 with serial S give "12ab:0001
    // S".
    std::snprintf(text, sizeof text, "%04x:%04x", identity.vendorId, identity.productId);
    return std::string(text) + " " + identity.serial;
}

}  // namespace

UsbDiskDevice::UsbDiskDevice(Setup setup, UsbIdentity foreign)
    : setup_(std::move(setup)), foreign_(std::move(foreign)) {
    if (setup_.mountPoint.empty()) setup_.mountPoint = "/dev/ffs-" + setup_.name;
    // Counts every removal reported on the simulated bus. Reconcile compares this count with the
    // one at bind time, so a product that left and returned between two passes still rejoins.
    bus_.setListener([this](platform::DeviceEvent event) {
        if (event == platform::DeviceEvent::Removal) ++removals_;
    });
    // Until a product is set, the disk has no vendor target, so vendor commands fail as unknown
    // opcodes.
    disk_ = std::make_unique<ScsiDisk>(DiskIdentity{"Other", "USB Disk"}, nullptr);
}

UsbDiskDevice::~UsbDiskDevice() {
    // Clears the listener so that the bus no longer holds a callback into this object once it is
    // destroyed.
    bus_.setListener({});
}

void UsbDiskDevice::setProduct(std::shared_ptr<sim::Product> product) {
    std::lock_guard lock(mutex_);
    product_ = std::move(product);
    // The disk is replaced under the lock so the bulk thread never runs a command on a
    // half-replaced one; the new disk's counts start at zero.
    disk_ = std::make_unique<ScsiDisk>(DiskIdentity{"Quill", "Flash Disk"}, product_.get());
}

bool UsbDiskDevice::wantedOnBus() const {
    // A foreign disk always wants to be on the bus.
    return product_ ? product_->onBus() : true;
}

UsbIdentity UsbDiskDevice::wantedIdentity() const {
    if (!product_) return foreign_;
    sim::CodeLocation location = product_->location();
    sim::UsbIdentity usb = sim::usbIdentityOf(location);
    // The identity follows where the product's code runs; in OtaCode it shows the OTA serial
    // instead of the usual one.
    return {usb.vendorId, usb.productId,
            location == sim::CodeLocation::OtaCode ? product_->options().otaSerial
                                                   : product_->options().serial};
}

void UsbDiskDevice::wake() {
    std::uint64_t one = 1;
    (void)!::write(wakeFd_.get(), &one, sizeof one);
}

int UsbDiskDevice::run(std::ostream& log) {
    std::string error;
    // With no controller named, the first one found is used.
    if (setup_.udc.empty()) setup_.udc = ConfigfsGadget::firstUdc();
    if (setup_.udc.empty()) {
        log << "no USB device controller\n";
        return 1;
    }
    gadget_ = ConfigfsGadget::create(setup_.name, error);
    if (!gadget_) {
        log << "gadget: " << error << "\n";
        return 1;
    }
    functionFs_ = FunctionFs::open(setup_.name, setup_.mountPoint, error);
    if (!functionFs_) {
        log << "function: " << error << "\n";
        return 1;
    }
    wakeFd_ = platform::linux_backend::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));

    // The bulk thread keeps the wake signal; the others arrive on the signal descriptor.
    struct sigaction action {};
    // The empty handler, with no SA_RESTART flag, makes pthread_kill end a blocking read in the
    // bulk thread with EINTR.
    action.sa_handler = ignoreSignal;
    ::sigaction(kWakeSignal, &action, nullptr);
    sigset_t handled;
    // These signals are blocked before the bulk thread starts, so it inherits the mask and they
    // arrive only through the signal descriptor.
    sigemptyset(&handled);
    for (int signal : {SIGINT, SIGTERM, SIGUSR1}) sigaddset(&handled, signal);
    ::pthread_sigmask(SIG_BLOCK, &handled, nullptr);
    platform::linux_backend::UniqueFd signals(::signalfd(-1, &handled, SFD_CLOEXEC));
    if (!wakeFd_.valid() || !signals.valid()) {
        log << "event descriptors: " << std::strerror(errno) << "\n";
        return 1;
    }
    // Only a foreign disk watches its host nodes.
    if (!product_) nodeWatch_.emplace(foreign_.vendorId, foreign_.productId, foreign_.serial);
    // The thread starts only after the function and descriptors exist, since it reads the
    // endpoints at once.
    bulkThread_ = std::thread([this, &log] { serveBulk(log); });

    // Brings the gadget onto the bus before the first poll; its result can shorten the first
    // timeout.
    int leaveInMs = reconcile(log);
    // A stop waits for a restart in progress to land, so that the state reported at the end
    // is where the product runs, not where it was a moment before it restarted.
    bool stopRequested = false;
    while (!stopping_) {
        int timeout;
        {
            std::lock_guard lock(mutex_);
            // The nearest due work sets how long poll may sleep; -1 means indefinitely.
            timeout = scheduler_.msUntilNext();
        }
        bool lookForNodes = nodeWatch_ && !nodeWatch_->watching() && gadget_->bound();
        // While the gadget is bound but its nodes are not yet found, the loop polls at least every
        // 100 ms to look for them.
        if (lookForNodes && (timeout < 0 || timeout > 100)) timeout = 100;
        // A delayed bus departure shortens the timeout to the moment it may happen.
        if (leaveInMs >= 0 && (timeout < 0 || timeout > leaveInMs)) timeout = leaveInMs;
        std::array<pollfd, 4> fds{{{functionFs_->controlFd(), POLLIN, 0},
                                   {signals.get(), POLLIN, 0},
                                   {wakeFd_.get(), POLLIN, 0},
                                   {nodeWatch_ ? nodeWatch_->fd() : -1, POLLIN, 0}}};
        // Interrupted polls are retried, and any other error ends the loop.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        if (fds[0].revents & POLLIN) handleControl(log);
        if (fds[1].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(signals.get(), &info, sizeof info) == sizeof info) {
                if (info.ssi_signo == SIGUSR1) {
                    std::lock_guard lock(mutex_);
                    // SIGUSR1 powers the product back on; any other handled signal, SIGINT or
                    // SIGTERM, asks to stop.
                    if (product_) product_->plugIn();
                } else {
                    stopRequested = true;
                }
            }
        }
        // Draining the counter clears its readiness; the wake only needed poll to return.
        if (fds[2].revents & POLLIN) {
            std::uint64_t count;
            (void)!::read(wakeFd_.get(), &count, sizeof count);
        }
        if (fds[3].revents & POLLIN) nodeWatch_->readEvents();
        {
            std::lock_guard lock(mutex_);
            // Due work runs under the lock shared with the bulk thread.
            scheduler_.runDue();
        }
        // Reconciles after every pass, because a signal, a work item or a finished command may
        // have changed whether, and with which identity, the product wants to be on the bus.
        leaveInMs = reconcile(log);
        if (stopRequested) {
            std::lock_guard lock(mutex_);
            // The stop lands only when no work is pending and no departure is waiting.
            if (scheduler_.msUntilNext() < 0 && leaveInMs < 0) stopping_ = true;
        }
        // Once the nodes are found, they are listed in the log.
        if (lookForNodes && nodeWatch_->tryWatch()) {
            log << "watching";
            for (const auto& node : nodeWatch_->nodes()) log << ' ' << node;
            log << std::endl;
        }
    }

    if (gadget_->bound() && !gadget_->unbind(error)) log << "unbind: " << error << "\n";
    // The bulk thread may wait in a read for an endpoint that will never be enabled again.
    while (bulkThread_.joinable()) {
        ::pthread_kill(bulkThread_.native_handle(), kWakeSignal);
        // The signal is repeated every 10 ms until the bulk thread reports it is done, in case one
        // arrives before it blocks in a read.
        bool done;
        {
            std::lock_guard lock(mutex_);
            done = bulkDone_;
        }
        if (done)
            bulkThread_.join();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

int UsbDiskDevice::reconcile(std::ostream& log) {
    bool onBus;
    UsbIdentity identity;
    std::uint64_t removals;
    std::uint64_t sinceStatusMs;
    {
        std::lock_guard lock(mutex_);
        // The bus is left alone while a command is underway, so its data and status are not cut
        // off. The bulk thread wakes the loop when the command finishes.
        if (commandInProgress_) return -1;
        onBus = wantedOnBus();
        identity = wantedIdentity();
        removals = removals_;
        // statusSentMs_ starts at 0, so before any status has been sent this is the time since
        // start.
        sinceStatusMs = scheduler_.nowMs() - statusSentMs_;
    }
    std::string error;
    // Leaves the bus when the product is off it, has gone away and come back since binding, or now
    // shows another identity.
    if (gadget_->bound() && (!onBus || removals != boundRemovals_ || boundIdentity_ != identity)) {
        if (sinceStatusMs < kLeaveAfterStatusMs)
            return static_cast<int>(kLeaveAfterStatusMs - sinceStatusMs);
        if (!gadget_->unbind(error)) log << "unbind: " << error << "\n";
        log << "left the bus" << std::endl;
        boundIdentity_.reset();
    }
    if (!gadget_->bound() && onBus) {
        // The identity is set before binding, since the host reads it on attach. With the unbind
        // above, a changed identity rejoins in this same call.
        if (!gadget_->setIdentity(identity.vendorId, identity.productId, identity.serial, error) ||
            !gadget_->bind(setup_.udc, error)) {
            log << "attach: " << error << "\n";
            // A failed attach is tried again in a second.
            return 1000;
        }
        boundIdentity_ = identity;
        // Records the removals seen at bind time; a later count that differs means the product
        // left.
        boundRemovals_ = removals;
        log << "on the bus as " << identityText(identity) << std::endl;
    }
    return -1;
}

void UsbDiskDevice::handleControl(std::ostream& log) {
    auto event = functionFs_->readControlEvent();
    if (!event || event->kind != ControlEvent::Kind::Setup) return;
    const ControlRequest& request = event->setup;
    // GET MAX LUN, a class request to the interface, is answered with 0: a single logical unit.
    if (request.requestType == 0xA1 && request.request == kGetMaxLun && request.length >= 1) {
        const std::uint8_t maxLun = 0;
        functionFs_->replyControl({&maxLun, 1});
    } else if (request.requestType == 0x21 && request.request == kMassStorageReset &&
               request.length == 0) {
        // The reset is acknowledged and logged, and nothing else is reset here.
        functionFs_->acknowledgeControl();
        log << "mass storage reset" << std::endl;
    } else {
        // Any other setup request is refused with a stall.
        functionFs_->stallControl(request);
    }
}

void UsbDiskDevice::serveBulk(std::ostream& log) {
    const int in = functionFs_->bulkInFd();
    const int out = functionFs_->bulkOutFd();
    std::array<std::uint8_t, kCommandWrapperSize> wrapper;
    while (!stopping_) {
        // Blocks until the host sends a command wrapper or the read is interrupted.
        ssize_t got = ::read(out, wrapper.data(), wrapper.size());
        if (got < 0) {
            // The endpoint went away with the bus; the next read waits until it is back.
            if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        // The parser gets only the bytes read, so it is left to reject a short wrapper.
        auto command = parseCommandWrapper({wrapper.data(), static_cast<std::size_t>(got)});
        if (!command) {
            // Not a command: both pipes stay halted until the host resets the device.
            functionFs_->haltBulkIn();
            functionFs_->haltBulkOut();
            continue;
        }
        std::vector<std::uint8_t> dataOut;
        // The data stage of a data-out command is read before the command runs, so the disk sees
        // the host's bytes.
        if (!command->dataIn && command->dataTransferLength != 0)
            dataOut = readDataOut(out, command->dataTransferLength);
        if (setup_.logCommands) {
            char line[96];
            std::snprintf(line, sizeof line, "command %u: %02X %02X %s %u", command->tag,
                          command->cdb[0], command->cdb[1], command->dataIn ? "in" : "out",
                          command->dataTransferLength);
            log << line << std::endl;
        }

        DiskReply reply;
        {
            std::lock_guard lock(mutex_);
            // Marks the command as underway so that reconcile will not change the bus until its
            // status is sent.
            commandInProgress_ = true;
            // Runs under the lock because vendor commands reach the product, which the main loop
            // also drives.
            reply = disk_->execute(*command, dataOut);
            // A product that is still there but did not complete the command has lost track
            // of it; one that left the bus answers nothing.
            if (!reply.status && wantedOnBus()) {
                reply.status = CommandStatus::PhaseError;
                reply.residue = command->dataTransferLength;
            }
        }
        bool sent = false;
        // With no status, nothing is written at all.
        if (reply.status) {
            sent = true;
            // Data is written only when the host expects a data-in stage of nonzero length.
            if (command->dataIn && command->dataTransferLength != 0) {
                if (!reply.dataIn.empty())
                    sent = writeAll(in, reply.dataIn.data(), reply.dataIn.size());
                // Less data than asked for in whole packets: a halt ends the data stage.
                if (sent && reply.dataIn.size() < command->dataTransferLength &&
                    reply.dataIn.size() % 64 == 0)
                    functionFs_->haltBulkIn();
            }
            // The status wrapper follows the data and is skipped when writing the data failed.
            auto status = statusWrapper(command->tag, reply.residue, *reply.status);
            if (sent) sent = writeAll(in, status.data(), status.size());
        }
        if (setup_.logCommands)
            log << "status " << command->tag << ": "
                << (reply.status ? static_cast<int>(*reply.status) : -1) << " residue "
                << reply.residue << (sent ? "" : " not sent") << std::endl;
        {
            std::lock_guard lock(mutex_);
            commandInProgress_ = false;
            // The time of the last status sent lets reconcile delay leaving the bus.
            if (sent) statusSentMs_ = scheduler_.nowMs();
        }
        // Wakes the main loop so it reconciles now that no command is underway.
        wake();
    }
    std::lock_guard lock(mutex_);
    // Tells the shutdown loop that it may join this thread.
    bulkDone_ = true;
}

void UsbDiskDevice::printState(std::ostream& out) const {
    // Reads the product and disk under the same lock the other threads use.
    std::lock_guard lock(mutex_);
    if (product_) {
        out << "location: " << sim::codeLocationName(product_->location()) << "\n";
        out << "on bus: " << (product_->onBus() ? "yes" : "no") << "\n";
        out << "EF64: " << memorySummary(product_->ef64()) << "\n";
        out << "EF32_0: " << memorySummary(product_->ef32_0()) << "\n";
    }
    out << "commands: " << disk_->commandCount() << "\n";
    out << "vendor commands: " << disk_->vendorCommandCount() << "\n";
    if (nodeWatch_) {
        out << "watched nodes: " << nodeWatch_->nodes().size() << "\n";
        out << "opens: " << nodeWatch_->opens() << "\n";
    }
}

}  // namespace usb_product
