// SPDX-License-Identifier: Apache-2.0
#include "support/test_resources.h"

#include "device/isp_commands.h"
#include "res/resource.h"
#include "res/templates.h"

namespace testing_support {

namespace {

// The images every TestResources holds from construction; find() and load() know only these ids
// until set() adds others.
const int kImageIds[] = {IDR_RESERVED_134,  IDR_EF64_INFO,     IDR_EF32_0_INFO,   IDR_EF64_MAIN_1,
                         IDR_EF64_MAIN_2,   IDR_EF64_MAIN_3,   IDR_EF64_MAIN_4,   IDR_EF64_MAIN_5,
                         IDR_EF32_0_MAIN_1, IDR_EF32_0_MAIN_2, IDR_EF32_0_MAIN_3, IDR_EF32_0_MAIN_4,
                         IDR_EF32_0_MAIN_5};

// Byte size per image: 256 for IDR_RESERVED_134, kInfoImageSize for the two information images,
// and kMainImageSize for every other id, including ids not in kImageIds.
std::size_t SizeOf(int id) {
    if (id == IDR_RESERVED_134) return 256;
    if (id == IDR_EF64_INFO || id == IDR_EF32_0_INFO) return kInfoImageSize;
    return kMainImageSize;
}

}  // namespace

TestResources::TestResources() {
    for (int id : kImageIds)
        data_[id] = std::vector<std::uint8_t>(SizeOf(id), static_cast<std::uint8_t>(id));
    // Only these two string ids are filled from res::loadString; any other id reads as empty until
    // setString sets it.
    strings_[IDS_ABOUTBOX] = std::string(res::loadString(IDS_ABOUTBOX));
    strings_[IDS_HELP] = std::string(res::loadString(IDS_HELP));
}

// Delegates to the default constructor first, so an id the base cannot find or load keeps its
// pattern image; strings never come from the base.
TestResources::TestResources(const platform::ResourceProvider& base) : TestResources() {
    for (int id : kImageIds) {
        auto handle = base.find(id);
        if (!handle) continue;
        if (auto data = base.load(*handle)) data_[id].assign(data->data, data->data + data->size);
    }
}

const std::uint8_t* TestResources::dataOf(int id) const {
    auto it = data_.find(id);
    return it == data_.end() ? nullptr : it->second.data();
}

std::optional<platform::ResourceHandle> TestResources::find(int id) const {
    // An id marked unfindable stays hidden even while its data is present.
    if (unfindable_.count(id) || !data_.count(id)) return std::nullopt;
    return platform::ResourceHandle{id};
}

std::optional<platform::ResourceData> TestResources::load(platform::ResourceHandle handle) const {
    // Unloadable is checked before presence, so a handle that find() returned can still fail to
    // load. The returned pointer refers into data_ and stays valid only until set() replaces that
    // id.
    if (unloadable_.count(handle.id)) return std::nullopt;
    auto it = data_.find(handle.id);
    if (it == data_.end()) return std::nullopt;
    return platform::ResourceData{it->second.data(), it->second.size()};
}

std::string TestResources::loadString(int id) const {
    auto it = strings_.find(id);
    return it == strings_.end() ? std::string() : it->second;
}

}  // namespace testing_support
