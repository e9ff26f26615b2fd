#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the fuzzers with clang (AddressSanitizer, UndefinedBehaviorSanitizer, libFuzzer) and
# runs each from its seeds in fuzz/seeds/<name>/, one after the other. By default each stops
# after 20000 inputs or 20 seconds, whichever comes first (FUZZ_RUNS, FUZZ_SECONDS change
# them); FUZZ_SECONDS alone runs each for that long. FUZZERS names a subset ("reply sysfs").
# Inputs that reached new code are kept in build-fuzz/corpus/<name>/ for the next run; an input
# that failed (a crash, a broken check, or one run over 30 s) is written to
# build-fuzz/crashes/<name>/ and the script stops with its report.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build-fuzz}
all="discovery identity reply sysfs sg_header command_line recording"
fuzzers=${FUZZERS:-$all}

# Only the fuzzers and what they link are built: no window, no tests.
CC=clang CXX=clang++ cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILL_BUILD_FUZZ=ON -DQUILL_BUILD_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
targets=()
for f in $fuzzers; do targets+=("${f}_fuzzer"); done
cmake --build "$build_dir" --target "${targets[@]}"

if [ -n "${FUZZ_SECONDS:-}" ] && [ -z "${FUZZ_RUNS:-}" ]; then
  bound=(-max_total_time="$FUZZ_SECONDS")
else
  bound=(-runs="${FUZZ_RUNS:-20000}" -max_total_time="${FUZZ_SECONDS:-20}")
fi
# A smaller quarantine for freed memory than AddressSanitizer's 256 MB keeps long runs of the
# reply fuzzer, which moves 64 KB buffers in every update, well under libFuzzer's 2 GB limit.
export ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64}
for f in $fuzzers; do
  mkdir -p "$build_dir/corpus/$f" "$build_dir/crashes/$f"
  log="$build_dir/$f.log"
  # A reply input holds one step for each request of a whole update: long inputs from the start.
  extra=()
  if [ "$f" = reply ]; then extra=(-max_len=512 -len_control=0); fi
  if ! "$build_dir/fuzz/${f}_fuzzer" "${bound[@]}" "${extra[@]}" -seed=1 -timeout=30 \
      -print_final_stats=1 \
      -artifact_prefix="$build_dir/crashes/$f/" "$build_dir/corpus/$f" fuzz/seeds/$f \
      >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  echo "$f fuzzer: $(grep -m1 '^stat::number_of_executed_units' "$log" | awk '{print $2}') runs," \
    "$(grep -m1 '^stat::average_exec_per_sec' "$log" | awk '{print $2}')/s," \
    "$(grep -m1 '^stat::new_units_added' "$log" | awk '{print $2}') new inputs"
done
