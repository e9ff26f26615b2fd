// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "linux/mock_testbed.h"
#include "linux/sg_responder.h"
#include "sim/product.h"

namespace linux_testing {

// Keeps the mocked sysfs in step with a simulated product: while the product is on its bus, a
// USB disk with the product's identity is in the testbed and its sg node answers from the
// product; when it leaves or changes identity, the node's removal is announced and the disk
// removed. The product may leave during a request (on umockdev's thread); the testbed follows
// at the next sync, on the test's thread.
// Where the product's disk appears, and how a product that other threads drive is shared.
struct TestbedPlacement {
    int firstNumber = 250;  // the node number of its first appearance
    std::string port;       // its USB port at every appearance; empty: "1-<number>"
    // When set, held around each request the product answers and each look at its state.
    std::mutex* guard = nullptr;
    // Called after each request the product answered, on umockdev's thread, with whether the
    // product is now off the bus; the request returns when it returns.
    std::function<void(bool left)> afterRequest;
    // Called once a node of the product is gone from the testbed, before its answering ends.
    std::function<void()> removed;
};

class ProductOnTestbed {
  public:
    ProductOnTestbed(MockTestbed& bed, std::shared_ptr<sim::Product> product,
                     TestbedPlacement placement = {})
        : bed_(bed),
          product_(std::move(product)),
          placement_(std::move(placement)),
          nextNumber_(placement_.firstNumber) {}
    ~ProductOnTestbed();

    // True when the testbed changed.
    bool sync();
    int requests() const { return requests_; }

  private:
    void detach();

    MockTestbed& bed_;
    std::shared_ptr<sim::Product> product_;
    TestbedPlacement placement_;
    std::optional<MockDisk> disk_;
    std::unique_ptr<SgResponder> responder_;
    std::string shownId_;
    int requests_ = 0;  // answered by earlier nodes
    // Each appearance gets a node of its own, as the kernel hands out the next free sg number.
    int nextNumber_;
};

}  // namespace linux_testing
