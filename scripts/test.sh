#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Sets up the machine, builds everything and runs every test: the test suites, the same suites
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded run of each fuzzer.
# QUICK=1 runs the plain suites only. A suite that is skipped fails the run unless
# QUILL_ALLOW_SKIP=1 says the skip is intended.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export TMPDIR=/tmp

bash scripts/build.sh
bash scripts/ctest-no-skips.sh --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)"

if [ "${QUICK:-0}" != 1 ]; then
  BUILD_DIR=build-asan BUILD_TYPE=Debug bash scripts/build.sh -DQUILL_SANITIZE=ON
  # The kernel and packaging suites run the plain build's programs in a virtual machine and
  # in unpacked packages; the sanitizers have nothing more to see there.
  ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 \
    bash scripts/ctest-no-skips.sh --test-dir build-asan --output-on-failure -j "$(nproc)" \
    -LE "^(kernel|packaging)$"
  # Line mode runs dialogs on many threads: its tests built with ThreadSanitizer, that
  # executable only.
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
  ninja -C build-tsan quill_line_tests
  TSAN_OPTIONS=halt_on_error=1 ./build-tsan/tests/line/quill_line_tests
  FUZZ_RUNS=${FUZZ_RUNS:-20000} bash scripts/fuzz.sh
fi
