#!/usr/bin/env bash
# Sets up, builds Release with the benchmarks into build-bench/ (or $BUILD_DIR) and runs them;
# the figures go to the terminal and, as JSON, to $BENCH_OUT (default build-bench/bench.json).
# Extra arguments go to the benchmark program (for example --benchmark_filter=Log).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --target quill_bench
out=${BENCH_OUT:-$build_dir/bench.json}
echo "machine: $(uname -srm), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
"$build_dir/bench/quill_bench" --benchmark_out="$out" --benchmark_out_format=json "$@"
echo "figures written to $out"
