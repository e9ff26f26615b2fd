#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Runs one row of scenarios.txt through a real Linux kernel: boots Debian's kernel in QEMU with
# dummy_hcd, where quill-usb-product is the product on the USB bus and quill-pcisp updates it
# through usb-storage, SCSI and sg; then checks what came back over the serial console.
#
#   run_scenario.sh NAME QUILL_PCISP QUILL_USB_PRODUCT WORK_DIR
#
# Exit 0 when every check holds, 1 when one does not, 77 (skipped, with the reason) when QEMU,
# the kernel or a static busybox is missing. The kernel is looked for in $QUILL_KERNEL_DIR
# (default /var/cache/quill-kernel, where scripts/setup.sh unpacks it).
set -uo pipefail

name=$1
tool=$2
product_device=$3
work=$4
here=$(cd "$(dirname "$0")" && pwd)
# The whole boot, on the host's clock. The machine is emulated (TCG, one CPU): on a quiet host a
# row takes 20 to 40 s, and with other work on the host the emulated CPU gets a share of a real
# one, so rows have taken three times as long. The guest's own limits (guest_init.sh: 180 s for
# the scenario) end within this one, so that a hang still brings back what happened; this one
# is only for a machine that hangs before it can say anything.
boot_timeout=${QUILL_KERNEL_BOOT_TIMEOUT:-240}
# The tool's poller period; a restart keeps the product away for three of them, as with
# --simulate.
tick_ms=250

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAILED: $*"
  failed=1
}

. "$here/machine.sh"
machine_find

row=$(grep -v '^#' "$here/scenarios.txt" | awk -F'|' -v n="$name" '{ f = $1; gsub(/^ +| +$/, "", f) } f == n')
[ -n "$row" ] || { echo "FAILED: no scenario '$name' in scenarios.txt"; exit 1; }
field() { echo "$row" | awk -F'|' -v i="$1" '{ f = $i; gsub(/^ +| +$/, "", f); print f }'; }
# A row with several products lists them, and what each ends with, separated by " + ": the
# first product on the first controller, the second on the second, so each on a USB port of
# its own (1-1, 2-1).
list() { field "$1" | awk '{ n = split($0, p, / \+ /); for (i = 1; i <= n; i++) print p[i] }'; }
mapfile -t products < <(list 2)
read -r -a statuses <<< "$(field 3)"
mapfile -t want_locations < <(list 4)
mapfile -t want_ef64s < <(list 5)
mapfile -t want_ef32s < <(list 6)
checks=" $(field 7) "
tool_options="--headless --update"
[[ $checks == *" ports "* || $checks == *" foreign-takes-port "* ]] &&
  tool_options="--headless --all --update"
# An exit status may be given as alternatives, such as 2/3.
status_ok() { [[ "/$2/" == *"/$1/"* ]]; }

mkdir -p "$work"
work=$(cd "$work" && pwd)

# The machine's file system, common to all scenarios: busybox, the modules in load order, the
# two programs and the libraries they load. Rebuilt when one of its inputs changed.
base=$work/base.cpio
machine_initramfs "$base" "$here/guest_init.sh" "$tool" "$product_device" < <(machine_product_modules) ||
  exit 1

