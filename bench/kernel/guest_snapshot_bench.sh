#!/bin/busybox sh
# SPDX-License-Identifier: Apache-2.0
# The first process of the benchmark machine: makes USB disks on the real kernel (one configfs
# gadget with a mass_storage function per dummy_hcd controller, up to 16 removable LUNs each,
# no medium), and for each layout measures the backend's snapshot of them with
# quill_sysfs_bench, once timed and once traced by strace. Sends the result files over the
# console between markers, then powers the machine off.
. /lib/guest_lib.sh
guest_up
gadgets=/sys/kernel/config/usb_gadget
controllers=$(ls /sys/class/udc | wc -l)
echo "$controllers" > /results/controllers

# Gadget I on controller dummy_udc.I with N LUNs.
make_gadget() {
  g=$gadgets/disk$1
  mkdir -p "$g/strings/0x409" "$g/configs/c.1/strings/0x409" "$g/functions/mass_storage.0"
  echo 0x1d6b > "$g/idVendor"
  echo 0x0104 > "$g/idProduct"
  printf 'QB%04d\n' "$1" > "$g/strings/0x409/serialnumber"
  echo bench > "$g/strings/0x409/manufacturer"
  echo "disk $1" > "$g/strings/0x409/product"
  echo disks > "$g/configs/c.1/strings/0x409/configuration"
  lun=0
  while [ $lun -lt "$2" ]; do
    mkdir -p "$g/functions/mass_storage.0/lun.$lun"
    echo 1 > "$g/functions/mass_storage.0/lun.$lun/removable"
    # Vendor, product, revision: the name the machine's scsi_mod scans all LUNs of.
    printf 'QuillBenSixteen-LUN-Disk0001' > "$g/functions/mass_storage.0/lun.$lun/inquiry_string"
    lun=$((lun + 1))
  done
  ln -s "$g/functions/mass_storage.0" "$g/configs/c.1/"
  echo "dummy_udc.$1" > "$g/UDC"
}

remove_gadget() {
  g=$gadgets/disk$1
  [ -d "$g" ] || return 0
  echo "" > "$g/UDC"
  rm "$g/configs/c.1/mass_storage.0"
  rmdir "$g/configs/c.1/strings/0x409" "$g/configs/c.1"
  for lun in "$g"/functions/mass_storage.0/lun.*; do
    [ "$lun" = "$g/functions/mass_storage.0/lun.0" ] || rmdir "$lun"
  done
  rmdir "$g/functions/mass_storage.0" "$g/strings/0x409" "$g"
}

disk_count() {
  ls /sys/class/scsi_generic 2> /dev/null | wc -l
}

# layout NAME LUNS...: gadget I gets the I-th LUN count (0 or missing: none); then waits until
# the host has attached exactly that many sg nodes and measures the snapshot.
layout() {
  name=$1
  shift
  for i in $(seq 0 $((controllers - 1))); do remove_gadget "$i"; done
  want=0
  devices=0
  i=0
  for luns in "$@"; do
    [ "$luns" -gt 0 ] && {
      make_gadget "$i" "$luns"
      want=$((want + luns))
      devices=$((devices + 1))
    }
    i=$((i + 1))
  done
  t=0
  while [ "$(disk_count)" -ne $want ] && [ $t -lt 300 ]; do
    usleep 100000
    t=$((t + 1))
  done
  out=/results/$name
  echo "disks $want" > "$out.layout"
  echo "devices $devices" >> "$out.layout"
  echo "attached $(disk_count)" >> "$out.layout"
  [ "$(disk_count)" -eq $want ] || {
    echo "$name: only $(disk_count) of $want disks attached" >> /results/guest.err
    return
  }
  # The calls on their own once, on the first layout.
  filter=Snapshot
  [ "$name" = d0001 ] && filter=.
  quill_sysfs_bench --disks=$want --benchmark_filter=$filter --benchmark_min_time=0.5 \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$out.json" --benchmark_out_format=json > "$out.bench" 2> "$out.err"
  echo "status $?" >> "$out.layout"
  strace -o "$out.trace" quill_sysfs_bench --disks=$want --one-pass > /dev/null 2>> "$out.err"
  # The system calls of the pass: the lines between the two marker writes, by name; "relative":
  # the lookups of a name in a folder already open.
  awk '/pass begins/ { on = 1; next } /pass ends/ { on = 0 }
    on { name = $0; sub(/\(.*/, "", name); count[name]++; all++ }
    on && /^[a-z]+at\([0-9]+, "[^"]/ { relative++ }
    END { print "syscalls", all + 0; print "relative", relative + 0
      for (n in count) print "syscall", n, count[n] }' \
    "$out.trace" > "$out.syscalls"
  [ "$want" -le 1 ] || rm -f "$out.trace"
}

# One disk; one disk on each of the controllers (one LUN per USB device, as most USB disks
# are); 100 disks; then every controller with 16 LUNs.
ones=""
sixteens=""
for i in $(seq 1 "$controllers"); do
  ones="$ones 1"
  sixteens="$sixteens 16"
done
(
  layout d0001 1
  # shellcheck disable=SC2086
  layout one-per-device $ones
  layout d0100 16 16 16 16 16 16 4
  # shellcheck disable=SC2086
  layout all $sixteens
) &
run=$!
i=0
while kill -0 $run 2> /dev/null; do
  if [ $i -ge 1500 ]; then
    echo "the benchmark did not finish within 150 s" >> /results/guest.err
    ps >> /results/guest.err
    kill -KILL $run 2> /dev/null
    break
  fi
  usleep 100000
  i=$((i + 1))
done

guest_send_results
