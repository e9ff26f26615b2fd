// SPDX-License-Identifier: Apache-2.0
// The command line in words a person reads: one plain line per mistake, help within 80
// columns naming every option, and a bash completion that offers every option.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "frontend/options.h"

namespace {

// status holds the int that ParseOptions returned (an exit status), or -1 when it returned options
// to run with; out and err capture what it printed.
struct Parsed {
    int status = -1;  // -1: parsed into options
    std::string out, err;
};

// argv[0] is the program name, as in a real invocation. The pointers refer to the strings in
// words, which outlive the call.
Parsed Parse(const std::vector<std::string>& words) {
    std::vector<const char*> argv{"quill-pcisp"};
    for (const auto& word : words) argv.push_back(word.c_str());
    std::ostringstream out, err;
    auto result = frontend::ParseOptions(static_cast<int>(argv.size()), argv.data(), out, err);
    Parsed parsed{std::holds_alternative<int>(result) ? std::get<int>(result) : -1, out.str(),
                  err.str()};
    return parsed;
}

// getline drops each newline, so text ending in "\n" gives no empty last line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Counts UTF-8 code points by skipping continuation bytes (10xxxxxx). For example, "é" is 0xC3
// 0xA9, and 0xA9 & 0xC0 == 0x80, so it counts as one column.
std::size_t Columns(const std::string& line) {
    std::size_t columns = 0;
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    return columns;
}

// Every option the help lists: the words starting with a dash at the start of its entries.
std::vector<std::string> HelpOptions() {
    // The section runs from the "Options:" line to the next empty line. Only its lines that begin
    // with two spaces and a dash are entries.
    std::vector<std::string> names;
    bool inOptions = false;
    for (const auto& line : Lines(Parse({"--help"}).out)) {
        if (line == "Options:")
            inOptions = true;
        else if (line.empty())
            inOptions = false;
        else if (inOptions && line.rfind("  -", 0) == 0) {
            std::istringstream words(line);
            // Reads words until the first one without a dash, which starts the description. A
            // trailing comma is dropped, so "  -h, --help" yields "-h" and "--help".
            for (std::string word; words >> word && word[0] == '-';) {
                if (word.back() == ',') word.pop_back();
                names.push_back(word);
            }
        }
    }
    return names;
}

// Every rejected command line must exit with kExitBadCommandLine and print nothing on stdout.
// Stderr must hold the reason on its first line, the usage next and the hint last.
TEST(CommandLine, EachMistakeIsOnePlainLineThenTheUsage) {
    struct Case {
        std::vector<std::string> words;
        const char* reason;
    };
    const Case cases[] = {
        {{"--headless", "--tick-ms", "abc"}, "--tick-ms: 'abc' is not a whole number"},
        {{"--headless", "--tick-ms=-5"}, "--tick-ms: '-5' is not a whole number"},
        {{"--headless", "--tick-ms", "0"}, "--tick-ms: '0' is not between 1 and 60000"},
        {{"--headless", "--tick-ms", "99999999999"},
         "--tick-ms: '99999999999' is not between 1 and 60000"},
        {{"--headless", "--tick-ms"}, "--tick-ms: needs a value (N)"},
        {{"--headless", "--tick-ms", "--update"}, "--tick-ms: '--update' is not a whole number"},
        {{"--headless", "--simulate"}, "--simulate: needs a value (SCENARIO)"},
        {{"--headless", "--simulate", "nowhere"}, "--simulate: unknown scenario 'nowhere'"},
        {{"--headless", "--simulate", "ota", "--fault"},
         "--fault: needs a value (CMD:KIND[:COUNT])"},
        {{"--headless", "--simulate", "ota", "--fault", "NOPE:transport"},
         "--fault: fault 'NOPE:transport': unknown command 'NOPE'"},
        {{"--headless", "--simulate", "ota", "--simulate-state"},
         "--simulate-state: needs a value (FILE)"},
        {{"--headless", "--simulate", "ota", "--simulate-timing", "slow"},
         "--simulate-timing: 'slow' is not none or realistic"},
        {{"--headless", "--simulate", "ota", "--simulate-timing"},
         "--simulate-timing: needs a value (TIMING)"},
        {{"--headless", "--simulate", "ota", "--simulate-move"},
         "--simulate-move: needs a value (FROM:TO)"},
        {{"--headless", "--update=yes"}, "--update: takes no value"},
        {{"--help=1"}, "--help: takes no value"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"help"}, "unexpected word 'help'"},
        {{"-headless"}, "unknown option '-headless'"},
        // --check only asks; --device and --serial bind one terminal run to one product.
        {{"--check", "--update"}, "--check: only asks and never presses; not with --update"},
        {{"--check", "--list"}, "--check: not with --list"},
        {{"--check", "--replay", "x.qprec"}, "--check: not with --replay"},
        {{"--headless", "--all", "--serial", "X"},
         "--serial: chooses one product; --all takes every port"},
        {{"--list", "--device", "/dev/sg3"}, "--device: not with --list"},
        {{"--device", "/dev/sg3"}, "--device: binds a run on the terminal; add --headless"},
        {{"--check", "--simulate", "ota", "--simulate-state", "p.state", "--serial", "X"},
         "--simulate-state: holds one product; not with --serial"},
        {{"--headless", "--simulate", "ota,ota"},
         "--simulate: a list of scenarios needs --all, --device or --serial"},
        {{"--headless", "--serial"}, "--serial: needs a value (SERIAL)"},
        {{"--check", "--record", "r.qprec"}, "--record: not with --check"},
        {{"--headless", "--device", "/dev/sg3", "--record", "r.qprec"},
         "--record: not with --device or --serial"},
    };
    for (const Case& c : cases) {
        std::string args;
        for (const auto& word : c.words) args += word + " ";
        SCOPED_TRACE(args);
        Parsed parsed = Parse(c.words);
        EXPECT_EQ(parsed.status, frontend::kExitBadCommandLine);
        EXPECT_EQ(parsed.out, "");
        auto err = Lines(parsed.err);
        // At least reason, usage and hint; asserting first keeps err[1] in range.
        ASSERT_GE(err.size(), 3u);
        EXPECT_EQ(err[0], std::string("quill-pcisp: ") + c.reason);
        // rfind at position 0 tests for a prefix.
        EXPECT_EQ(err[1].rfind("Usage: quill-pcisp [", 0), 0u) << err[1];
        EXPECT_EQ(err.back(), "Try 'quill-pcisp --help' for more.");
    }
}

