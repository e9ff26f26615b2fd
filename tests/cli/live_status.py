#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""On a terminal the banner and a progress bar stay on one line of stderr, redrawn in place;
stdout keeps exactly the lines a pipe gets."""
import fcntl
import os
import pty
import re
import struct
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

def on_terminals(args, columns=None, env=None):
    """Runs the tool with stdout and stderr each on a terminal of its own, so each can be read
    on its own; returns the exit status and what each terminal got."""
    out_master, out_slave = pty.openpty()
    err_master, err_slave = pty.openpty()
    for fd in (out_slave, err_slave):
        attributes = termios.tcgetattr(fd)
        attributes[1] &= ~termios.ONLCR  # keep "\n" as the tool wrote it
        termios.tcsetattr(fd, termios.TCSANOW, attributes)
    if columns:
        fcntl.ioctl(err_slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
    tool = subprocess.Popen(args, stdin=subprocess.DEVNULL, stdout=out_slave, stderr=err_slave,
                            env=env)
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
    return status, collected.get(out_master, b""), collected.get(err_master, b"")


status, out, err = on_terminals(ARGS)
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
check("the first frame shows the real range", frames and frames[0].endswith(b" 0/7"), repr(frames[:2]))

# The reasons of failed requests: each on a line of its own, the status line taken away
# before it and drawn again after it.
unplug = ARGS + ["--fault", "READ_FW_INFO:unplug:1"]
status, out, err = on_terminals(unplug)
reasons = re.findall(rb"quill-pcisp: [^\r\n]*\n", err)
check("reasons printed", len(reasons) >= 1, repr(err[:400]))
for reason in reasons:
    at = err.index(reason)
    check("status taken away before a reason", at == 0 or err[:at].endswith(ERASE) or
          err[:at].endswith(b"\n"), repr(err[max(0, at - 60):at + len(reason)]))
    after = err[at + len(reason):]
    check("status drawn again after a reason", bar.match(after.split(ERASE)[0]) or
          after.startswith(b"quill-pcisp: ") or after == b"", repr(after[:80]))
piped = subprocess.run(unplug, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
check("the same reasons as through a pipe", reasons == re.findall(rb"quill-pcisp: [^\r\n]*\n",
      piped.stderr), repr((reasons, piped.stderr)))

# A narrow terminal: every frame fits on one line.
status, out, err = on_terminals(ARGS, columns=24)
frames = [f for f in err.split(ERASE) if f]
check("narrow: frames", len(frames) > 5, repr(err[:200]))
check("narrow: no frame wraps", all(len(f) < 24 for f in frames), repr([f for f in frames if len(f) >= 24][:3]))

# A terminal that cannot erase a line gets no status line.
status, out, err = on_terminals(ARGS, env=dict(os.environ, TERM="dumb"))
check("dumb terminal", status == 0 and err == b"", repr(err[:200]))

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
