#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what the terminal tool needs, builds the tool alone and runs a complete simulated
# two-stage update of a product running old Application Code, on the terminal. One line per
# step; what apt and the compiler print goes to build-demo/demo.log, shown when a step fails.
# Arguments go to the tool (e.g. --trace); TICK_MS sets the poller period (default 200).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build-demo}
mkdir -p "$build"
log="$build/demo.log"
: >"$log"

step() {
  local what=$1
  shift
  printf '%s ... ' "$what"
  local start=$SECONDS
  if "$@" >>"$log" 2>&1; then
    echo "done ($((SECONDS - start)) s)"
  else
    echo "failed; the end of $log:"
    tail -n 40 "$log"
    exit 1
  fi
}

step "Installing cmake, g++ and the tool's libraries (apt)" bash scripts/setup.sh --tool
step "Configuring the build" cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQUILL_BUILD_TESTS=OFF -DQUILL_BUILD_WINDOW=OFF -DQUILL_BUILD_MANPAGE=OFF
step "Building quill-pcisp" cmake --build "$build" --target quill-pcisp
echo "Running a simulated two-stage update of a product with old firmware:"
exec "$build/frontend/quill-pcisp" --headless --simulate application-old --update \
  --tick-ms "${TICK_MS:-200}" "$@"
