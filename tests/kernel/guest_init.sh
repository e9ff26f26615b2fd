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

# A foreign disk, on the second controller or the one given; returns once it watches its
# nodes on the host side.
start_foreign() {
  quill-usb-product --foreign --udc "${1:-dummy_udc.1}" --name foreign \
    > /results/foreign.state 2> /results/foreign.log &
  FOREIGN_PID=$!
  i=0
  while ! grep -q '^watching' /results/foreign.log; do
    [ $i -ge 600 ] && { echo "limit: the foreign disk did not watch its nodes within 60 s" >> /results/guest.err; return; }
    usleep 100000
    i=$((i + 1))
  done
}

# The limits below are on the guest's clock, which is the host's: with other work on the host
# the emulated CPU runs slower, and what takes a second on a quiet host has taken three. Each
# is several times what a loaded run was seen to need; one that is hit writes a "limit:" line to
# guest.err, which fails the row and says which limit it was.

# Once the product has left the bus for a restart, a foreign disk takes its controller, so its
# USB port and the node it had; the product cannot come back until stop_foreign.
take_port_foreign() {
  i=0
  while ! grep -q '^left the bus' /results/product.log; do
    [ $i -ge 600 ] && { echo "limit: the product did not leave the bus within 60 s" >> /results/guest.err; return; }
    usleep 100000
    i=$((i + 1))
  done
  start_foreign dummy_udc.0
}

stop_foreign() {
  kill -TERM "$FOREIGN_PID"
  wait "$FOREIGN_PID"
  FOREIGN_PID=
}

# Waits until the host has attached N disks, each with its sg and block node: 90 s (enumerating
# a disk took up to 8 s on a loaded host).
wait_disks() {
  i=0
  while [ "$(ls /sys/class/scsi_generic | wc -l)" -lt "$1" ] ||
    [ "$(ls -d /sys/class/block/sd* 2> /dev/null | wc -l)" -lt "$1" ]; do
    [ $i -ge 900 ] && { echo "limit: only $(ls /sys/class/scsi_generic | wc -l) of $1 disks within 90 s" >> /results/guest.err; return; }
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

# Run N of the tool, arguments as for quill-pcisp: stdout, stderr and exit status. 120 s: an
# update takes 5 to 15 s on a quiet host, and the tool ends every run itself (60 ticks without
# a product, 40 without the product's return).
run_tool() {
  n=$1
  shift
  timeout 120 quill-pcisp "$@" > "/results/tool$n.out" 2> "/results/tool$n.err"
  status=$?
  echo $status > "/results/tool$n.status"
  [ $status = 124 ] && echo "limit: run $n of the tool did not end within 120 s" >> /results/guest.err
}

# As run_tool, in the background (its process id in toolN.pid); returns once its stdout has the
# line LINE, or after 60 s.
run_tool_started() {
  n=$1
  line=$2
  shift 2
  run_tool "$n" "$@" &
  echo $! > "/results/tool$n.job"
  i=0
  while ! grep -qxF "$line" "/results/tool$n.out" 2> /dev/null; do
    [ $i -ge 600 ] && { echo "limit: run $n of the tool did not log '$line' within 60 s" >> /results/guest.err; return; }
    usleep 100000
    i=$((i + 1))
  done
  pidof quill-pcisp > "/results/tool$n.pid"
}

# Waits for run N started with run_tool_started.
wait_tool() {
  wait "$(cat "/results/tool$1.job")"
  rm -f "/results/tool$1.job"
}

# Gives each product that restarted after the tool's last command the time to come back: until
# it is on the bus again and the host has attached all N disks.
settle() {
  for log in /results/product.log /results/product2.log; do
    [ -f "$log" ] || continue
    i=0
    while ! grep -v -e '^command ' -e '^status ' "$log" | tail -n 1 | grep -q '^on the bus as'; do
      [ $i -ge 300 ] && { echo "limit: $log not back on the bus within 30 s" >> /results/guest.err; break; }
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
  if [ $i -ge 1800 ]; then
    echo "limit: the scenario did not finish within 180 s" >> /results/guest.err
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
