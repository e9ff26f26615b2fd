#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Measures the Linux backend's snapshot of the present disks on a real kernel's sysfs: boots
# Debian's kernel in QEMU (as tests/kernel does) with dummy_hcd's controllers, each carrying a
# configfs gadget with a mass_storage function of up to 16 LUNs, so that usb-storage, SCSI and
# sg attach hundreds of USB disks; quill_sysfs_bench then takes the snapshot at several counts.
#
#   run_snapshot_bench.sh QUILL_SYSFS_BENCH WORK_DIR
#
# Prints, for each count of disks, the time of one pass and per disk (median of 5 repetitions,
# CPU time in the machine) and the system calls per disk (strace of one pass). Uses KVM when it
# runs the machine, else TCG; with TCG the CPU is emulated and the times are pessimistic, and
# by a factor that differs from call to call and from run to run. So it also times the calls a
# pass is made of in the machine and on this machine's own sysfs, and the same pass natively
# over a copy of the disks' folders in ordinary files (bench/linux/make_sysfs_tree.sh); the
# native estimate per disk is that pass with its calls' cost exchanged for sysfs's. Exit 0 when
# every count was measured on a checked snapshot, 1 when not, 77 (skipped, with the reason)
# when QEMU, the kernel, a static busybox or strace is missing. $QUILL_QEMU_ACCEL=tcg skips
# the KVM attempt.
set -uo pipefail

bench=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
kernel_tests=$(cd "$here/../../tests/kernel" && pwd)
boot_timeout=${QUILL_KERNEL_BOOT_TIMEOUT:-240}

skip() {
  echo "SKIPPED: $*"
  exit 77
}

. "$kernel_tests/machine.sh"
machine_find
machine_find_strace

mkdir -p "$work"
work=$(cd "$work" && pwd)
image=$work/snapshot-bench.cpio
# dummy_hcd makes at most 32 controllers; usb-storage without its one-second wait per device.
# The gadget's disks answer as SCSI-2 devices, of which scsi_mod scans 8 LUNs unless their
# name is listed as having more (0x200: BLIST_LARGELUN).
machine_initramfs "$image" "$here/guest_snapshot_bench.sh" "$bench" "$strace" << 'MODULES' || exit 1
usb-common
usbcore
udc-core
dummy_hcd num=32
configfs
libcomposite
usb_f_mass_storage
scsi_common
scsi_mod dev_flags=QuillBen:Sixteen-LUN-Disk:0x200
usb-storage delay_use=0
sg
MODULES

out=$work/snapshot-bench

# boot ACCEL TIMEOUT [PROBE]: one run of the machine; with PROBE, gives up (status 3) when the
# machine has not reached its init within PROBE seconds.
boot() {
  local accel=$1 limit=$2 probe=${3:-}
  rm -rf "$out"
  mkdir -p "$out"
  local cpu=()
  [ "$accel" = kvm ] && cpu=(-cpu host)
  timeout --kill-after=5 "$limit" qemu-system-x86_64 -accel "$accel" "${cpu[@]}" -m 1024 -smp 1 \
    -nodefaults -no-reboot -display none -monitor none -serial "file:$out/console.log" \
    -kernel "$vmlinuz" -initrd "$image" \
    -append "console=ttyS0 loglevel=${QUILL_KERNEL_LOGLEVEL:-1} panic=-1" > "$out/qemu.log" 2>&1 &
  local qemu=$! waited=0
  if [ -n "$probe" ]; then
    while ! grep -q '^@@@ up' "$out/console.log" 2> /dev/null; do
      if ! kill -0 $qemu 2> /dev/null || [ $waited -ge $((probe * 10)) ]; then
        kill $qemu 2> /dev/null
        wait $qemu
        return 3
      fi
      sleep 0.1
      waited=$((waited + 1))
    done
  fi
  wait $qemu
}

# KVM when it works: /dev/kvm can be present and still not run a machine (a nested virtual
# machine without virtualisation extensions), so a KVM machine that has not reached its init
# within 20 s is given up for TCG.
started=$(date +%s)
accel=tcg
note=""
if [ "${QUILL_QEMU_ACCEL:-}" != tcg ] && [ -r /dev/kvm ] && [ -w /dev/kvm ]; then
  boot kvm "$boot_timeout" 20
  qemu_status=$?
  if [ $qemu_status = 3 ]; then
    note="KVM did not boot the machine within 20 s (/dev/kvm is there, but does not run it)"
    started=$(date +%s)
  else
    accel=kvm
  fi
else
  note="no usable /dev/kvm"
fi
if [ $accel = tcg ]; then
  boot tcg "$boot_timeout"
  qemu_status=$?
fi
seconds=$(($(date +%s) - started))
machine_collect "$out" $qemu_status "$boot_timeout s ($accel)" || exit 1

# The same calls on this machine's own sysfs, natively.
"$bench" --calls-only --benchmark_min_time=0.5 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/native.json" \
  --benchmark_out_format=json > /dev/null 2>&1 || echo "the native calls benchmark failed" >> "$out/guest.err"

# The same pass natively on a copy, in ordinary files, of the folders the machine's kernel
# shows for one-LUN USB disks, bound over /sys in a mount namespace of its own (needs root):
# what a pass costs besides its sysfs calls, measured without emulation.
tree_disks=32
if unshare -m true 2> /dev/null; then
  bash "$here/../linux/make_sysfs_tree.sh" "$out/tree" $tree_disks &&
    unshare -m sh -c 'mount --bind "$1/sys" /sys && exec "$2" --disks=$3 --benchmark_min_time=0.5 \
      --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
      --benchmark_out="$4" --benchmark_out_format=json' tree "$out/tree" "$bench" $tree_disks \
      "$out/tree.json" > /dev/null 2> "$out/tree.err" ||
    echo "the pass over the copied tree failed: $(cat "$out/tree.err")" >> "$out/guest.err"
  rm -rf "$out/tree"
