// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <string>
#include <string_view>

namespace CLI {
class App;
}

namespace frontend {

inline constexpr std::size_t kHelpWidth = 80;

// The usage synopsis naming every visible option of `app`, wrapped within kHelpWidth columns.
std::string UsageText(const CLI::App& app);

// --help: the usage, the description, one entry per visible option, then `examples` and
// `footer` as given (each already within kHelpWidth columns).
std::string HelpText(const CLI::App& app, std::string_view examples, std::string_view footer);

}  // namespace frontend
