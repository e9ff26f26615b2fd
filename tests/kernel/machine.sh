# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=bash
# What the scripts that boot Debian's kernel in QEMU share (sourced): finding the kernel and a
# static busybox, building the machine's file system, and reading the result files the machine
# sends over its serial console. The kernel is looked for in $QUILL_KERNEL_DIR (default
# /var/cache/quill-kernel, where scripts/setup.sh unpacks it).

# Sets vmlinuz, modules (the kernel's module tree) and busybox, or calls `skip` with the reason
# (the caller defines skip).
machine_find() {
  local kernel_dir=${QUILL_KERNEL_DIR:-/var/cache/quill-kernel}
  command -v qemu-system-x86_64 > /dev/null || skip "QEMU is not installed (qemu-system-x86)"
  vmlinuz=$(ls "$kernel_dir"/root/boot/vmlinuz-* 2> /dev/null | head -n 1)
  modules=$(ls -d "$kernel_dir"/root/lib/modules/*/kernel 2> /dev/null | head -n 1)
  [ -n "$vmlinuz" ] && [ -n "$modules" ] ||
    skip "no Linux kernel package unpacked in $kernel_dir (scripts/setup.sh puts it there)"
  busybox=$(command -v busybox || true)
  [ -n "$busybox" ] && ! ldd "$busybox" > /dev/null 2>&1 ||
    skip "no static busybox (busybox-static)"
}

# The modules, in load order, of a machine whose products are FunctionFS gadgets on two
# dummy_hcd controllers, seen through usb-storage, sg and sd: input for machine_initramfs.
machine_product_modules() {
  cat << 'MODULES'
usb-common
usbcore
udc-core
dummy_hcd num=2
configfs
libcomposite
usb_f_fs
scsi_common
scsi_mod
usb-storage
sg
crct10dif_common
crct10dif_generic
crc-t10dif
crc64
crc64_rocksoft_generic
crc64-rocksoft
t10-pi
sd_mod
MODULES
}

# Sets strace, or calls `skip` with the reason.
machine_find_strace() {
  strace=$(command -v strace || true)
  [ -n "$strace" ] || skip "strace is not installed"
}

# machine_initramfs OUT INIT PROGRAM... < MODULES
# Writes the machine's file system to OUT (a newc cpio): busybox, INIT as /init (with
# guest_lib.sh, which it sources, as /lib/guest_lib.sh), each PROGRAM
# stripped as /bin/NAME with the libraries it loads, and the modules read from stdin, one
# "module options" line each in load order, into /lib/modules with their list in
# /lib/modules/order. Nothing is done when OUT is newer than its inputs and was made with the
# same modules. Needs machine_find first. Returns 1 when a module is missing.
machine_initramfs() {
  local out=$1 init=$2
  shift 2
  local programs=("$@")
  local list
  list=$(cat)
  local stale=0 input
  [ -f "$out" ] || stale=1
  [ "$list" = "$(cat "$out.modules" 2> /dev/null)" ] || stale=1
  local guest_lib
  guest_lib=$(dirname "${BASH_SOURCE[0]}")/guest_lib.sh
  for input in "$init" "$guest_lib" "${programs[@]}" "$busybox" "$vmlinuz" "${BASH_SOURCE[0]}"; do
    [ "$input" -nt "$out" ] && stale=1
  done
  [ $stale = 1 ] || return 0
  local root=$out.root
  rm -rf "$root"
  mkdir -p "$root"/{bin,lib/modules,proc,sys,dev,tmp}
  cp "$busybox" "$root/bin/busybox"
  cp "$init" "$root/init"
  cp "$guest_lib" "$root/lib/guest_lib.sh"
  local program
  for program in "${programs[@]}"; do
    # Without their debugging sections the programs unpack faster in the machine.
    strip -o "$root/bin/$(basename "$program")" "$program"
  done
  # Module, then its parameters: the order satisfies each module's dependencies.
  local module options file
  while read -r module options; do
    [ -n "$module" ] || continue
    file=$(find "$modules" -name "$module.ko" | head -n 1)
    [ -n "$file" ] || { echo "FAILED: module $module is not in $modules"; rm -rf "$root"; return 1; }
    cp "$file" "$root/lib/modules/"
    echo "$module $options" >> "$root/lib/modules/order"
  done <<< "$list"
  local library
  for library in $(ldd "${programs[@]}" | grep -o '/[^ ]*' | sort -u); do
    [ -f "$library" ] || continue
    mkdir -p "$root$(dirname "$library")"
    cp -L "$library" "$root$library"
  done
  (cd "$root" && find . | "$busybox" cpio -o -H newc 2> /dev/null) > "$out.tmp" && mv "$out.tmp" "$out"
  echo "$list" > "$out.modules"
  rm -rf "$root"
}

# machine_collect DIR QEMU_STATUS LIMIT
# After a boot whose console went to DIR/console.log and QEMU's own output to DIR/qemu.log:
# the result files into DIR, or a FAILED line with the console's end and status 1 when the
# machine ran out of time (LIMIT says which) or stopped without its results.
machine_collect() {
  local out=$1 status=$2 limit=$3
  if [ "$status" = 124 ] || [ "$status" = 137 ]; then
    echo "FAILED: the machine did not finish within $limit; console:"
    tail -n 40 "$out/console.log"
    return 1
  fi
  machine_results "$out/console.log" "$out" || {
    echo "FAILED: the machine stopped without its results (QEMU status $status); console:"
    tail -n 40 "$out/console.log"
    cat "$out/qemu.log"
    return 1
  }
}

# machine_results CONSOLE_LOG DIR
# Each result file came as base64 between "@@@ begin NAME" and "@@@ end"; writes them to DIR.
# Returns 1 when the console lacks the final "@@@ done" (the machine stopped early).
machine_results() {
  local console=$1 dir=$2
  grep -q '^@@@ done' <(tr -d '\r' < "$console") || return 1
  tr -d '\r' < "$console" | awk -v dir="$dir" '
    /^@@@ begin / { file = dir "/" $3 ".b64"; printf "" > file; next }
    /^@@@ end/ { close(file); file = ""; next }
    file != "" { print >> file }'
  local encoded
  for encoded in "$dir"/*.b64; do
    [ -e "$encoded" ] || continue
    base64 -d < "$encoded" > "${encoded%.b64}" && rm "$encoded"
  done
}
