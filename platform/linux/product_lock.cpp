// SPDX-License-Identifier: Apache-2.0
#include "platform/linux/product_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace platform::linux_backend {

namespace {

// A USB port's name (1-1.2): digits, '-' and '.', nothing a path could be made of.
bool IsPortFileName(std::string_view port) {
    return !port.empty() && port.front() != '.' &&
           port.find_first_not_of("0123456789-.") == std::string_view::npos;
}

class PortHold final : public ProductHold {
  public:
    explicit PortHold(std::shared_ptr<PortLock> lock) : lock_(std::move(lock)) {}

  private:
    std::shared_ptr<PortLock> lock_;
};

}  // namespace

PortLocks::Taken PortLocks::take(const std::string& port) {
    std::lock_guard guard(mutex_);
    if (auto held = held_[port].lock()) return {held, false, {}};
    if (directory_.empty() || !IsPortFileName(port)) return {};
    const std::string file = directory_ + "/quill-pcisp-" + port + ".lock";
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
    // A file another user made: a lock all the same, without the process id.
    if (!fd.valid() && errno == EACCES) fd = UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) return {};
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) return {};
        Taken refused{nullptr, true, {}};
        char text[32] = {};
        ssize_t n = ::pread(fd.get(), text, sizeof text - 1, 0);
        std::string_view holder(text, n > 0 ? static_cast<std::size_t>(n) : 0);
        holder = holder.substr(0, holder.find('\n'));
        if (holder.find_first_not_of("0123456789") == std::string_view::npos)
            refused.holder = std::string(holder);
        return refused;
    }
    // Who holds it, for the others to say.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd.get(), 0) == 0) {
        [[maybe_unused]] auto n = ::pwrite(fd.get(), pid.data(), pid.size(), 0);
    }
    auto lock = std::make_shared<PortLock>(std::move(fd));
    held_[port] = lock;
    return {lock, false, {}};
}

std::string describeHeldProduct(const std::string& path, const std::string& port,
                                const std::string& holder) {
    std::string who = holder.empty() ? "another process" : "process " + holder;
    return "quill-pcisp: " + path + ": " + who + " is updating the product on port " + port +
           "; leaving it alone";
}

std::unique_ptr<ProductHold> LockedConnection::holdProduct() {
    if (!lock_) return nullptr;
    return std::make_unique<PortHold>(lock_);
}

}  // namespace platform::linux_backend
