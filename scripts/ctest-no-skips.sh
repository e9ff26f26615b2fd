#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs ctest with the given arguments, and fails like a failed test when any test did not run
# (skipped, not run or disabled): a suite that could not run on this machine (no umockdev
# preload, no display platform, no QEMU) has proved nothing, and CTest alone would still say
# "100% tests passed". Set QUILL_ALLOW_SKIP=1 when the skips are intended; they are then
# listed and the run passes.
set -euo pipefail
report=$(mktemp --suffix=.xml)
trap 'rm -f "$report"' EXIT

status=0
ctest --output-junit "$report" "$@" || status=$?

skipped=$(grep -oE '<testcase name="[^"]*"[^>]*status="(notrun|disabled)"' "$report" |
  sed -E 's/^<testcase name="([^"]*)".*/  \1/' || true)
if [ -n "$skipped" ]; then
  if [ -n "${QUILL_ALLOW_SKIP:-}" ] && [ "${QUILL_ALLOW_SKIP}" != 0 ]; then
    printf 'These tests did not run (allowed by QUILL_ALLOW_SKIP):\n%s\n' "$skipped"
  else
    printf 'These tests did not run:\n%s\n' "$skipped" >&2
    echo "A skipped suite proves nothing: install what it needs (scripts/setup.sh), or set" \
      "QUILL_ALLOW_SKIP=1 if the skip is intended." >&2
    [ "$status" -ne 0 ] || status=1
  fi
fi
exit "$status"
