// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "platform/qt/display_check.h"
#include "platform/qt/file_filter.h"

namespace {

using platform::qt::nameFilters;

TEST(FileFilters, TranslateEachNameAndPatternPair) {
    using Filters = std::vector<std::string>;
    // Each "name|pattern|" pair becomes "name (pattern)" with "*.*" shown as "*", and the double
    // bar ends the list.
    EXPECT_EQ(nameFilters("Image file(*.BINX)|*.BINX|All files(*.*)|*.*||"),
              (Filters{"Image file(*.BINX) (*.BINX)", "All files(*.*) (*)"}));
    EXPECT_EQ(nameFilters("All files(*.*)|*.*||"), (Filters{"All files(*.*) (*)"}));
    // Semicolons between patterns become spaces, and nothing after the first "||" is read, so the
    // "Never" pair is dropped.
    EXPECT_EQ(nameFilters("Images|*.bin;*.binx||Never|*.x|"), (Filters{"Images (*.bin *.binx)"}));
    // A name with no pattern, a string with no bar, and an empty string all give no filters.
    EXPECT_EQ(nameFilters("No pattern||"), Filters{});
    EXPECT_EQ(nameFilters("Dangling"), Filters{});
    EXPECT_EQ(nameFilters(""), Filters{});
}

TEST(DisplayCheck, RefusesOnlyWhenNoDisplayAndNoTerminalWasAskedFor) {
    struct Case {
        std::map<std::string, std::string> env;
        bool headless;
        bool refused;
    };
    // Only the first two cases are refused: no variables, or both display variables set but empty;
    // asking for headless, or any nonempty display or QT_QPA_PLATFORM value, lets the run go on.
    const Case cases[] = {
        {{}, false, true},
        {{{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false, true},
        {{}, true, false},
        {{{"DISPLAY", ":0"}}, false, false},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false, false},
        {{{"QT_QPA_PLATFORM", "offscreen"}}, false, false},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        // The lookup reads only the case's map and returns nullptr for a name it lacks, as getenv
        // does for an unset variable, so the real environment plays no part.
        auto env = [&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        };
        auto status = platform::qt::checkDisplay(c.headless, err, env);
        // The map size and the headless flag are printed to tell which case failed.
        EXPECT_EQ(status.has_value(), c.refused) << c.env.size() << c.headless;
        if (c.refused) {
            EXPECT_EQ(*status, 64);
            EXPECT_NE(err.str().find("--headless"), std::string::npos);
        } else {
            EXPECT_EQ(err.str(), "");
        }
    }
}

}  // namespace
