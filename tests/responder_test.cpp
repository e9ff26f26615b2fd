// SPDX-License-Identifier: Apache-2.0
// The responder that stands for the product when the tool's own cost is measured: the tool
// completes its updates against it and it then runs what the tool sent.
#include <gtest/gtest.h>

#include <algorithm>

#include "res/resource.h"
#include "sim/responder.h"
#include "support/product_fixture.h"
#include "tools/demo_set.h"
#include "tools/image_builder.h"

using testing_support::ProductFixture;

namespace {

struct ResponderCase {
    const char* scenario;
    int ticksBeforeClick;
    int ticksAfterClick;
    int set;  // the image set the device runs afterwards
};

TEST(Responder, TheToolCompletesItsUpdatesAndTheResponderRunsWhatItWasSent) {
    for (const ResponderCase& c :
         {ResponderCase{"mask0210", 3, 0, 1}, ResponderCase{"application-old", 1, 10, 2}}) {
        SCOPED_TRACE(c.scenario);
        ProductFixture f(c.scenario);
        auto responder = sim::replaceWithResponder(*f.product, f.devices, f.windows);
        f.windows.processPending();
        f.startQuiet();
        f.windows.tick(c.ticksBeforeClick);
        ASSERT_TRUE(f.updateEnabled());
        f.windows.click(IDC_UPDATE_FW);
        f.windows.tick(c.ticksAfterClick);
        const auto log = f.logLines();
        EXPECT_NE(std::find(log.begin(), log.end(), "Updat FW.... Update complete !!"), log.end());
        f.windows.tick(6);
        EXPECT_EQ(responder->location(), sim::CodeLocation::ApplicationCode);
        EXPECT_EQ(responder->ef64().record,
                  sim::identityRecord(sim::demoFirmware(sim::FlashMemory::EF64, c.set)));
        EXPECT_EQ(f.product->trace().entries().size(), 0u);
    }
}

}  // namespace
