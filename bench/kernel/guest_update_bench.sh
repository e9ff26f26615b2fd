#!/bin/busybox sh
# SPDX-License-Identifier: Apache-2.0
# The first process of the update benchmark's machine: for a two-stage update (application-old)
# and a mask update (mask0210), the product on the first controller, one traced run of
# `quill-pcisp --headless --update` against it (strace of every call the tool makes),
# then the product is stopped and its disk has left before the next one. Then a traced run with
# only another maker's disk on the bus (idle.trace), whose discovery passes go over a disk that
# does not change. Sends the traces, outputs and exit statuses over the console.
. /lib/guest_lib.sh
guest_up

disks() {
  ls /sys/class/scsi_generic 2> /dev/null | wc -l
}

# Waits (at most 30 s) until the machine has N disks, each with its sg node.
wait_disks() {
  i=0
  while [ "$(disks)" -ne "$1" ] && [ $i -lt 300 ]; do
    usleep 100000
    i=$((i + 1))
  done
  [ "$(disks)" -eq "$1" ] || echo "$2: $(disks) disks, expected $1" >> /results/guest.err
}

for scenario in application-old mask0210; do
  quill-usb-product --udc dummy_udc.0 --name product --restart-delay-ms 750 \
    --scenario "$scenario" > "/results/$scenario.product" 2> "/results/$scenario.product-log" &
  product=$!
  wait_disks 1 "$scenario"
  timeout 60 strace -f -o "/results/$scenario.trace" \
    quill-pcisp --headless --update --tick-ms 250 > "/results/$scenario.out" 2> "/results/$scenario.err"
  echo $? > "/results/$scenario.status"
  kill -TERM $product
  wait $product
  wait_disks 0 "$scenario"
done

# Another maker's disk alone on the bus: the tool finds no product and looks again every 11 ticks,
# each time over the same disk, until it is interrupted.
quill-usb-product --foreign --udc dummy_udc.1 --name foreign > /results/foreign.state \
  2> /results/foreign.log &
foreign=$!
wait_disks 1 foreign
strace -f -o /results/idle.trace quill-pcisp --headless --tick-ms 10 > /results/idle.out \
  2> /results/idle.err &
tracer=$!
i=0
while [ $i -lt 40 ] && ! grep -q 'USB device not found' /results/idle.out 2> /dev/null; do
  usleep 100000
  i=$((i + 1))
done
sleep 3
kill -INT $(pidof quill-pcisp)
wait $tracer
kill -TERM $foreign
wait $foreign

guest_send_results
