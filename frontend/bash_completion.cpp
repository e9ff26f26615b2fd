// SPDX-License-Identifier: Apache-2.0
#include "frontend/bash_completion.h"

#include <CLI/CLI.hpp>

namespace frontend {

namespace {

std::string Join(const std::vector<std::string>& words, const char* separator) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : separator) + word;
    return text;
}

}  // namespace

std::string BashCompletion(const CLI::App& app,
                           const std::map<std::string, std::vector<std::string>>& values) {
    std::vector<std::string> all;
    std::vector<std::string> files;
    std::vector<std::string> free;
    std::map<std::string, std::vector<std::string>> listed;
    for (const CLI::Option* option : app.get_options()) {
        // An option with an empty group is left out entirely: it is neither offered as a name nor
        // given a value branch.
        if (option->get_group().empty()) continue;  // hidden
        std::vector<std::string> names;
        for (const auto& name : option->get_snames()) names.push_back("-" + name);
        for (const auto& name : option->get_lnames()) names.push_back("--" + name);
        all.insert(all.end(), names.begin(), names.end());
        // Flags that take no value only join the overall word list.
        if (option->get_expected_max() == 0) continue;
        const std::string type = option->get_type_name();
        auto words = values.find(type);
        // The key is the option's joined word list, so options offering identical values share one
        // case branch; FILE and NODE get filename completion, and any other value type completes
        // to nothing.
        auto& into = words != values.end()              ? listed[Join(words->second, " ")]
                     : type == "FILE" || type == "NODE" ? files
                                                        : free;
        into.insert(into.end(), names.begin(), names.end());
    }

    const std::string name = app.get_name();
    std::string function = "_" + name;
    // Hyphens are not allowed in the bash function name, so "my-tool" becomes "_my_tool".
    for (char& c : function)
        if (c == '-') c = '_';
    std::string text = "# bash completion for " + name +
                       "\n# Generated from the tool's option table: " + name +
                       " --bash-completion\n" + function +
                       "() {\n"
                       "    local cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
                       "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
                       "    case $prev in\n";
    // The std::map orders the value branches by their joined word lists, so the script is the same
    // for the same option table.
    for (const auto& [words, options] : listed)
        text += "    " + Join(options, " | ") + ")\n        COMPREPLY=($(compgen -W '" + words +
                "' -- \"$cur\"))\n        return\n        ;;\n";
    if (!files.empty())
        text += "    " + Join(files, " | ") +
                ")\n        compopt -o filenames 2>/dev/null\n"
                "        COMPREPLY=($(compgen -f -- \"$cur\"))\n        return\n        ;;\n";
    if (!free.empty())
        text +=
            "    " + Join(free, " | ") + ")\n        COMPREPLY=()\n        return\n        ;;\n";
    // When the previous word takes no completable value, the current word completes against every
    // visible option name.
    text += "    esac\n    COMPREPLY=($(compgen -W '" + Join(all, " ") +
            "' -- \"$cur\"))\n}\ncomplete -F " + function + " " + name + "\n";
    return text;
}

}  // namespace frontend
