#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""On a terminal the banner and a progress bar stay on one line of stderr, redrawn in place;
stdout keeps exactly the lines a pipe gets."""
import os
import pty
import re
import subprocess
import sys
import termios
import threading

TOOL = sys.argv[1]
ARGS = [TOOL, "--headless", "--tick-ms", "5", "--update", "--simulate", "application-old"]
ERASE = b"\r\x1b[K"
failures = []


def check(name, condition, detail=""):
    if not condition:
        failures.append("%s: %s" % (name, detail))


def read_all(fd):
    data = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except OSError:  # EIO: the other side is closed
            return data
        if not chunk:
            return data
        data += chunk


piped = subprocess.run(ARGS, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
check("pipe", piped.returncode == 0 and piped.stderr == b"", "%d %r" % (piped.returncode, piped.stderr))

# stdout and stderr each on a terminal of its own, so each can be read on its own.
out_master, out_slave = pty.openpty()
err_master, err_slave = pty.openpty()
for fd in (out_slave, err_slave):
    attributes = termios.tcgetattr(fd)
    attributes[1] &= ~termios.ONLCR  # keep "\n" as the tool wrote it
    termios.tcsetattr(fd, termios.TCSANOW, attributes)
tool = subprocess.Popen(ARGS, stdin=subprocess.DEVNULL, stdout=out_slave, stderr=err_slave)
os.close(out_slave)
os.close(err_slave)
# The terminals hold little: read both while the tool runs.
collected = {}
readers = [threading.Thread(target=lambda fd=fd: collected.__setitem__(fd, read_all(fd)))
           for fd in (out_master, err_master)]
for reader in readers:
    reader.start()
status = tool.wait(timeout=120)
for reader in readers:
    reader.join(timeout=30)
out, err = collected.get(out_master, b""), collected.get(err_master, b"")

check("status", status == 0, str(status))
check("stdout", out == piped.stdout, "terminal stdout differs from the piped one")
frames = [f for f in err.split(ERASE) if f]
check("frames", len(frames) > 10, repr(err[:300]))
bar = re.compile(rb"^(Standby|Ready|Updating\.\.\.|Update complete!) \[[#.]{20}\] \d+/\d+$")
check("every frame is a status line", all(bar.match(f) for f in frames),
      repr([f for f in frames if not bar.match(f)][:3]))
check("progress shown", b"Updating... [####################] 7/7" in frames, repr(frames[-5:]))
check("ends on the outcome", frames and frames[-1].startswith(b"Update complete! ["), repr(frames[-3:]))
check("line taken away at the end", err.endswith(ERASE), repr(err[-40:]))

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
