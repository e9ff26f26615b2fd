#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Writes, below ROOT/sys, the folders, files and links that the benchmark machine's kernel shows
# for N USB disks of one LUN each (one dummy_hcd controller, USB device, interface bound to
# usb-storage, SCSI host, target, device and sg node each), in ordinary files: bound over /sys
# in a mount namespace of its own, it lets the snapshot run natively with the same paths and
# the same reads.
#
#   make_sysfs_tree.sh ROOT N
set -euo pipefail
root=$1
n=$2
rm -rf "$root/sys"
mkdir -p "$root/sys/class/scsi_generic" "$root/sys/bus/scsi" "$root/sys/bus/usb/drivers/usb-storage"
for i in $(seq 0 $((n - 1))); do
  bus=$((i + 1))
  relative=devices/platform/dummy_hcd.$i/usb$bus/$bus-1
  usb=$root/sys/$relative
  interface=$usb/$bus-1:1.0
  host=$interface/host$i
  target=$host/target$i:0:0
  device=$target/$i:0:0:0
  sg=$device/scsi_generic/sg$i
  mkdir -p "$sg"
  printf 'MAJOR=189\nMINOR=%d\nDEVNAME=bus/usb/%03d/002\nDEVTYPE=usb_device\nDRIVER=usb\nPRODUCT=1d6b/104/601\nTYPE=0/0/0\nBUSNUM=%03d\nDEVNUM=002\n' \
    $((128 * i + 1)) $bus $bus > "$usb/uevent"
  printf '1d6b\n' > "$usb/idVendor"
  printf '0104\n' > "$usb/idProduct"
  printf 'QB%04d\n' "$i" > "$usb/serial"
  printf 'DEVTYPE=usb_interface\nDRIVER=usb-storage\nPRODUCT=1d6b/104/601\nTYPE=0/0/0\nINTERFACE=8/6/80\nMODALIAS=usb:v1D6Bp0104d0601dc00dsc00dp00ic08isc06ip50in00\n' \
    > "$interface/uevent"
  ln -s "$root/sys/bus/usb/drivers/usb-storage" "$interface/driver"
  printf 'DEVTYPE=scsi_host\n' > "$host/uevent"
  printf 'DEVTYPE=scsi_target\n' > "$target/uevent"
  printf 'DEVTYPE=scsi_device\nMODALIAS=scsi:t-0x00\n' > "$device/uevent"
  printf '0\n' > "$device/type"
  printf 'MAJOR=21\nMINOR=%d\nDEVNAME=sg%d\n' "$i" "$i" > "$sg/uevent"
  for folder in "$usb" "$interface"; do ln -s "$root/sys/bus/usb" "$folder/subsystem"; done
  for folder in "$host" "$target" "$device"; do ln -s "$root/sys/bus/scsi" "$folder/subsystem"; done
  ln -s "$root/sys/class/scsi_generic" "$sg/subsystem"
  ln -s "../../$relative/$bus-1:1.0/host$i/target$i:0:0/$i:0:0:0/scsi_generic/sg$i" \
    "$root/sys/class/scsi_generic/sg$i"
done
