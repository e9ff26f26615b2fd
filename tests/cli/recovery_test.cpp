// Pulling the plug at any request and running the tool again: with --simulate-state each run
// meets the product the previous run left, so the runs a user would make can be replayed.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "sim/command_identity.h"

namespace {

namespace fs = std::filesystem;

struct Run {
    int status = -1;  // -1: it did not end within its time
    std::string out, err;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A run of the tool, ended when it takes longer than any update needs.
Run Quill(const fs::path& dir, const std::string& args) {
    std::string command = "timeout -k 2 10 " + std::string(QUILL_PCISP) +
                          " --headless --tick-ms 5 --update " + args + " </dev/null >" +
                          (dir / "out").string() + " 2>" + (dir / "err").string();
    int raw = std::system(command.c_str());
    Run run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    if (run.status == 124 || run.status == 137) run.status = -1;
    run.out = Slurp(dir / "out");
    run.err = Slurp(dir / "err");
    return run;
}

std::vector<std::uint8_t> CdbOf(const std::string& traceLine) {
    std::vector<std::uint8_t> cdb;
    std::istringstream in(traceLine.substr(traceLine.find(':') + 1));
    for (std::string word; in >> word && word.rfind("dir=", 0) != 0;)
        cdb.push_back(static_cast<std::uint8_t>(std::stoul(word, nullptr, 16)));
    return cdb;
}

// Each request of a fault-free run as the fault that hits exactly it: CMD@N, the Nth request
// of that command.
std::vector<std::string> RequestsOf(const fs::path& dir, const std::string& scenario) {
    Run run = Quill(dir, "--simulate " + scenario + " --trace");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    std::vector<std::string> requests;
    std::map<std::string, int> seen;
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
        auto cdb = CdbOf(line);
        const IspCommand* command = sim::identifyCommand(cdb, sim::EF64Dialect::MaskOta);
        EXPECT_NE(command, nullptr) << line;
        if (command == nullptr) continue;
        std::string name(command->name);
        requests.push_back(name + "@" + std::to_string(++seen[name]));
    }
    return requests;
}

struct Row {
    std::string fault;
    std::vector<int> statuses;  // of every run, the faulted one first
    bool recovered = false;
};

// Pulls the plug at the request, then runs again with the same product until the tool says it
// is current (2), or fails (any other status but 0), or a fifth run would be needed.
Row Recover(const fs::path& dir, const std::string& scenario, const std::string& request) {
    Row row{request, {}, false};
    fs::path state = dir / "product.state";
    fs::remove(state);
    const std::string product = "--simulate " + scenario + " --simulate-state " + state.string();
    Run first = Quill(dir, product + " --fault " + request + ":unplug:1");
    row.statuses.push_back(first.status);
    if (first.status == -1 || !fs::exists(state)) return row;
    for (int again = 0; again < 4; ++again) {
        Run run = Quill(dir, product);
        row.statuses.push_back(run.status);
        if (run.status == 2) row.recovered = true;
        if (run.status != 0) break;
    }
    return row;
}

std::string Describe(const Row& row) {
    std::string text = row.fault + ":unplug:1 ->";
    for (int status : row.statuses) text += status < 0 ? " hang" : " " + std::to_string(status);
    return text;
}

void RecoverFromEveryRequest(const std::string& scenario, const std::vector<std::string>& expected) {
    fs::path dir = fs::temp_directory_path() / ("quill-recovery-" + std::to_string(::getpid()) +
                                                "-" + scenario);
    fs::create_directories(dir);
    std::vector<std::string> requests = RequestsOf(dir, scenario);
    std::vector<std::string> table;
    fs::create_directories(QUILL_ARTIFACT_DIR);
    std::ofstream artifact(fs::path(QUILL_ARTIFACT_DIR) / ("recovery-" + scenario + ".txt"));
    for (const std::string& request : requests) {
        Row row = Recover(dir, scenario, request);
        table.push_back(Describe(row));
        artifact << table.back() << (row.recovered ? "" : "  NOT RECOVERED") << "\n";
    }
    fs::remove_all(dir);
    EXPECT_EQ(table, expected);
}

TEST(Recovery, MaskUpdateFromEveryRequest) {
    RecoverFromEveryRequest("mask0210", {});
}

TEST(Recovery, ApplicationUpdateFromEveryRequest) {
    RecoverFromEveryRequest("application-old", {});
}

TEST(Recovery, OtaUpdateFromEveryRequest) {
    RecoverFromEveryRequest("ota", {});
}

}  // namespace
