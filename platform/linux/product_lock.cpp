// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/product_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <ctime>
#include <string_view>

#include "platform/linux/sysfs_reads.h"

namespace platform::linux_backend {

namespace {

// A USB port's name (1-1.2): digits, '-' and '.', nothing a path could be made of.
bool IsPortFileName(std::string_view port) {
    // A name starting with '.' is refused, so "." or ".." cannot become a file name. "1-1.2"
    // passes, while "../x" fails both on its first character and on the '/'.
    return !port.empty() && port.front() != '.' &&
           port.find_first_not_of("0123456789-.") == std::string_view::npos;
}

// What holdProduct hands out: it shares the PortLock, so the port stays locked while the hold
// lives, and leaving() records the product's departure in the lock file.
class PortHold final : public ProductHold {
  public:
    explicit PortHold(std::shared_ptr<PortLock> lock) : lock_(std::move(lock)) {}
    void leaving() override { lock_->markLeaving(); }

  private:
    std::shared_ptr<PortLock> lock_;
};

// The lock file's text: the holder's process id, then maybe the product's departure.
struct LockText {
    std::string holder;
    std::optional<std::string> leavingDevice;
    std::int64_t leavingMs = 0;
    std::string leavingOwner;
};

// Reads at most 95 bytes from offset 0, so the text stays terminated. For "4321\nleaving 7 120000
// 4321.1\n" the result is holder "4321", device "7", ms 120000 and owner "4321.1".
LockText ReadLockText(int fd) {
    char text[96] = {};
    ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    std::string_view rest(text, n > 0 ? static_cast<std::size_t>(n) : 0);
    auto line = [&rest] {
        auto end = rest.find('\n');
        std::string_view first = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        return first;
    };
    LockText lock;
    std::string_view holder = line();
    // An empty first line also passes here and leaves holder empty.
    if (holder.find_first_not_of("0123456789") == std::string_view::npos)
        lock.holder = std::string(holder);
    std::string_view leaving = line();
    constexpr std::string_view kWord = "leaving ";
    if (!leaving.starts_with(kWord)) return lock;
    leaving.remove_prefix(kWord.size());
    auto space = leaving.find(' ');
    if (space == 0 || space == std::string_view::npos) return lock;
    std::string_view device = leaving.substr(0, space);
    std::string_view ms = leaving.substr(space + 1);
    auto [end, error] = std::from_chars(ms.data(), ms.data() + ms.size(), lock.leavingMs);
    // A number must be followed by a space. leavingDevice is set last, so any malformed part
    // leaves it unset and the record counts as no departure.
    if (error != std::errc{} || end == ms.data() + ms.size() || *end != ' ') return lock;
    lock.leavingOwner = std::string(ms.substr(end - ms.data() + 1));
    lock.leavingDevice = std::string(device);
    return lock;
}

}  // namespace

PortProbe systemPortProbe() {
    PortProbe probe;
    probe.deviceNumber = [](const std::string& port) {
        return readSysfsAttribute("/sys/bus/usb/devices/" + port + "/devnum");
    };
    probe.nowMs = [] {
        timespec now{};
        ::clock_gettime(CLOCK_BOOTTIME, &now);
        // Milliseconds on the boot clock: 5 s and 250000000 ns give 5250.
        return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    };
    return probe;
}

PortLocks::PortLocks(std::string directory, PortProbe probe)
    : directory_(std::move(directory)), probe_(std::move(probe)) {
    // The counter is shared by every PortLocks in the process, so two device systems in one
    // process get different owners, such as "4321.1" and "4321.2", and each can tell its own
    // departure record from the other's.
    static std::atomic<unsigned> systems{0};
    owner_ = std::to_string(::getpid()) + "." + std::to_string(++systems);
}

// Writes the pid, then "leaving <devnum> <now> <owner>". take() later compares devnum with the
// port's current device number to decide whether the product sent away is still there.
void PortLock::markLeaving() {
    auto device = probe_.deviceNumber(port_);
    if (!device) return;  // already gone
    std::string text = std::to_string(::getpid()) + "\nleaving " + *device + " " +
                       std::to_string(probe_.nowMs()) + " " + owner_ + "\n";
    // A file another user made is open read-only: no departure then, as no process id.
    if (::ftruncate(fd_.get(), 0) == 0) {
        [[maybe_unused]] auto n = ::pwrite(fd_.get(), text.data(), text.size(), 0);
    }
}

// A port already held in this process shares its live lock instead of opening the file again. An
// empty Taken, neither refused nor locked, lets the open go ahead without a lock when locks are
// off, the name is refused or the file cannot be opened.
PortLocks::Taken PortLocks::take(const std::string& port) {
    std::lock_guard guard(mutex_);
    if (auto held = held_[port].lock()) return {held, false, false, {}};
    if (directory_.empty() || !IsPortFileName(port)) return {};
    const std::string file = directory_ + "/quill-pcisp-" + port + ".lock";
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    // A file another user made: a lock all the same, without the process id.
    if (!fd.valid() && errno == EACCES) fd = UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return {};
    // LOCK_NB fails at once instead of waiting. EWOULDBLOCK means another holder has the port, and
    // its pid is read from the file for the message.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return {};
        return {nullptr, true, false, ReadLockText(fd.get()).holder};
    }
    // Free, but the product an earlier holder sent away may still be here: another device
    // system's keeps this one off; this one's own stays written while it looks at its product.
    LockText last = ReadLockText(fd.get());
    // With leavingMs 100000 and now 103000, since is 3000; the product counts as sent away only
    // below kLeavingBoundMs and with an unchanged device number. A negative since is ignored.
    std::int64_t since = probe_.nowMs() - last.leavingMs;
    bool sentAway = last.leavingDevice && since >= 0 && since < kLeavingBoundMs &&
                    probe_.deviceNumber(port) == last.leavingDevice;
    if (sentAway && last.leavingOwner != owner_) return {nullptr, true, true, last.holder};
    // Who holds it, for the others to say.
    std::string pid = std::to_string(::getpid()) + "\n";
    // While its own departure record applies, the record is kept rather than replaced by the pid.
    if (!sentAway && ::ftruncate(fd.get(), 0) == 0) {
        [[maybe_unused]] auto n = ::pwrite(fd.get(), pid.data(), pid.size(), 0);
    }
    auto lock = std::make_shared<PortLock>(std::move(fd), port, owner_, probe_);
    // held_ holds only a weak reference: once every holder drops the lock, the entry expires and
    // the next take reopens the file.
    held_[port] = lock;
    return {lock, false, false, {}};
}

std::string describeHeldProduct(const std::string& path, const std::string& port,
                                const PortLocks::Taken& taken) {
    // The holder is empty when the text had no pid, so the line then names another process.
    std::string who = taken.holder.empty() ? "another process" : "process " + taken.holder;
    if (taken.leaving)
        return "quill-pcisp: " + path + ": the product on port " + port +
               " is restarting after an update by " + who + "; leaving it alone";
    return "quill-pcisp: " + path + ": " + who + " is updating the product on port " + port +
           "; leaving it alone";
}

std::unique_ptr<ProductHold> LockedConnection::holdProduct() {
    // Null when the open took no port lock.
    if (!lock_) return nullptr;
    return std::make_unique<PortHold>(lock_);
}

}  // namespace platform::linux_backend
