// What one system call costs on this machine, by the kinds a run of the tool makes, for the
// estimate of the tool's own time on the Linux path (bench/kernel/run_update_bench.sh): the
// machine that traces an update counts its calls, and this says what such calls cost natively.
//
// BM_SysfsCall: the calls the tool makes on sysfs (open, read and close of an attribute, the
// readlink of a link, the stat of a folder and a read of a folder's entries), per call.
// BM_OtherCall: the calls a run makes besides (a write of a log line to /dev/null, fcntl, a
// poll that finds nothing ready, fstat, a page mapped and unmapped), per call.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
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

void BM_SysfsCall(benchmark::State& state) {
    std::array<char, 4096> buffer{};
    struct stat status {};
    for (auto _ : state) {
        int fd = ::open(kAttribute, O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            state.SkipWithError("cannot open a sysfs attribute");
            break;
        }
        benchmark::DoNotOptimize(::read(fd, buffer.data(), buffer.size()));
        ::close(fd);
        benchmark::DoNotOptimize(::readlink(kLink, buffer.data(), buffer.size()));
        benchmark::DoNotOptimize(::stat(kClassFolder, &status));
        int folder = ::open(kClassFolder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        benchmark::DoNotOptimize(::getdents64(folder, buffer.data(), buffer.size()));
        ::close(folder);
    }
    constexpr int kCalls = 8;
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kCalls),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SysfsCall);

void BM_OtherCall(benchmark::State& state) {
    UniqueFd sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    int pipes[2];
    if (!sink.valid() || ::pipe2(pipes, O_CLOEXEC) != 0) {
        state.SkipWithError("cannot open /dev/null or a pipe");
        return;
    }
    UniqueFd readEnd(pipes[0]), writeEnd(pipes[1]);
    static constexpr char kLine[] = "SendSCSICommand FAIL : >0x2<\n";
    struct stat status {};
    for (auto _ : state) {
        benchmark::DoNotOptimize(::write(sink.get(), kLine, sizeof kLine - 1));
        benchmark::DoNotOptimize(::fcntl(sink.get(), F_GETFL));
        pollfd ready{readEnd.get(), POLLIN, 0};
        benchmark::DoNotOptimize(::poll(&ready, 1, 0));
        benchmark::DoNotOptimize(::fstat(sink.get(), &status));
        void* page =
            ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        benchmark::DoNotOptimize(page);
        ::munmap(page, 4096);
    }
    constexpr int kCalls = 6;
    state.counters["per_call"] =
        benchmark::Counter(static_cast<double>(state.iterations() * kCalls),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OtherCall);

}  // namespace

BENCHMARK_MAIN();
