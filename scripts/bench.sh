#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sets up, builds Release with the benchmarks into build-bench/ (or $BUILD_DIR) and runs them:
# - quill_bench, the tool's own benchmarks; the figures go to the terminal and, as JSON, to
#   $BENCH_OUT (default build-bench/bench.json); the memory benchmarks (the window with a long
#   log, with its log window open too, the 24-hour soak) each in a process of their own, JSON
#   beside it. Extra arguments go to one run of it instead (for example
#   --benchmark_filter=Log).
# - the Linux backend's snapshot per disk on a mocked sysfs (quill_linux_bench inside
#   umockdev-wrapper), JSON in build-bench/bench-linux-umockdev.json;
# - the same snapshot on a real kernel's sysfs with hundreds of USB disks, in QEMU
#   (bench/kernel/run_snapshot_bench.sh), when QEMU and the kernel are there; else it says it
#   skipped it;
# - a headless run's memory after 1,000,000 log lines (quill_headless_memory, in a process of
#   its own), its figures in build-bench/headless-memory.txt;
# - the Linux path: a two-stage and a mask update through the real kernel under strace, in
#   QEMU (bench/kernel/run_update_bench.sh): system calls and SG_IO per update, and the native
#   estimate of the tool's own time per update from what its calls cost on this machine.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build_dir=${BUILD_DIR:-build-bench}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILL_BUILD_BENCH=ON >/dev/null
cmake --build "$build_dir" --target quill_bench quill_linux_bench quill_sysfs_bench \
  quill_headless_memory quill_syscall_cost_bench quill-pcisp quill-usb-product
out=${BENCH_OUT:-$build_dir/bench.json}
echo "machine: $(uname -srm), $(nproc) CPUs, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2-)"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
if [ $# -gt 0 ]; then
  "$build_dir/bench/quill_bench" --benchmark_out="$out" --benchmark_out_format=json "$@"
  echo "figures written to $out"
else
  # The memory benchmarks each run in a process of their own: what the others allocated and
  # freed before them would be counted in their resident set.
  "$build_dir/bench/quill_bench" --benchmark_filter='-WindowLogMemory|LogWindowMemory|Soak' \
    --benchmark_out="$out" --benchmark_out_format=json
  echo "figures written to $out"
  for memory in WindowLogMemory LogWindowMemory Soak; do
    echo "== $memory, in a process of its own"
    "$build_dir/bench/quill_bench" --benchmark_filter="$memory" \
      --benchmark_out="$build_dir/bench-$memory.json" --benchmark_out_format=json
    echo "figures written to $build_dir/bench-$memory.json"
  done
fi

echo "== the Linux snapshot on a mocked sysfs (umockdev)"
umockdev-wrapper "$build_dir/bench/linux/quill_linux_bench" --benchmark_filter=SnapshotPerDisk \
  --benchmark_out="$build_dir/bench-linux-umockdev.json" --benchmark_out_format=json
echo "figures written to $build_dir/bench-linux-umockdev.json"

echo "== a headless run's memory after 1,000,000 log lines, in a process of its own"
"$build_dir/bench/quill_headless_memory" 1000000 | tee "$build_dir/headless-memory.txt"

echo "== the Linux snapshot on a real kernel's sysfs (QEMU)"
status=0
bash bench/kernel/run_snapshot_bench.sh "$build_dir/bench/linux/quill_sysfs_bench" \
  "$build_dir/bench/kernel" || status=$?
case $status in
  0) echo "results in $build_dir/bench/kernel/snapshot-bench" ;;
  77) echo "the real-kernel snapshot benchmark was skipped (see the reason above)" ;;
  *) exit $status ;;
esac

echo "== the Linux path: updates through the real kernel under strace (QEMU)"
status=0
bash bench/kernel/run_update_bench.sh "$build_dir/frontend/quill-pcisp" \
  "$build_dir/sim/usb_product/quill-usb-product" "$build_dir/bench/linux/quill_syscall_cost_bench" \
  "$build_dir/bench/kernel" "$out" || status=$?
case $status in
  0) echo "results in $build_dir/bench/kernel/update-bench" ;;
  77) echo "the Linux path benchmark was skipped (see the reason above)" ;;
  *) exit $status ;;
esac
