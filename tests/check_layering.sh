#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The system's own code builds and runs with no window system or device backend: none of its
# files may include a Qt, libudev or Linux header.
set -euo pipefail
cd "$(dirname "$0")/.."
hits=$(grep -rnE '#\s*include\s*[<"](Q[A-Za-z]*|qt[a-z]*/|libudev\.h|linux/|scsi/|sys/ioctl\.h|fcntl\.h|unistd\.h)' \
  app device firmware assess update flash || true)
if [ -n "$hits" ]; then
  echo "platform headers in the system's own code:"
  echo "$hits"
  exit 1
fi
# The device, firmware and flash rooms take a channel, a log sink and images, never the dialog:
# none of their files includes app/ or names the dialog, so nothing there depends on the rooms
# above it.
hits=$(grep -rnE '#\s*include\s*"app/|CQuillPCISPDlg' device firmware flash || true)
if [ -n "$hits" ]; then
  echo "the dialog reached from device/, firmware/ or flash/:"
  echo "$hits"
  exit 1
fi
echo "layering ok"
