#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The tool's cost on the Linux path: boots Debian's kernel in QEMU (as tests/kernel does), where
# quill-usb-product is the product on dummy_hcd's USB bus, and updates it with quill-pcisp
# through usb-storage, SCSI and sg under strace: a two-stage update (application-old) and a mask
# update (mask0210). Counts every system call the tool makes per update, its SG_IO requests and
# the bytes they move, the calls of each identity check at open and of each discovery pass.
# Then estimates the tool's own time per update natively: its calls after its start-up at what
# such calls cost on this machine (QUILL_SYSCALL_COST_BENCH, run here), plus the tool's own work
# between them (the BM_ToolCost* medians of the JSON given, measured against a stand-in that
# costs nothing), as a fraction of the wire time of the bytes moved (USB 2.0 bulk, 40 MB/s); and
# the start-up on its own: the CPU time of a whole run of `quill-pcisp --list` here.
#
#   run_update_bench.sh QUILL_PCISP QUILL_USB_PRODUCT QUILL_SYSCALL_COST_BENCH WORK_DIR [BENCH_JSON]
#
# Exit 0 when both updates ended on "Update complete!" and were measured, 1 when not, 77
# (skipped, with the reason) when QEMU, the kernel, a static busybox or strace is missing.
set -uo pipefail

tool=$1
product=$2
costs=$3
work=$4
bench_json=${5:-}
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
image=$work/update-bench.cpio
machine_initramfs "$image" "$here/guest_update_bench.sh" "$tool" "$product" "$strace" \
  < <(machine_product_modules) || exit 1

out=$work/update-bench
rm -rf "$out"
mkdir -p "$out"
started=$(date +%s)
timeout --kill-after=5 "$boot_timeout" qemu-system-x86_64 -accel tcg -m 1024 -smp 1 \
  -nodefaults -no-reboot -display none -monitor none -serial "file:$out/console.log" \
  -kernel "$vmlinuz" -initrd "$image" \
  -append "console=ttyS0 loglevel=${QUILL_KERNEL_LOGLEVEL:-1} panic=-1" > "$out/qemu.log" 2>&1
qemu_status=$?
echo "kernel: $(basename "$vmlinuz"), QEMU tcg, 1 CPU, boot and both updates $(($(date +%s) - started)) s"
machine_collect "$out" $qemu_status "$boot_timeout s" || exit 1

# What each kind of call costs here, natively.
"$costs" --benchmark_min_time=0.5 --benchmark_repetitions=5 \
  --benchmark_report_aggregates_only=true --benchmark_out="$out/costs.json" \
  --benchmark_out_format=json > /dev/null 2>&1 || echo "the native call costs failed" >> "$out/guest.err"

# A run of the tool from its start to its exit, natively, in CPU time (the median of 50).
python3 - "$tool" > "$out/startup.txt" << 'STARTUP' || echo "the start-up measurement failed" >> "$out/guest.err"
import resource, statistics, subprocess, sys
times = []
for _ in range(50):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run([sys.argv[1], "--list"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    times.append((after.ru_utime + after.ru_stime - before.ru_utime - before.ru_stime) * 1e6)
print(f"{statistics.median(times):.0f}")
STARTUP

python3 "$here/update_trace_report.py" "$out" "$out/costs.json" "$bench_json"
failed=$?
if [ -s "$out/guest.err" ]; then
  echo "the machine reported:"
  cat "$out/guest.err"
  failed=1
fi
exit $failed
