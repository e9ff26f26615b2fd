#!/bin/busybox sh
# SPDX-License-Identifier: Apache-2.0
# The first process of the test machine: sets up the USB host and device sides of the
# kernel, runs the scenario in /scenario.sh and sends every result file over the console
# between markers, then powers the machine off.
. /lib/guest_lib.sh
guest_up

PRODUCT_PID=
PRODUCT2_PID=
FOREIGN_PID=

# The product device on the first controller; arguments as for quill-usb-product.
start_product() {
  quill-usb-product --udc dummy_udc.0 --name product --log-commands "$@" \
    > /results/product.state 2> /results/product.log &
  PRODUCT_PID=$!
}

# A second product on the second controller, so on a USB port of its own; its files are
# product2.state and product2.log.
start_product2() {
  quill-usb-product --udc dummy_udc.1 --name product2 --log-commands "$@" \
    > /results/product2.state 2> /results/product2.log &
  PRODUCT2_PID=$!
}

# A foreign disk on the second controller; returns once it watches its nodes on the host side.
start_foreign() {
  quill-usb-product --foreign --udc dummy_udc.1 --name foreign \
    > /results/foreign.state 2> /results/foreign.log &
  FOREIGN_PID=$!
  i=0
  while ! grep -q '^watching' /results/foreign.log && [ $i -lt 200 ]; do
    usleep 100000
    i=$((i + 1))
  done
}

# Waits until the host has attached N disks, each with its sg and block node.
wait_disks() {
  i=0
  while [ "$(ls /sys/class/scsi_generic | wc -l)" -lt "$1" ] ||
    [ "$(ls -d /sys/class/block/sd* 2> /dev/null | wc -l)" -lt "$1" ]; do
    [ $i -ge 300 ] && { echo "only $(ls /sys/class/scsi_generic | wc -l) of $1 disks" >> /results/guest.err; return; }
    usleep 100000
    i=$((i + 1))
  done
}

# Powers the products on again after they lost power (nothing for one that is on the bus).
replug_product() {
  for pid in $PRODUCT_PID $PRODUCT2_PID; do
    kill -USR1 "$pid"
  done
}

# Run N of the tool, arguments as for quill-pcisp: stdout, stderr and exit status.
run_tool() {
  n=$1
  shift
  timeout 45 quill-pcisp "$@" > "/results/tool$n.out" 2> "/results/tool$n.err"
  echo $? > "/results/tool$n.status"
}

# Gives each product that restarted after the tool's last command the time to come back: until
# it is on the bus again and the host has attached all N disks.
settle() {
  for log in /results/product.log /results/product2.log; do
    [ -f "$log" ] || continue
    i=0
    while ! grep -v -e '^command ' -e '^status ' "$log" | tail -n 1 | grep -q '^on the bus as' &&
      [ $i -lt 50 ]; do
      usleep 100000
      i=$((i + 1))
    done
  done
  wait_disks "$1"
}

stop_devices() {
  for pid in $PRODUCT_PID $PRODUCT2_PID $FOREIGN_PID; do
    kill -TERM "$pid"
    wait "$pid"
  done
}

# The scenario gets a deadline of its own, so that a hang still brings back what happened.
(. /scenario.sh) &
scenario=$!
i=0
while kill -0 $scenario 2> /dev/null; do
  if [ $i -ge 320 ]; then
    echo "the scenario did not finish within 32 s" >> /results/guest.err
    ps >> /results/guest.err
    # shellcheck disable=SC2046
    kill -TERM $(pidof quill-pcisp quill-usb-product)
    sleep 2
    # shellcheck disable=SC2046
    kill -KILL $(pidof quill-pcisp quill-usb-product) $scenario 2> /dev/null
    break
  fi
  usleep 100000
  i=$((i + 1))
done

guest_send_results
