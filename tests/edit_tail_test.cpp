// SPDX-License-Identifier: Apache-2.0
// A headless run keeps only the end of its edits' text: the lines it counts and where it
// scrolls stay as with the whole text, and the text it keeps stays small. (What a run prints
// comes from the dialog's events, not from the window's text.)
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "res/resource.h"
#include "support/dialog_fixture.h"
#include "support/log_append_steps.h"

using testing_support::DialogFixture;
using testing_support::LogStep;

namespace {

TEST(EditTail, CountsAndScrollsAsTheWholeTextDoes) {
    DialogFixture whole, tail;
    tail.windows.keepWholeText(false);
    whole.start();
    tail.start();
    constexpr std::size_t kTail = platform::headless::HeadlessWindowSystem::kEditTailBytes;
    std::size_t longest = 0, longestWhole = 0;
    auto both = [&](const LogStep& step) {
        for (DialogFixture* f : {&whole, &tail}) {
            if (step.kind == LogStep::Set)
                f->dlg().m_LogEdit.SetWindowText(step.text);
            else
                f->dlg().LogAppend(step.text);
        }
        const auto& w = whole.window().control(IDC_LOG);
        const auto& t = tail.window().control(IDC_LOG);
        ASSERT_EQ(tail.dlg().m_LogEdit.GetLineCount(), whole.dlg().m_LogEdit.GetLineCount());
        ASSERT_EQ(t.firstVisibleLine, w.firstVisibleLine);
        ASSERT_TRUE(w.text.ends_with(t.text));
        longest = std::max(longest, t.text.size());
        longestWhole = std::max(longestWhole, w.text.size());
    };
    // Each round: a long log (far more than the tail), then every shape of line and text on
    // top of it, a cleared log among them.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 2000; ++i) both({LogStep::Append, "SendSCSICommand FAIL : >0x2<"});
        for (const LogStep& step : testing_support::LogSteps()) both(step);
    }
    EXPECT_GT(longestWhole, 10 * kTail);
    EXPECT_LE(longest, 2 * kTail + 64);
}

}  // namespace
