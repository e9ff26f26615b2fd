#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what building, testing, packaging and running the tool needs on Debian 12.
#   setup.sh          everything (scripts/test.sh)
#   setup.sh --tool   only what building and running the terminal tool needs (scripts/demo.sh)
set -euo pipefail

# The terminal tool: its compiler, build tools and libraries.
packages=(
  cmake ninja-build g++ pkg-config
  libssl-dev libcli11-dev nlohmann-json3-dev libudev-dev zlib1g-dev
)
tool_only=0
[ "${1:-}" != --tool ] || tool_only=1
if [ $tool_only = 0 ]; then
  packages+=(
    # The window, the tests, the benchmarks and the fuzzers.
    qt6-base-dev fonts-dejavu-core fonts-dejavu-extra
    # The window as assistive technology reads it, under Xvfb.
    xvfb dbus at-spi2-core python3-dbus python3-gi
    libgtest-dev libgmock-dev libbenchmark-dev python3
    umockdev libumockdev-dev
    clang libclang-rt-14-dev
    # The manual page and the Debian packages, built and checked.
    help2man man-db debhelper dpkg-dev file lintian desktop-file-utils appstream
    # The tests through a real kernel's USB stack.
    qemu-system-x86 busybox-static strace
  )
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ $tool_only = 0 ] || exit 0

# Debian's kernel for the tests through a real USB stack (tests/kernel): the package is only
# downloaded and unpacked, never installed. Kept in a cache folder; nothing to do when there.
kernel_cache=${QUILL_KERNEL_DIR:-/var/cache/quill-kernel}
if ! ls "$kernel_cache"/root/boot/vmlinuz-* > /dev/null 2>&1; then
  $sudo mkdir -p "$kernel_cache/download"
  cd "$kernel_cache/download"
  $sudo apt-get download linux-image-amd64 2> /dev/null ||
    { $sudo apt-get update -qq && $sudo apt-get download linux-image-amd64; }
  # The meta package names the kernel of the current ABI, e.g. linux-image-6.1.0-58-amd64.
  image=$(dpkg-deb -f linux-image-amd64_*.deb Depends | grep -o 'linux-image-[0-9][^ ,]*-amd64' | head -n 1)
  $sudo apt-get download "$image"
  $sudo rm -rf "$kernel_cache/root.tmp"
  $sudo dpkg-deb -x "$image"_*.deb "$kernel_cache/root.tmp"
  $sudo mv "$kernel_cache/root.tmp" "$kernel_cache/root"
  cd - > /dev/null
  $sudo rm -rf "$kernel_cache/download"
fi
