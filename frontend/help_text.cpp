// SPDX-License-Identifier: Apache-2.0
#include "frontend/help_text.h"

#include <CLI/CLI.hpp>
#include <vector>

namespace frontend {

namespace {

// The column where each option's description starts in HelpText. A names part that would leave
// fewer than two spaces before it goes on a line of its own.
constexpr std::size_t kDescriptionColumn = 28;

// Options whose group is empty are left out of both the usage and the option list.
bool Visible(const CLI::Option* option) {
    return !option->get_group().empty();
}

// A flag expects no value, so its maximum is 0 and it gets no type name.
bool TakesValue(const CLI::Option* option) {
    return option->get_expected_max() > 0;
}

// A maximum above one marks an option that can take several values; the usage shows it with a
// trailing "...".
bool Repeatable(const CLI::Option* option) {
    return option->get_expected_max() > 1;
}

// Short names come first with one dash, then long names with two, in the order CLI11 reports them;
// e.g. v and verbose give {"-v", "--verbose"}.
std::vector<std::string> Names(const CLI::Option* option) {
    std::vector<std::string> names;
    for (const auto& name : option->get_snames()) names.push_back("-" + name);
    for (const auto& name : option->get_lnames()) names.push_back("--" + name);
    return names;
}

std::string Join(const std::vector<std::string>& words, std::string_view separator) {
    std::string text;
    // The separator goes in only once text holds something; {"-v", "--verbose"} with "|" gives
    // "-v|--verbose".
    for (const auto& word : words) text += (text.empty() ? "" : std::string(separator)) + word;
    return text;
}

std::vector<std::string> Words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < text.size()) {
        // Only single spaces split the text, and empty pieces between adjacent spaces are dropped
        // by the end > start check, so "a  b" gives {"a", "b"}. Tabs and newlines stay inside
        // words.
        auto end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        if (end > start) words.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

// Lays `words` out from column `column` of a line that already holds `line`, breaking between
// words so that no line is wider than kHelpWidth (a single word wider than that stands alone).
std::string Fill(std::string line, const std::vector<std::string>& words, std::size_t column) {
    std::string text;
    bool first = true;
    for (const auto& word : words) {
        // A word fits when the line, a separating space (none before a line's first word) and the
        // word together stay within kHelpWidth. With 80 columns, a 75-character line takes a
        // 4-character word (75+1+4=80) but not a 5-character one.
        bool fits = line.size() + (first ? 0 : 1) + word.size() <= kHelpWidth;
        // Only a word after the first is moved to a new line, so a word too wide for any line is
        // still placed and never leaves an empty line behind.
        if (!first && !fits) {
            text += line + "\n";
            line.assign(column, ' ');
            first = true;
        }
        // Pads up to the column before the first word, so descriptions line up at
        // kDescriptionColumn even after the names went on their own line. A line already past the
        // column is left as it is.
        if (first && line.size() < column) line.resize(column, ' ');
        line += (first ? "" : " ") + word;
        first = false;
    }
    // The last line always ends in a newline, so an option without a description still gets its
    // names line.
    return text + line + "\n";
}

}  // namespace

std::string UsageText(const CLI::App& app) {
    std::vector<std::string> items;
    for (const CLI::Option* option : app.get_options(Visible)) {
        std::string item = "[" + Join(Names(option), "|");
        if (TakesValue(option)) item += " " + option->get_type_name();
        item += "]";
        if (Repeatable(option)) item += "...";
        items.push_back(item);
    }
    const std::string lead = "Usage: " + app.get_name() + " ";
    // Continuation lines are indented by the width of the lead, so wrapped items line up under the
    // first item after the program name.
    return Fill(lead, items, lead.size());
}

std::string HelpText(const CLI::App& app, std::string_view examples, std::string_view footer) {
    std::string text = UsageText(app) + "\n" + app.get_description() + "\n\nOptions:\n";
    for (const CLI::Option* option : app.get_options(Visible)) {
        std::string names = "  " + Join(Names(option), ", ");
        if (TakesValue(option)) names += " " + option->get_type_name();
        // With 27 characters of names, 27+2=29 exceeds 28, so the names take their own line and
        // the description starts on the next line at column 28.
        if (names.size() + 2 > kDescriptionColumn) {
            text += names + "\n";
            names.clear();
        }
        text += Fill(names, Words(option->get_description()), kDescriptionColumn);
    }
    // Examples and footer are added as given, without wrapping.
    text += "\n" + std::string(examples) + "\n" + std::string(footer);
    return text;
}

}  // namespace frontend
