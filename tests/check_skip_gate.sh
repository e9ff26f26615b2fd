#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The test command's gate on skipped suites, run on a small CTest project of its own: a skip
# fails the run unless QUILL_ALLOW_SKIP says it is intended, and a failure stays a failure.
set -euo pipefail
gate="$(cd "$(dirname "$0")/.." && pwd)/scripts/ctest-no-skips.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# project NAME STATUS: one passing test, and a suite that ends with STATUS, 77 meaning skipped.
project() {
  local dir="$work/$1"
  mkdir -p "$dir"
  cat >"$dir/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.21)
project(gate NONE)
enable_testing()
add_test(NAME passes COMMAND true)
add_test(NAME backend_suite COMMAND sh -c "exit $2")
set_tests_properties(backend_suite PROPERTIES SKIP_RETURN_CODE 77)
CMAKE
  cmake -S "$dir" -B "$dir/build" >/dev/null
}
project skips 77
project passes 0
project fails 1

failures=0
# project  QUILL_ALLOW_SKIP  expected status (0 or "fail")  text expected in the output
while read -r name allow expected text; do
  [ "$allow" = - ] && allow=
  status=0
  output=$(QUILL_ALLOW_SKIP=$allow bash "$gate" --test-dir "$work/$name/build" 2>&1) || status=$?
  verdict=$([ "$status" -eq 0 ] && echo 0 || echo fail)
  if [ "$verdict" != "$expected" ] || { [ "$text" != - ] && ! grep -q "$text" <<<"$output"; }; then
    echo "FAIL: $name with QUILL_ALLOW_SKIP='$allow': status $status, expected $expected" \
      "and '$text' in:"
    echo "$output"
    failures=$((failures + 1))
  fi
done <<'CASES'
skips - fail backend_suite
skips 0 fail backend_suite
skips 1 0 allowed
passes - 0 -
fails 1 fail -
CASES
[ "$failures" -eq 0 ] && echo "skip gate ok"
