#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs `quill-pcisp --headless --update` on every simulated product with one fault on each
# command: every kind, once, twice, three times and always. Prints how many runs ended with
# each exit status; a run still going after TIMEOUT seconds counts as a hang (status 124).
#   bash scripts/fault-sweep.sh [build/frontend/quill-pcisp]
# TICK_MS (default 5), JOBS (default 4) and TIMEOUT (default 60) tune it; the status of every
# run is written to ${OUT:-fault-sweep.txt}.
set -euo pipefail
quill=${1:-build/frontend/quill-pcisp}
out=${OUT:-fault-sweep.txt}
source "$(dirname "$0")/fault-matrix.sh"

for s in $scenarios; do
  for c in $commands; do
    for k in $kinds; do
      for n in :1 :2 :3 ""; do echo "$s $c:$k$n"; done
    done
  done
done | xargs -P "${JOBS:-4}" -L 1 bash -c '
  timeout "$1" "$0" --headless --update --tick-ms "$2" --simulate "$3" --fault "$4" \
    >/dev/null 2>&1 </dev/null && status=0 || status=$?
  echo "$3 $4 $status"' "$quill" "${TIMEOUT:-60}" "${TICK_MS:-5}" >"$out"
echo "$(wc -l <"$out") runs"
awk '{print $3}' "$out" | sort -n | uniq -c | awk '{printf "status %s: %s\n", $2, $1}'
