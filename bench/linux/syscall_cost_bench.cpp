// SPDX-License-Identifier: Apache-2.0
// What one system call costs on this machine, by the kinds a run of the tool makes, for the
// estimate of the tool's own time on the Linux path (bench/kernel/run_update_bench.sh): the
// machine that traces an update counts its calls by name, and this says what such calls cost
// natively. Each benchmark reports per_call, in seconds.
//
// BM_Call/sysfs: the calls the tool makes on sysfs (open, read and close of an attribute, the
// readlink of a link, the stat of a folder, the open, read of the entries and close of a
// folder), their mean. The others one kind each: a log line written to /dev/null, fcntl, a
// poll that finds nothing ready, fstat of a descriptor, a signal mask set, 16 random bytes, a
// page mapped and unmapped (per call of the two), and getppid, the least a call costs (for the
// kinds not measured on their own).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "platform/linux/unique_fd.h"

namespace {

using platform::linux_backend::UniqueFd;

// /dev/null's device: on every Linux system, with its link, its folder and its attributes.
constexpr const char* kLink = "/sys/dev/char/1:3";
constexpr const char* kAttribute = "/sys/dev/char/1:3/dev";
constexpr const char* kClassFolder = "/sys/class/mem";

void PerCall(benchmark::State& state, int calls) {
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations() * calls),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Sysfs(benchmark::State& state) {
    std::array<char, 4096> buffer{};
    struct stat status {};
    for (auto _ : state) {
        int fd = ::open(kAttribute, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot open a sysfs attribute");
            return;
        }
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
        benchmark::DoNotOptimize(::readlink(kLink, buffer.data(), buffer.size()));
        benchmark::DoNotOptimize(::stat(kClassFolder, &status));
        int folder = ::open(kClassFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        benchmark::DoNotOptimize(::getdents64(folder, buffer.data(), buffer.size()));
        ::close(folder);
    }
    PerCall(state, 8);
}

// One call of a kind, timed in a loop.
template <typename Call>
void One(benchmark::State& state, Call call, int calls = 1) {
    for (auto _ : state) call();
    PerCall(state, calls);
}

void Others() {
    static UniqueFd sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    static int pipes[2] = {-1, -1};
    if (pipes[0] < 0 && ::pipe2(pipes, O_CLOEXEC) != 0) return;
    static constexpr char kLine[] = "SendSCSICommand FAIL : >0x2<\n";
    benchmark::RegisterBenchmark("BM_Call/sysfs", Sysfs);
    benchmark::RegisterBenchmark("BM_Call/write", [](benchmark::State& s) {
        One(s, [] { benchmark::DoNotOptimize(::write(sink.get(), kLine, sizeof kLine - 1)); });
    });
    benchmark::RegisterBenchmark("BM_Call/fcntl", [](benchmark::State& s) {
        One(s, [] { benchmark::DoNotOptimize(::fcntl(sink.get(), F_GETFL)); });
    });
    benchmark::RegisterBenchmark("BM_Call/poll", [](benchmark::State& s) {
        One(s, [] {
            pollfd ready{pipes[0], POLLIN, 0};
            benchmark::DoNotOptimize(::poll(&ready, 1, 0));
        });
    });
    benchmark::RegisterBenchmark("BM_Call/fstat", [](benchmark::State& s) {
        One(s, [] {
            struct stat status {};
            benchmark::DoNotOptimize(::fstat(sink.get(), &status));
        });
    });
    benchmark::RegisterBenchmark("BM_Call/sigprocmask", [](benchmark::State& s) {
        One(s, [] {
            sigset_t none;
            sigemptyset(&none);
            benchmark::DoNotOptimize(::sigprocmask(SIG_SETMASK, &none, nullptr));
        });
    });
    benchmark::RegisterBenchmark("BM_Call/getrandom", [](benchmark::State& s) {
        One(s, [] {
            std::array<char, 16> bytes{};
            benchmark::DoNotOptimize(::getrandom(bytes.data(), bytes.size(), GRND_INSECURE));
        });
    });
    benchmark::RegisterBenchmark("BM_Call/mmap", [](benchmark::State& s) {
        One(
            s,
            [] {
                void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE,
                                    MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                benchmark::DoNotOptimize(page);
                ::munmap(page, 4096);
            },
            2);
    });
    benchmark::RegisterBenchmark("BM_Call/least", [](benchmark::State& s) {
        One(s, [] { benchmark::DoNotOptimize(::getppid()); });
    });
}

}  // namespace

int main(int argc, char** argv) {
    Others();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