// Widths are measured in code points, not bytes, so non-ASCII characters in the help are not
// overcounted.
TEST(CommandLine, HelpFitsEightyColumnsAndItsUsageNamesEveryOption) {
    Parsed help = Parse({"--help"});
    ASSERT_EQ(help.status, 0);
    for (const auto& line : Lines(help.out)) EXPECT_LE(Columns(line), 80u) << line;

    auto options = HelpOptions();
    for (const char* known : {"-h", "--help", "--version", "--headless", "--simulate", "--fault",
                              "--update", "--tick-ms", "--json", "--list"})
        EXPECT_NE(std::find(options.begin(), options.end(), known), options.end()) << known;
    // --bash-completion is accepted but must stay out of the help.
    EXPECT_EQ(std::find(options.begin(), options.end(), "--bash-completion"), options.end());

    // The usage: the lines from "Usage:" to the first empty one.
    std::string usage;
    // Usage lines are joined with spaces, so a usage wrapped over several lines is searched as one
    // string.
    for (const auto& line : Lines(help.out)) {
        if (line.empty()) break;
        usage += line + " ";
    }
    for (const auto& name : options) {
        std::string bracketed = "[" + name;
        // An option counts as named only as a whole word in brackets. It may be followed by a
        // space (a value), a closing bracket or a bar, or close a group after a bar. For example,
        // "[-h|--help]" matches "-h" through "[-h|" and "--help" through "|--help]".
        bool named = usage.find("[" + name + " ") != std::string::npos ||
                     usage.find("[" + name + "]") != std::string::npos ||
                     usage.find("[" + name + "|") != std::string::npos ||
                     usage.find("|" + name + "]") != std::string::npos;
        EXPECT_TRUE(named) << name << " is not in the usage: " << usage;
    }
    // The usage after a mistake is the same.
    EXPECT_NE(help.out.find(Lines(Parse({"--bogus"}).err)[1]), std::string::npos);

    // Two examples that run a real command line.
    auto lines = Lines(help.out);
    // Every line in the Examples section that starts with "  quill-pcisp " is reparsed without the
    // program name. Each must parse into options, and there must be exactly two.
    auto examples = std::find(lines.begin(), lines.end(), "Examples:");
    ASSERT_NE(examples, lines.end());
    int commands = 0;
    for (auto it = examples + 1; it != lines.end() && !it->empty(); ++it) {
        if (it->rfind("  quill-pcisp ", 0) != 0) continue;
        ++commands;
        std::istringstream in(it->substr(std::string("  quill-pcisp ").size()));
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        EXPECT_EQ(Parse(words).status, -1) << *it;
    }
    EXPECT_EQ(commands, 2);
}