else
  echo "no pass over a copied tree: making a mount namespace needs root" >> "$out/guest.err"
fi

echo "kernel: $(basename "$vmlinuz"), QEMU $accel, 1 CPU, boot and benchmark $seconds s"
[ $accel = tcg ] && echo "(TCG, $note: the CPU is emulated and the times are pessimistic)"
echo "controllers: $(cat "$out/controllers")"
python3 - "$out" "$accel" << 'REPORT'
import json, os, sys

out, accel = sys.argv[1], sys.argv[2]

def run_of(path, name):
    try:
        with open(path) as f:
            runs = json.load(f)["benchmarks"]
    except (OSError, ValueError, KeyError):
        return None
    for run in runs:
        if run.get("run_name") == name and run.get("aggregate_name") == "median":
            return run
    return None

def median(path, name, counter=None):
    """The median's CPU time, or counter, in µs."""
    run = run_of(path, name)
    if run is None:
        return None
    # Times in the benchmark's own unit; counters in seconds.
    scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[run.get("time_unit", "ns")]
    return run[counter] * 1e6 if counter else run["cpu_time"] * scale

calls_here = median(f"{out}/d0001.json", "BM_SysfsCalls", "per_call")
calls_native = median(f"{out}/native.json", "BM_SysfsCalls", "per_call")
slower = calls_here / calls_native if calls_here and calls_native else None
if slower:
    print(f"one sysfs call (open, read, close, readlink): {calls_here:.2f} µs in the machine ({accel}), "
          f"{calls_native:.2f} µs on this machine's own sysfs: {slower:.1f} times slower in the machine")
    for where, path in (("machine", f"{out}/d0001.json"), ("here", f"{out}/native.json")):
        print(f"  timed on {(run_of(path, 'BM_SysfsCalls') or {}).get('label', '?')} ({where})")
failed = False
print(f"{'layout':<16} {'disks':>6} {'devices':>8} {'pass, ms':>10} {'per disk, µs':>13} "
      f"{'syscalls/disk':>14}")
for layout in ("d0001", "one-per-device", "d0100", "all"):
    values = {}
    try:
        with open(f"{out}/{layout}.layout") as f:
            for line in f:
                key, value = line.split()
                values[key] = int(value)
    except OSError:
        pass
    pass_us = median(f"{out}/{layout}.json", "BM_SnapshotOnSysfs")
    if values.get("status") != 0 or pass_us is None:
        print(f"FAILED: {layout}: attached {values.get('attached')} of {values.get('disks')} disks, "
              f"benchmark status {values.get('status')}")
        try:
            print(open(f"{out}/{layout}.err").read(), end="")
        except OSError:
            pass
        failed = True
        continue
    disks = values["disks"]
    syscalls = 0
    with open(f"{out}/{layout}.syscalls") as f:
        for line in f:
            if line.startswith("syscalls "):
                syscalls = int(line.split()[1])
    print(f"{layout:<16} {disks:6d} {values['devices']:8d} {pass_us / 1000:10.3f} "
          f"{pass_us / disks:13.1f} {syscalls / disks:14.1f}")
# Natively: the pass over the copied tree, with its calls' cost there exchanged for sysfs's.
# A call costs what BM_SysfsCalls measures per call; a name looked up in a folder already open
# (openat or readlinkat of a folder's descriptor) saves twice the difference per call to
# BM_SysfsCallsInFolder, which has two such lookups in four calls.
def per_call(path, name):
    return median(path, name, "per_call")

here_abs, here_rel = per_call(f"{out}/native.json", "BM_SysfsCalls"), per_call(f"{out}/native.json", "BM_SysfsCallsInFolder")
tree_abs, tree_rel = per_call(f"{out}/tree.json", "BM_SysfsCalls"), per_call(f"{out}/tree.json", "BM_SysfsCallsInFolder")
tree_pass = median(f"{out}/tree.json", "BM_SnapshotOnSysfs")
def count(layout, key):
    for line in open(f"{out}/{layout}.{'syscalls' if key != 'disks' else 'layout'}"):
        if line.split()[0] == key:
            return int(line.split()[1])
try:
    disks = count("one-per-device", "disks")
    calls = count("one-per-device", "syscalls") / disks
    relative = count("one-per-device", "relative") / disks
except (OSError, TypeError):
    disks = None
if None not in (here_abs, here_rel, tree_abs, tree_rel, tree_pass) and disks:
    per_disk = tree_pass / disks
    estimate = (per_disk + calls * (here_abs - tree_abs)
                - relative * 2 * ((here_abs - here_rel) - (tree_abs - tree_rel)))
    print(f"a call on this machine's sysfs: {here_abs:.2f} µs, {here_rel:.2f} µs by name in an open "
          f"folder; on the copied tree: {tree_abs:.2f} µs, {tree_rel:.2f} µs")
    print(f"natively, the same pass over a copy of {disks} one-LUN disks' folders in ordinary files: "
          f"{per_disk:.1f} µs per disk; with sysfs's cost for each of its {calls:.1f} calls "
          f"({relative:.1f} of them by name in an open folder): {estimate:.1f} µs per disk")
print("system calls of one pass over all disks:", end="")
try:
    for line in open(f"{out}/all.syscalls"):
        if line.startswith("syscall "):
            _, name, count = line.split()
            print(f" {name} {count}", end="")
except OSError:
    pass
print()
sys.exit(1 if failed else 0)
REPORT
failed=$?
if [ -s "$out/guest.err" ]; then
  echo "the machine reported:"
  cat "$out/guest.err"
fi
exit $failed
