// SPDX-License-Identifier: Apache-2.0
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

struct Ran {
    int status = -1;  // -1: it did not end within its time
    std::string out, err;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A run of the tool, ended when it takes longer than any update needs.
Ran Quill(const fs::path& dir, const std::string& args) {
    std::string command = "timeout -k 2 10 " + std::string(QUILL_PCISP) +
                          " --headless --tick-ms 5 --update " + args + " </dev/null >" +
                          (dir / "out").string() + " 2>" + (dir / "err").string();
    int raw = std::system(command.c_str());
    Ran run;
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
    Ran run = Quill(dir, "--simulate " + scenario + " --trace");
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
    Ran first = Quill(dir, product + " --fault " + request + ":unplug:1");
    row.statuses.push_back(first.status);
    if (first.status == -1 || !fs::exists(state)) return row;
    for (int again = 0; again < 4; ++again) {
        Ran run = Quill(dir, product);
        row.statuses.push_back(run.status);
        if (run.status == 2) row.recovered = true;
        if (run.status != 0) break;
    }
    return row;
}

// "CMD@N -> 1 0 2": the statuses of the faulted run and of each run after it.
std::string Describe(const Row& row) {
    std::string text = row.fault + " ->";
    for (int status : row.statuses) text += status < 0 ? " hang" : " " + std::to_string(status);
    return text;
}

void RecoverFromEveryRequest(const std::string& scenario,
                             const std::vector<std::string>& expected) {
    fs::path dir = fs::temp_directory_path() /
                   ("quill-recovery-" + std::to_string(::getpid()) + "-" + scenario);
    fs::create_directories(dir);
    std::vector<std::string> requests = RequestsOf(dir, scenario);
    std::vector<std::string> table;
    fs::create_directories(QUILL_ARTIFACT_DIR);
    std::ofstream artifact(fs::path(QUILL_ARTIFACT_DIR) / ("recovery-" + scenario + ".txt"));
    for (const std::string& request : requests) {
        Row row = Recover(dir, scenario, request);
        table.push_back(Describe(row));
        artifact << table.back()
                 << (row.recovered
                         ? "  recovered in " + std::to_string(row.statuses.size() - 1) + " run(s)"
                         : "  NOT RECOVERED")
                 << "\n";
    }
    fs::remove_all(dir);
    EXPECT_EQ(table, expected);
}

// Each row: the request the plug was pulled at, then the status of every run: 3 (power lost
// before the press: no product), 1 (failed), 0 (updated), 2 (current: recovered). Power lost
// at the last checksum leaves a whole product; lost at the final jump, the run had already
// ended its update.

// clang-format off
TEST(Recovery, MaskUpdateFromEveryRequest) {
    const std::vector<std::string> rows{
        "MASK_QUERY@1 -> 3 0 2",
        "SELECT_AES_KEY@1 -> 3 0 2",
        "SELECT_AES_KEY@2 -> 1 0 2",
        "PROGRAM_EF32_0_MAIN@1 -> 1 0 2",
        "CHECKSUM_EF32_0_MAIN@1 -> 1 0 2",
        "SELECT_AES_KEY@3 -> 1 0 2",
        "PROGRAM_EF32_INFO@1 -> 1 0 2",
        "CHECKSUM_EF32_INFO@1 -> 1 0 2",
        "PROGRAM_EF32_INFO@2 -> 1 0 2",
        "CHECKSUM_EF32_INFO@2 -> 1 0 2",
        "ERASE_EF64_MAIN@1 -> 1 0 2",
        "ERASE_EF64_INFO@1 -> 1 0 2",
        "SELECT_AES_KEY@4 -> 1 0 2",
        "PROGRAM_EF64_MAIN@1 -> 1 0 2",
        "CHECKSUM_EF64_MAIN@1 -> 1 0 2",
        "SELECT_AES_KEY@5 -> 1 0 2",
        "PROGRAM_EF64_INFO@1 -> 1 0 2",
        "CHECKSUM_EF64_INFO@1 -> 1 2",
        "JUMP_EF64@1 -> 0 2",
    };
    RecoverFromEveryRequest("mask0210", rows);
}

TEST(Recovery, ApplicationUpdateFromEveryRequest) {
    // The first eight: power lost during the checks before and at the press, so the product
    // is never usable in that run.
    const std::vector<std::string> rows{
        "SELECT_AES_KEY@1 -> 3 0 2",
        "SEND_IMAGE_HEAD@1 -> 3 0 2",
        "READ_IMAGE_INFO@1 -> 3 0 2",
        "READ_FW_INFO@1 -> 3 0 2",
        "READ_EF32_0_INFO@1 -> 3 0 2",
        "SELECT_AES_KEY@2 -> 3 0 2",
        "SEND_IMAGE_HEAD@2 -> 3 0 2",
        "READ_IMAGE_INFO@2 -> 3 0 2",
        "SELECT_AES_KEY@3 -> 1 0 2",
        "PROGRAM_EF32_0_MAIN@1 -> 1 0 2",
        "CHECKSUM_EF32_0_MAIN@1 -> 1 0 2",
        "SELECT_AES_KEY@4 -> 1 0 2",
        "PROGRAM_EF32_INFO@1 -> 1 0 2",
        "CHECKSUM_EF32_INFO@1 -> 1 0 2",
        "PROGRAM_EF32_INFO@2 -> 1 0 2",
        "CHECKSUM_EF32_INFO@2 -> 1 0 2",
        "JUMP_EF32@1 -> 1 0 2",
        "READ_FW_INFO@2 -> 1 0 2",
        "ERASE_EF64_MAIN@1 -> 1 0 2",
        "ERASE_EF64_INFO@1 -> 1 0 2",
        "SELECT_AES_KEY@5 -> 1 0 2",
        "PROGRAM_EF64_MAIN@1 -> 1 0 2",
        "CHECKSUM_EF64_MAIN@1 -> 1 0 2",
        "SELECT_AES_KEY@6 -> 1 0 2",
        "PROGRAM_EF64_INFO@1 -> 1 0 2",
        "CHECKSUM_EF64_INFO@1 -> 1 2",
        "JUMP_EF64@1 -> 0 2",
    };
    RecoverFromEveryRequest("application-old", rows);
}

TEST(Recovery, OtaUpdateFromEveryRequest) {
    // The first: lost during the check before the press.
    const std::vector<std::string> rows{
        "READ_FW_INFO@1 -> 3 0 2",
        "ERASE_EF64_MAIN@1 -> 1 0 2",
        "ERASE_EF64_INFO@1 -> 1 0 2",
        "SELECT_AES_KEY@1 -> 1 0 2",
        "PROGRAM_EF64_MAIN@1 -> 1 0 2",
        "CHECKSUM_EF64_MAIN@1 -> 1 0 2",
        "SELECT_AES_KEY@2 -> 1 0 2",
        "PROGRAM_EF64_INFO@1 -> 1 0 2",
        "CHECKSUM_EF64_INFO@1 -> 1 2",
        "JUMP_EF64@1 -> 0 2",
    };
    RecoverFromEveryRequest("ota", rows);
}
// clang-format on

// The product a run cannot help: in its protected loader, with no name group known to a fresh
// run, every run fails before it sends anything, and the product stays as it was.
TEST(Recovery, AProductMetInItsProtectedLoaderStaysThere) {
    fs::path dir = fs::temp_directory_path() / ("quill-recovery-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string product =
        "--simulate protect --simulate-state " + (dir / "product.state").string();
    Ran first = Quill(dir, product);
    EXPECT_EQ(first.status, 1);
    const std::string before = Slurp(dir / "product.state");
    for (int again = 0; again < 2; ++again) {
        Ran run = Quill(dir, product);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(Slurp(dir / "product.state"), before);
    }
    fs::remove_all(dir);
}

}  // namespace