// Runs the generated completion in bash for the words `line` and returns what it offers.
std::set<std::string> Complete(const std::string& script, const std::string& line,
                               const std::filesystem::path& dir) {
    // The driver sets bash's completion variables by hand. COMP_WORDS is the given line and
    // COMP_CWORD the last word's index; it then calls _quill_pcisp and prints COMPREPLY one per
    // line. The line goes into a bash array literal, so '' stands for the empty word being
    // completed.
    std::ofstream(dir / "completion.bash") << script;
    std::ofstream(dir / "complete.bash")
        << "source completion.bash\nCOMP_WORDS=(" << line
        << ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n_quill_pcisp\n"
           "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    // Running inside dir lets file-name completion offer the files placed there.
    std::string command = "cd '" + dir.string() + "' && bash complete.bash";
    std::set<std::string> offered;
    FILE* pipe = ::popen(command.c_str(), "r");
    // If bash cannot be started the set is empty, which fails every check expecting an offer.
    if (!pipe) return offered;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        std::string word(buffer);
        // Lines lose their newline, empty ones are skipped and the set merges duplicates.
        if (!word.empty() && word.back() == '\n') word.pop_back();
        if (!word.empty()) offered.insert(word);
    }
    ::pclose(pipe);
    return offered;
}

TEST(CommandLine, BashCompletionOffersEveryOptionAndTheValuesItKnows) {
    Parsed completion = Parse({"--bash-completion"});
    ASSERT_EQ(completion.status, 0);
    // The script must register _quill_pcisp for the program, the function the driver calls.
    EXPECT_NE(completion.out.find("complete -F _quill_pcisp quill-pcisp"), std::string::npos);

    // A directory per process id, so concurrent test runs do not share files.
    auto dir =
        std::filesystem::temp_directory_path() / ("quill-completion-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // An empty file whose name starts with "prod", so completing a --simulate-state value has a
    // file to offer.
    std::ofstream(dir / "product.state") << "";

    // An empty word after --headless must offer every option the help lists.
    auto offered = Complete(completion.out, "quill-pcisp --headless ''", dir);
    for (const auto& name : HelpOptions()) EXPECT_TRUE(offered.count(name)) << name;
    EXPECT_EQ(offered.count("--bash-completion"), 0u);

    EXPECT_EQ(Complete(completion.out, "quill-pcisp --simulate application-o", dir),
              std::set<std::string>{"application-old"});
    EXPECT_EQ(Complete(completion.out, "quill-pcisp --simulate-timing ''", dir),
              (std::set<std::string>{"none", "realistic"}));
    EXPECT_EQ(Complete(completion.out, "quill-pcisp --simulate ota --simulate-state prod", dir),
              std::set<std::string>{"product.state"});
    // --tick-ms takes a number, so nothing is offered.
    EXPECT_TRUE(Complete(completion.out, "quill-pcisp --tick-ms ''", dir).empty());
    // The "--tr" prefix must match --trace alone.
    EXPECT_EQ(Complete(completion.out, "quill-pcisp --tr", dir), std::set<std::string>{"--trace"});
    std::filesystem::remove_all(dir);
}

}  // namespace
