# SPDX-License-Identifier: Apache-2.0
# shellcheck shell=sh
# What the first process of every machine does first and last; /init sources it from
# /lib/guest_lib.sh.

# Shell commands, the kernel's file systems, the modules in /lib/modules/order and configfs.
guest_up() {
  /bin/busybox --install -s /bin
  export PATH=/bin
  mount -t proc proc /proc
  mount -t sysfs sys /sys
  mount -t devtmpfs dev /dev
  # /run/lock as a Debian system has it: where the tool keeps its lock of each product.
  mkdir -p /tmp /run/lock /results
  echo "@@@ up"
  while read -r module options; do
    # shellcheck disable=SC2086
    insmod "/lib/modules/$module.ko" $options || echo "insmod $module failed" >> /results/guest.err
  done < /lib/modules/order
  mount -t configfs none /sys/kernel/config
}

# Sends every result file over the console between markers, then powers the machine off.
guest_send_results() {
  dmesg > /results/dmesg
  for file in /results/*; do
    echo "@@@ begin ${file#/results/}"
    base64 "$file"
    echo "@@@ end"
  done
  echo "@@@ done"
  poweroff -f
}
