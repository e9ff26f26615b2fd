#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""--json: every line of whole simulated runs parses as JSON and stands for the same line,
event and exit status as the text form of the same command; the objects only JSON has (device,
firmware, error) carry what the run found; one whole run equals its golden file."""
import os
import json
import signal
import subprocess
import sys

TOOL = sys.argv[1]
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "golden")
failures = []


def run(args):
    done = subprocess.run([TOOL] + args, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def lines(data, encoding="latin-1"):
    return data.decode(encoding).split("\n")[:-1] if data else []


def text(event, key):
    if key + "_bytes" in event:
        return bytes.fromhex(event[key + "_bytes"]).decode("latin-1")
    # The text form prints UTF-8; compare byte for byte.
    return event[key].encode("utf-8").decode("latin-1")


def as_text(event):
    """The text-form line a JSON event stands for, and the stream it goes to."""
    kind = event["event"]
    if kind == "log":
        return "out", text(event, "text")
    if kind in ("device", "firmware"):
        return None, None  # data the text form shows only as log lines
    if kind == "error":
        return "err", text(event, "text")
    if kind == "banner":
        return "out", "== banner: " + text(event, "text")
    if kind == "progress":
        return "out", "== progress: %d/%d" % (event["pos"], event["high"])
    if kind == "button":
        return "out", "== button: " + ("enabled" if event["enabled"] else "disabled")
    if kind == "message":
        return "out", "== message: " + text(event, "text").replace("\r", "\\r").replace("\n", "\\n")
    if kind == "log_cleared":
        return "out", "== log cleared"
    if kind == "interrupted":
        return "out", "== interrupted: " + event["signal"]
    if kind == "trace":
        return "err", "cdb: %s dir=%s len=%d" % (event["cdb"], event["dir"], event["len"])
    raise ValueError("unknown event %r" % kind)


def check(name, condition, detail=""):
    if not condition:
        failures.append("%s: %s" % (name, detail))


def compare(args, expected_status, expected_outcome):
    name = " ".join(args)
    status, out, err = run(args)
    jstatus, jout, jerr = run(args + ["--json"])
    check(name, status == expected_status == jstatus, "status %d / %d" % (status, jstatus))
    # With --json the trace is JSON on stdout; the reasons of failures stay on stderr.
    check(name, lines(jerr) == [l for l in lines(err) if not l.startswith("cdb: ")],
          "stderr with --json: %r" % jerr[:200])
    events = []
    for number, line in enumerate(lines(jout, "utf-8"), 1):  # the JSON lines are UTF-8 throughout
        try:
            events.append(json.loads(line))  # a real parser; raw control characters would fail
        except ValueError as e:
            check(name, False, "line %d is not JSON (%s): %r" % (number, e, line))
            return
    check(name, all(e.get("v") == 2 for e in events), "an event without v=2")
    check(name, all("\r" not in e.get("text", "") and "\n" not in e.get("text", "")
                    for e in events if e["event"] == "log"), "a log text with CR or LF")
    check(name, bool(events) and events[-1] == {"v": 2, "event": "outcome", "status": jstatus,
                                                "outcome": expected_outcome},
          "last event %r" % (events[-1:],))
    shown = [as_text(e) for e in events[:-1]]
    # The dialog's blank line (CR CR LF) is one line end: "" in JSON, "\r" in the text form.
    out = out.replace(b"\n\r\n", b"\n\n")
    got_out = [t for s, t in shown if s == "out"]
    got_err = [t for s, t in shown if s == "err"]
    for label, got, want in (("stdout", got_out, lines(out)), ("stderr", got_err, lines(err))):
        if got != want:
            at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
            check(name, False, "%s differs at line %d: json %r, text %r (%d / %d lines)"
                  % (label, at + 1, got[at:at + 1], want[at:at + 1], len(got), len(want)))
    return events


fast = ["--headless", "--tick-ms", "5", "--update", "--simulate"]
events = compare(fast + ["application-old", "--trace"], 0, "complete")
check("trace", events is not None and sum(e["event"] == "trace" for e in events) > 10,
      "the requests are events with --json")
devices = [e for e in events or [] if e["event"] == "device"]
check("device", devices and devices[0]["serial"] == "QP2612000001" and devices[0]["code"] == "application"
      and devices[-1]["code"] == "ota", repr(devices))
firmware = [(e["memory"], e["version"], e["verdict"], e["image_version"]) for e in events or []
            if e["event"] == "firmware"]
check("firmware", firmware[:2] == [("EF64", "100.1.0.0", "old", "100.2.0.0"),
                                   ("EF32_0", firmware[1][1] if len(firmware) > 1 else None, "old",
                                    firmware[1][3] if len(firmware) > 1 else None)], repr(firmware))
events = compare(fast + ["application-old", "--fault", "READ_FW_INFO:transport:2"], 0, "complete")
errors = [(e["command"], e["kind"]) for e in events or [] if e["event"] == "error"]
check("error", errors == [("READ_FW_INFO", "transport")] * 2, repr(errors))
compare(fast + ["application-current"], 2, "already-updated")
compare(fast + ["application-nomatch"], 4, "not-supported")
compare(fast + ["mask0210", "--fault", "CHECKSUM_EF64_MAIN:check-condition"], 1, "failed")
compare(fast + ["none"], 3, "no-product")

# An interrupted run says so once, then ends with its outcome, the status of the interrupt.
tool = subprocess.Popen([TOOL, "--headless", "--json", "--tick-ms", "5", "--simulate", "application-old"],
                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
seen = []
for line in tool.stdout:
    seen.append(json.loads(line))
    if seen[-1] == {"v": 2, "event": "banner", "text": "Ready"}:
        tool.send_signal(signal.SIGINT)
        break
seen += [json.loads(line) for line in tool.stdout]
status = tool.wait(timeout=60)
check("interrupted", status == 130 and seen[-2:] == [
    {"v": 2, "event": "interrupted", "signal": "SIGINT"},
    {"v": 2, "event": "outcome", "status": 130, "outcome": "interrupted"}], "%d %r" % (status, seen[-2:]))
check("interrupted once", sum(e["event"] == "interrupted" for e in seen) == 1, repr(seen))

# --list: the simulated product as a JSON object, then the outcome.
status, out, err = run(["--list", "--json", "--simulate", "ota"])
listed = [json.loads(line) for line in lines(out, "utf-8")]
check("--list --json", status == 0 and listed == [
    {"v": 2, "event": "product", "location": "OTA Code", "vid": "6E39", "pid": "7C15",
     "serial": listed[0].get("serial") if listed else None, "node": listed[0].get("node") if listed else None},
    {"v": 2, "event": "outcome", "status": 0, "outcome": "listed"}], "%d %r" % (status, listed))
check("--list --json serial", listed and listed[0]["serial"].startswith("00000000EF32"), repr(listed))

# One whole run, object by object, as the golden file holds it (regenerate it with
# `quill-pcisp --headless --json --tick-ms 5 --update --simulate application-old`
# after a change that is meant to alter it).
status, out, err = run(fast + ["application-old", "--json"])
with open(os.path.join(GOLDEN, "application-old.jsonl"), "rb") as golden:
    expected = golden.read()
check("golden", status == 0 and out == expected,
      "differs at line %d" % next((i + 1 for i, (a, b) in enumerate(zip(lines(out), lines(expected))) if a != b),
                                  min(len(lines(out)), len(lines(expected)))))

for failure in failures:
    print("FAIL", failure)
sys.exit(1 if failures else 0)
