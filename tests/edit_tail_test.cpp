// A headless run keeps only the end of its edits' text: what it prints, the lines it counts and
// where it scrolls stay as with the whole text, and the text it keeps stays small.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/terminal/event_printer.h"
#include "platform/terminal/json_event_printer.h"
#include "res/resource.h"
#include "support/dialog_fixture.h"
#include "support/log_append_steps.h"

using testing_support::DialogFixture;
using testing_support::LogStep;

namespace {

// A dialog whose text and JSON printers record what they show.
struct PrintedDialog {
    explicit PrintedDialog(bool wholeText) {
        f.windows.keepWholeText(wholeText);
        f.windows.addObserver(&text);
        f.windows.addObserver(&json);
        f.start();
    }
    DialogFixture f;
    std::ostringstream textOut, jsonOut;
    platform::terminal::EventPrinter text{f.windows, textOut};
    platform::terminal::JsonEventPrinter json{f.windows, jsonOut};
};

TEST(EditTail, PrintsCountsAndScrollsAsTheWholeTextDoes) {
    PrintedDialog whole(true), tail(false);
    constexpr std::size_t kTail = platform::headless::HeadlessWindowSystem::kEditTailBytes;
    std::size_t longest = 0, longestWhole = 0;
    auto both = [&](const LogStep& step) {
        for (PrintedDialog* d : {&whole, &tail}) {
            if (step.kind == LogStep::Set)
                d->f.dlg().m_LogEdit.SetWindowText(step.text);
            else
                d->f.dlg().LogAppend(step.text);
        }
        const auto& w = whole.f.window().control(IDC_LOG);
        const auto& t = tail.f.window().control(IDC_LOG);
        ASSERT_EQ(tail.f.dlg().m_LogEdit.GetLineCount(), whole.f.dlg().m_LogEdit.GetLineCount());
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
    EXPECT_EQ(tail.textOut.str(), whole.textOut.str());
    EXPECT_EQ(tail.jsonOut.str(), whole.jsonOut.str());
    EXPECT_GT(longestWhole, 10 * kTail);
    EXPECT_LE(longest, 2 * kTail + 64);
}

}  // namespace
