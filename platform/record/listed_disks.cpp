// SPDX-License-Identifier: Apache-2.0
#include "platform/record/listed_disks.h"

namespace platform::record {

namespace {

// Far more disks than a machine holds: a set that never ends is read no further.
constexpr std::size_t kMaxDisks = 4096;

// Serves its own copy of a recorded listing. A query past the last disk answers as an absent disk
// would: false, or no value.
class RecordedSet final : public DiskInterfaceSet {
  public:
    explicit RecordedSet(std::vector<ListedDisk> disks) : disks_(std::move(disks)) {}

    bool exists(std::size_t index) const override { return index < disks_.size(); }
    std::optional<std::string> interfacePath(std::size_t index) const override {
        return exists(index) ? disks_[index].path : std::nullopt;
    }
    std::optional<std::string> compatibleId(std::size_t index) const override {
        return exists(index) ? disks_[index].compatibleId : std::nullopt;
    }
    bool hasParent(std::size_t index) const override {
        return exists(index) && disks_[index].hasParent;
    }
    std::optional<std::string> parentDeviceId(std::size_t index) const override {
        return exists(index) ? disks_[index].parentDeviceId : std::nullopt;
    }
    std::optional<std::string> port(std::size_t index) const override {
        return exists(index) ? disks_[index].port : std::nullopt;
    }

  private:
    std::vector<ListedDisk> disks_;
};

}  // namespace

// Asks the set about each index from 0 upward until it says a disk does not exist or 4096 have
// been read, and reads each field with its own call. A null set yields an empty listing with
// `obtained` false, which keeps it apart from a set that has no disks.
Listing readListing(const DiskInterfaceSet* set) {
    Listing listing;
    listing.obtained = set != nullptr;
    if (set == nullptr) return listing;
    for (std::size_t i = 0; i < kMaxDisks && set->exists(i); ++i) {
        ListedDisk disk;
        disk.path = set->interfacePath(i);
        disk.compatibleId = set->compatibleId(i);
        disk.hasParent = set->hasParent(i);
        disk.parentDeviceId = set->parentDeviceId(i);
        disk.port = set->port(i);
        listing.disks.push_back(std::move(disk));
    }
    return listing;
}

// A listing recorded from a null set gives back null, so the tool meets the same result as in the
// recorded run.
std::unique_ptr<DiskInterfaceSet> setOf(const Listing& listing) {
    if (!listing.obtained) return nullptr;
    return std::make_unique<RecordedSet>(listing.disks);
}

}  // namespace platform::record
