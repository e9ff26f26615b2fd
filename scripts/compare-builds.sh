#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Compares two builds of the tool run by run: every simulated single-product scenario with
# --update, without a fault and with each fault kind on each command, once and always. For
# each run the text output, the request trace (the "cdb:" lines of stderr, with --trace) and
# the exit status must be the same. Prints the runs that differ and exits 1 when there is any.
# Text that came from a device is printed with its control characters as visible escapes
# (\xNN, \u00NN) by builds that have them: a run whose output differs only by such escapes is
# counted on its own line and is not a difference.
#   bash scripts/compare-builds.sh OLD_BINARY NEW_BINARY
# JOBS (default 2) and TICK_MS (default 1) tune it; a run still going after 120 s is a hang.
set -euo pipefail
old=$1
new=$2
source "$(dirname "$0")/fault-matrix.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Whether the new output is the old one with device text escaped: undo the escapes, compare.
cat >"$work/escaped_only.py" <<'PY'
import re, sys
new = open(sys.argv[2], "rb").read()
def raw(m):
    if m.group(1):
        return bytes([int(m.group(1), 16)])
    return chr(int(m.group(2), 16)).encode()
new = re.sub(rb"\\x([0-9A-F]{2})|\\u00([89][0-9A-F])", raw, new)
sys.exit(open(sys.argv[1], "rb").read() != new)
PY

for s in $scenarios; do
  echo "$s -"
  for c in $commands; do
    for k in $kinds; do
      for n in :1 ""; do echo "$s $c:$k$n"; done
    done
  done
done | xargs -P "${JOBS:-2}" -L 1 bash -c '
  old=$0 new=$1 tick=$2 work=$3 scenario=$4 fault=$5
  run() {
    local args=(--headless --update --trace --tick-ms "$tick" --simulate "$scenario")
    [ "$fault" = - ] || args+=(--fault "$fault")
    timeout 120 "$1" "${args[@]}" >"$2.out" 2>"$2.err" </dev/null && echo 0 >"$2.status" ||
      echo $? >"$2.status"
  }
  name=$work/$(printf "%s_%s" "$scenario" "$fault" | tr -c "A-Za-z0-9_" _)
  run "$old" "$name.old"
  run "$new" "$name.new"
  if ! cmp -s "$name.old.out" "$name.new.out" &&
    python3 "$work/escaped_only.py" "$name.old.out" "$name.new.out"; then
    echo "ESCAPED $scenario $fault"
    cp "$name.old.out" "$name.new.out"
  fi
  for build in old new; do
    grep -a "^cdb: " "$name.$build.err" >"$name.$build.trace" || true
  done
  for part in out trace status; do
    if ! cmp -s "$name.old.$part" "$name.new.$part"; then
      echo "DIFF $scenario $fault ($part)"
      diff "$name.old.$part" "$name.new.$part" | head -n 6
    fi
  done
  echo "RUN $scenario $fault $(cat "$name.new.status")"
  rm -f "$name".*
' "$old" "$new" "${TICK_MS:-1}" "$work" >"$work/report"
runs=$(grep -c '^RUN ' "$work/report")
diffs=$(grep -c '^DIFF ' "$work/report" || true)
escaped=$(grep -c '^ESCAPED ' "$work/report" || true)
grep -v '^RUN \|^ESCAPED ' "$work/report" || true
echo "$runs runs compared, $escaped differ only by escaped device text, $diffs outputs differ"
[ "$diffs" -eq 0 ]
