#!/usr/bin/env bash
# Measures the Linux backend's snapshot of the present disks on a real kernel's sysfs: boots
# Debian's kernel in QEMU (as tests/kernel does) with dummy_hcd's controllers, each carrying a
# configfs gadget with a mass_storage function of up to 16 LUNs, so that usb-storage, SCSI and
# sg attach hundreds of USB disks; quill_sysfs_bench then takes the snapshot at several counts.
#
#   run_snapshot_bench.sh QUILL_SYSFS_BENCH WORK_DIR
#
# Prints, for each count, the time of one pass and per disk (median of 5 repetitions, CPU time
# in the machine) and the system calls per disk (strace of one pass). Uses KVM when /dev/kvm can
# be opened, else TCG (then the times are pessimistic). Exit 0 when every count was measured on
# a checked snapshot, 1 when not, 77 (skipped, with the reason) when QEMU, the kernel or a
# static busybox is missing.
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
strace=$(command -v strace || true)
[ -n "$strace" ] || skip "strace is not installed"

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
if [ $qemu_status = 124 ] || [ $qemu_status = 137 ]; then
  echo "FAILED: the machine did not finish within $boot_timeout s ($accel); console:"
  tail -n 40 "$out/console.log"
  exit 1
fi
machine_results "$out/console.log" "$out" || {
  echo "FAILED: the machine stopped without its results (QEMU status $qemu_status); console:"
  tail -n 40 "$out/console.log"
  cat "$out/qemu.log"
  exit 1
}

echo "kernel: $(basename "$vmlinuz"), QEMU $accel, 1 CPU, boot and benchmark $seconds s"
[ $accel = tcg ] && echo "(TCG, $note: the CPU is emulated and the times are pessimistic)"
echo "controllers: $(cat "$out/controllers")"
failed=0
printf '%-16s %6s %8s %12s %14s %16s\n' layout disks devices "pass, ms" "per disk, µs" "syscalls/disk"
for layout in d0001 one-per-device d0100 all; do
  value() { awk -v k="$1" '$1 == k { print $2 }' "$out/$layout.layout" 2> /dev/null; }
  disks=$(value disks)
  if [ "$(value status)" != 0 ]; then
    echo "FAILED: $layout: attached $(value attached) of $disks disks, benchmark status '$(value status)'"
    cat "$out/$layout.err" 2> /dev/null
    failed=1
    continue
  fi
  # The median's line: BM_SnapshotOnSysfs_median  <time> ms  <cpu> ms  <iterations> disks=N per_disk=T<unit>
  pass=$(awk '/_median/ { print $4 }' "$out/$layout.bench")
  syscalls=$(awk '$1 == "syscalls" { print $2 }' "$out/$layout.syscalls")
  awk -v l="$layout" -v d="$disks" -v n="$(value devices)" -v p="$pass" -v s="$syscalls" 'BEGIN {
    printf "%-16s %6d %8d %12.3f %14.1f %16.1f\n", l, d, n, p, p * 1000 / d, s / d }'
done
echo "system calls of one pass over all disks:"
awk '$1 == "syscall" { printf "  %-12s %d\n", $2, $3 }' "$out/all.syscalls" 2> /dev/null | sort -k2 -n -r
if [ -s "$out/guest.err" ]; then
  echo "the machine reported:"
  cat "$out/guest.err"
fi
exit $failed