# The scenario's own part: what /init runs.
out=$work/$name
rm -rf "$out"
mkdir -p "$out/root"
{
  disks=${#products[@]}
  if [[ $checks == *" foreign "* ]]; then
    echo "start_foreign"
    disks=$((disks + 1))
  fi
  # A row may give the product's restart delay itself.
  restart() { [[ $1 == *--restart-delay-ms* ]] || echo "--restart-delay-ms $((3 * tick_ms)) "; }
  echo "start_product $(restart "${products[0]}")${products[0]}"
  [ ${#products[@]} -gt 1 ] && echo "start_product2 $(restart "${products[1]}")${products[1]}"
  # The tool starts with the product attached, as with --simulate.
  echo "wait_disks $disks"
  if [[ $checks == *" foreign-takes-port "* ]]; then
    # The product restarts after its first stage; while it is away a foreign disk takes its
    # port and node, and keeps them until the line has ended.
    echo "run_tool_started 1 '[1-1] Test...........3' $tool_options --tick-ms $tick_ms"
    echo "take_port_foreign"
    echo "wait_tool 1"
    echo "stop_foreign"
  elif [[ $checks == *" second-copy "* ]]; then
    # The second copy starts once the first has pressed Update F/W.
    echo "run_tool_started 1 'Button2...' $tool_options --tick-ms $tick_ms"
    echo "run_tool 2 $tool_options --tick-ms $tick_ms"
    echo "wait_tool 1"
  else
    for i in "${!statuses[@]}"; do
      [ "$i" -gt 0 ] && echo "replug_product"
      record=""
      [[ $checks == *" replay "* ]] && record=" --record /results/tool$((i + 1)).rec"
      echo "run_tool $((i + 1)) $tool_options --tick-ms $tick_ms$record"
    done
  fi
  echo "settle $disks"
  echo "stop_devices"
} > "$out/root/scenario.sh"
(cd "$out/root" && echo ./scenario.sh | "$busybox" cpio -o -H newc 2> /dev/null) > "$out/scenario.cpio"
cat "$base" "$out/scenario.cpio" > "$out/initramfs.cpio"

started=$(date +%s)
timeout --kill-after=5 "$boot_timeout" qemu-system-x86_64 -accel tcg -m 1024 -smp 1 \
  -nodefaults -no-reboot -display none -monitor none -serial "file:$out/console.log" \
  -kernel "$vmlinuz" -initrd "$out/initramfs.cpio" \
  -append "console=ttyS0 loglevel=${QUILL_KERNEL_LOGLEVEL:-1} panic=-1 no_timer_check" \
  > "$out/qemu.log" 2>&1
qemu_status=$?
seconds=$(($(date +%s) - started))
rm -f "$out/initramfs.cpio" "$out/scenario.cpio"
echo "boot: $seconds s"
machine_collect "$out" $qemu_status "the boot's limit of $boot_timeout s (QUILL_KERNEL_BOOT_TIMEOUT)" || exit 1

failed=0
# Each limit of the guest that was hit says so in guest.err.
while read -r limit; do
  fail "$limit"
done < <(grep '^limit: ' "$out/guest.err" 2> /dev/null)
show() { [ -f "$out/$1" ] && { echo "--- $1"; cat "$out/$1"; }; }
for i in "${!statuses[@]}"; do
  n=$((i + 1))
  got=$(cat "$out/tool$n.status" 2> /dev/null)
  status_ok "$got" "${statuses[$i]}" || fail "run $n of the tool exited with '$got', expected ${statuses[$i]}"
  # A run that printed the FAIL line failed, whatever its status says.
  [ "${statuses[$i]}" = 1 ] || ! grep -q 'Updat FW.... FAIL !!' "$out/tool$n.out" 2> /dev/null ||
    fail "run $n of the tool logged FAIL"
done
# Product N's files: product.* for the first, product2.* for the second; its USB port.
product_file() { [ "$1" = 1 ] && echo "product.$2" || echo "product$1.$2"; }
port_of() { echo "$1-1"; }
for i in "${!products[@]}"; do
  n=$((i + 1))
  state=$(product_file $n state)
  what="the product"
  [ ${#products[@]} -gt 1 ] && what="product $n"
  state_line() { grep "^$1: " "$out/$state" 2> /dev/null | cut -d' ' -f2-; }
  [ "$(state_line location)" = "${want_locations[$i]}" ] ||
    fail "$what runs its '$(state_line location)', expected '${want_locations[$i]}'"
  [ "$(state_line EF64)" = "${want_ef64s[$i]}" ] ||
    fail "$what: EF64 holds '$(state_line EF64)', expected '${want_ef64s[$i]}'"
  [ "$(state_line EF32_0)" = "${want_ef32s[$i]}" ] ||
    fail "$what: EF32_0 holds '$(state_line EF32_0)', expected '${want_ef32s[$i]}'"
done

# With several products, each port's lines of the first run, without their prefix, are what
# that port's dialog logged.
port_log() {
  if [[ $checks == *" ports "* ]]; then
    local prefix
    prefix="[$(port_of "$1")] "
    awk -v p="$prefix" 'index($0, p) == 1 { print substr($0, length(p) + 1) }' "$out/tool1.out"
  else
    cat "$out/tool1.out"
  fi
}

for i in "${!products[@]}"; do
  [[ $checks == *" same-log "* ]] || break
  n=$((i + 1))
  product_options=${products[$i]}
  read -r -a faults <<< "$(echo "$product_options" | grep -o -- '--fault [^ ]*' | tr '\n' ' ')"
  scenario=$(echo "$product_options" | grep -o -- '--scenario [^ ]*' | cut -d' ' -f2)
  "$tool" --headless --update --tick-ms "$tick_ms" --simulate "$scenario" "${faults[@]}" > "$out/simulated$n.out" 2> /dev/null
  port_log $n > "$out/kernel$n.out"
  # One kind of line depends on timing: while the product is away restarting, the poller looks
  # for it every 11 ticks and logs "USB device not found!" each time. Through the real kernel
  # the product is away for its restart delay plus the time the host takes to enumerate it and
  # attach its disk, which varies from run to run; the simulated bus takes the restart delay
  # alone. So a "USB device not found!" that repeats the last log line (events between them
  # aside) is left out. Every other line, "== " events included, must be equal.
  normalize() {
    awk '/^== / { print; next }
      $0 == "USB device not found!" && last == $0 { next }
      { print; last = $0 }' "$1"
  }
  if ! diff <(normalize "$out/simulated$n.out") <(normalize "$out/kernel$n.out") > "$out/log$n.diff"; then
    what="the log"
    [ ${#products[@]} -gt 1 ] && what="the log of port $(port_of $n)"
    fail "$what differs from the simulated run's (< simulated, > kernel):"
    cat "$out/log$n.diff"
  fi
done
if [[ $checks == *" rejected "* ]]; then
  grep -q '>0x2<' "$out/tool1.out" || fail "no '>0x2<' line for the rejected command"
  awk '/>0x2</ { seen = 1 } seen && /PASS/ { exit 1 }' "$out/tool1.out" || fail "a PASS after the rejected command"
fi
if [[ $checks == *" reason "* ]]; then
  # The product left during a request: a line for the request that says the device left.
  grep -Eq '^quill-pcisp: /dev/sg[0-9]+: request failed: (the device is gone|the device is not connected any more|the USB transfer failed|the request was cut short by a reset)' "$out/tool1.err" ||
    fail "the failed run did not say on stderr that the device left during a request"
fi
if [[ $checks == *" foreign-takes-port "* ]]; then
  grep -Eq '^\[1-1\] VID:0525 PID:A4A5$' "$out/tool1.out" ||
    fail "the line's dialog of port 1-1 never saw the foreign disk there"
  grep -Eq '^==  1-1 +[^ ]+ .* failed +[0-9.]+ s$' "$out/tool1.out" || fail "port 1-1 did not end failed"
fi
if [[ $checks == *" second-copy "* ]]; then
  first=$(cat "$out/tool1.pid" 2> /dev/null)
  grep -q "Updat FW.... Update complete !!" "$out/tool1.out" || fail "the first copy did not complete"
  grep -Eq "^quill-pcisp: /dev/sg[0-9]+: process $first is updating the product on port 1-1; leaving it alone\$" "$out/tool2.err" ||
    fail "the second copy did not say that process $first is updating the product"
fi
if [[ $checks == *" replay "* ]]; then
  for i in "${!statuses[@]}"; do
    n=$((i + 1))
    if [ ! -s "$out/tool$n.rec" ]; then
      fail "run $n left no recording"
      continue
    fi
    echo "recording of run $n: $(stat -c %s "$out/tool$n.rec") bytes"
    "$tool" --replay "$out/tool$n.rec" > "$out/replay$n.out" 2> "$out/replay$n.err"
    got=$?
    [ "$got" = "${statuses[$i]}" ] ||
      fail "the replay of run $n exited with '$got', expected ${statuses[$i]}: $(cat "$out/replay$n.err")"
    if ! diff "$out/tool$n.out" "$out/replay$n.out" > "$out/replay$n.diff"; then
      fail "the replay of run $n logged otherwise (< kernel, > replay):"
      cat "$out/replay$n.diff"
    fi
    # What the run said on stderr about failed opens and requests, the replay says again.
    if ! diff "$out/tool$n.err" "$out/replay$n.err" > "$out/replay$n.err.diff"; then
      fail "the replay of run $n said otherwise on stderr (< kernel, > replay):"
      cat "$out/replay$n.err.diff"
    fi
  done
fi
if [[ $checks == *" foreign "* || $checks == *" foreign-takes-port "* ]]; then
  grep -qx 'watched nodes: 2' "$out/foreign.state" || fail "the foreign disk's nodes were not watched"
  grep -qx 'opens: 0' "$out/foreign.state" || fail "the foreign disk was opened: $(grep opens "$out/foreign.state")"
  grep -qx 'vendor commands: 0' "$out/foreign.state" || fail "the foreign disk received vendor commands"
fi

if [[ $checks == *" ports "* ]]; then
  ports=()
  for i in "${!products[@]}"; do ports+=("$(port_of $((i + 1)))"); done
  # Every line before the summary carries the port of one of the products; the summary comes
  # last, with one row per port.
  stray=$(awk -v ports="${ports[*]}" '
    BEGIN { n = split(ports, p, " ") }
    $0 == "== summary" { summary = 1; next }
    summary { if ($0 !~ /^==  /) print; next }
    { for (i = 1; i <= n; i++) if (index($0, "[" p[i] "] ") == 1) next; print }' "$out/tool1.out")
  [ -z "$stray" ] || fail "lines without the port of a product: $(echo "$stray" | head -n 3)"
  grep -qx '== summary' "$out/tool1.out" || fail "no summary"
  rows=$(awk '$0 == "== summary" { s = 1; getline; next } s' "$out/tool1.out")
  [ "$(echo "$rows" | grep -c .)" = ${#ports[@]} ] ||
    fail "the summary has $(echo "$rows" | grep -c .) rows, expected one per port (${ports[*]})"
  for port in "${ports[@]}"; do
    grep -q "^\[$port\] " "$out/tool1.out" || fail "no line for port $port"
    [ "$(echo "$rows" | awk -v p="$port" '$2 == p' | grep -c .)" = 1 ] || fail "not one summary row for port $port"
    echo "$rows" | awk -v p="$port" '$2 == p' | grep -Eq '  (complete|already updated) +[0-9.]+ s$' ||
      fail "port $port did not end complete or already updated: $(echo "$rows" | awk -v p="$port" '$2 == p')"
  done
fi

if [ $failed = 1 ]; then
  for file in tool1.out tool1.err tool2.out tool2.err product.log product.state product2.log product2.state foreign.log foreign.state guest.err; do show $file; done
  exit 1
fi
echo "PASSED: $name"
