// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "frontend/options.h"

namespace testing_support {

// The options of a command line the tests know to be valid; a refusal fails the test.
inline frontend::Options ParsedOptions(std::vector<std::string> args) {
    args.insert(args.begin(), "quill-pcisp");
    std::vector<const char*> argv;
    for (const auto& a : args) argv.push_back(a.c_str());
    std::ostringstream out, err;
    auto parsed = frontend::ParseOptions(static_cast<int>(argv.size()), argv.data(), out, err);
    EXPECT_TRUE(std::holds_alternative<frontend::Options>(parsed)) << err.str();
    return std::get<frontend::Options>(parsed);
}

}  // namespace testing_support
