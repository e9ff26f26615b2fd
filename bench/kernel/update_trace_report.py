#!/usr/bin/env python3
# SPDX-License-Identifier: Apache-2.0
"""Reads the traced updates of run_update_bench.sh and reports the tool's calls and cost.

    update_trace_report.py OUT_DIR COSTS_JSON [BENCH_JSON]

OUT_DIR holds, per scenario, SCENARIO.trace (strace -f -o), SCENARIO.out and SCENARIO.status.
COSTS_JSON: quill_syscall_cost_bench's figures (per_call of BM_SysfsCall and BM_OtherCall).
BENCH_JSON: quill_bench's, for the tool's own work per update (BM_ToolCost*'s median_us).
Exit status 1 when an update did not end on "Update complete!" or its trace is missing.
"""
import json
import re
import statistics
import sys

WIRE_BYTES_PER_SECOND = 40e6
SCENARIOS = {"application-old": ("two-stage update", "BM_ToolCostTwoStages"),
             "mask0210": ("mask update", "BM_ToolCostMask0210")}

# The kind of native cost each call is counted at (BM_Call/KIND); a call on a file that is not
# on sysfs (a library opened at start-up, the sg node) counts as a sysfs call; a call of a name
# not listed at the least a call costs.
COST_KIND = {"write": "write", "writev": "write", "fcntl": "fcntl", "poll": "poll",
             "ppoll": "poll", "newfstatat": "fstat", "fstat": "fstat",
             "rt_sigprocmask": "sigprocmask", "rt_sigaction": "sigprocmask",
             "getrandom": "getrandom", "mmap": "mmap", "munmap": "mmap", "mprotect": "mmap",
             "brk": "mmap", "openat": "sysfs", "open": "sysfs", "read": "sysfs",
             "close": "sysfs", "pread64": "sysfs", "readlinkat": "sysfs", "access": "sysfs",
             "getdents64": "sysfs"}

CALL = re.compile(r"^(\d+)\s+(?:<\.\.\. (\w+) resumed>|(\w+)\()(.*)$")
RESULT = re.compile(r"=\s+(-?\d+)(?:\s|$)")


def medians(path, counter):
    """Median aggregate of each benchmark's counter, by run name."""
    try:
        with open(path) as f:
            runs = json.load(f)["benchmarks"]
    except (OSError, ValueError, KeyError):
        return {}
    # By the benchmark's name, without what Google Benchmark adds to it (/iterations:..., ...).
    return {r["run_name"].split("/")[0]: r[counter] for r in runs
            if r.get("aggregate_name") == "median" and counter in r}


def calls_of(path):
    """The calls of a trace in order: (pid, name, arguments and result). A call interrupted by
    another thread's is counted once, where it began."""
    calls = []
    for line in open(path, errors="replace"):
        m = CALL.match(line)
        if not m or m.group(2):
            continue
        calls.append((m.group(1), m.group(3), m.group(4)))
    return calls


def result(text):
    m = RESULT.search(text.split(")")[-1] if ")" in text else text)
    return int(m.group(1)) if m else None


def analyse(calls):
    """Counts, bytes moved by SG_IO, calls of each identity check at open, calls of each
    discovery pass."""
    sysfs_fds = set()
    kinds = []  # per call: "sg_io", "sysfs" or "other"
    counts = {"all": len(calls), "sg_io": 0, "sysfs": 0, "other": 0, "startup": 0}
    kinds_by_name = {}
    bytes_moved = 0
    for pid, name, rest in calls:
        first_arg = rest.split(",")[0].split(")")[0].strip()
        fd = int(first_arg) if first_arg.isdigit() else None
        if name == "ioctl" and "SG_IO" in rest:
            kind = "sg_io"
            m = re.search(r"dxfer_len=(\d+)", rest)
            bytes_moved += int(m.group(1)) if m else 0
        elif '"/sys/' in rest or (fd is not None and fd in sysfs_fds):
            kind = "sysfs"
            ret = result(rest)
            if name in ("openat", "open") and ret is not None and ret >= 0:
                sysfs_fds.add(ret)
            if name == "close":
                sysfs_fds.discard(fd)
        else:
            kind = "other"
        kinds.append(kind)
        counts[kind] += 1
        if kind != "sg_io":
            cost = "sysfs" if kind == "sysfs" else COST_KIND.get(name, "least")
            kinds_by_name.setdefault(len(kinds) - 1, cost)
    checks, passes = [], []
    for index, (pid, name, rest) in enumerate(calls):
        if name not in ("openat", "open"):
            continue
        if '"/sys/class/scsi_generic"' in rest:
            if not passes:
                counts["startup"] = index
            # A discovery pass: the class folder's calls and the sysfs calls right after them.
            n = 0
            for later in range(index, len(calls)):
                if calls[later][0] != pid:
                    continue
                if kinds[later] != "sysfs":
                    break
                n += 1
            passes.append(n)
        ret = result(rest)
        if '"/dev/sg' in rest and "O_RDWR" in rest and ret is not None and ret >= 0:
            # The identity check: every call after the open up to the descriptor's F_GETFL.
            n = 0
            counts.setdefault("check_calls", [])
            for later in range(index + 1, len(calls)):
                lpid, lname, lrest = calls[later]
                if lpid != pid:
                    continue
                if (lname == "fcntl" and lrest.startswith(f"{ret}, F_GETFL")) or \
                        kinds[later] == "sg_io" or (lname == "close" and lrest.startswith(f"{ret})")):
                    checks.append(n)
                    break
                counts["check_calls"].append(later)
                n += 1
    counts["costs"] = kinds_by_name
    return counts, bytes_moved, checks, passes


def main():
    out, costs_path = sys.argv[1], sys.argv[2]
    bench_path = sys.argv[3] if len(sys.argv) > 3 else ""
    try:
        with open(costs_path) as f:
            runs = json.load(f)["benchmarks"]
        cost_us = {r["run_name"].split("/")[1]: r["per_call"] * 1e6 for r in runs
                   if r.get("aggregate_name") == "median" and "per_call" in r}
    except (OSError, ValueError, KeyError, IndexError):
        cost_us = {}
    own = medians(bench_path, "median_us") if bench_path else {}
    try:
        startup_us = float(open(f"{out}/startup.txt").read().split()[0])
    except (OSError, ValueError, IndexError):
        startup_us = None
    if cost_us:
        print("native cost of one call here (µs): " +
              ", ".join(f"{kind} {us:.2f}" for kind, us in sorted(cost_us.items())))
    if startup_us:
        print(f"native CPU time of a run of `quill-pcisp --list` that finds nothing (process "
              f"start-up, one discovery, exit): {startup_us:.0f} µs")
    failed = False
    for scenario, (what, bench_name) in SCENARIOS.items():
        try:
            status = open(f"{out}/{scenario}.status").read().strip()
            printed = open(f"{out}/{scenario}.out", errors="replace").read().splitlines()
            calls = calls_of(f"{out}/{scenario}.trace")
        except OSError as e:
            print(f"FAILED: {what}: {e}")
            failed = True
            continue
        if status != "0" or "== banner: Update complete!" not in printed:
            print(f"FAILED: {what}: exit status {status}, "
                  f"{'no' if '== banner: Update complete!' not in printed else 'a'} "
                  f"\"Update complete!\" banner")
            failed = True
            continue
        counts, moved, checks, passes = analyse(calls)
        wire_us = moved / WIRE_BYTES_PER_SECOND * 1e6
        print(f"{what} ({scenario}): {counts['all']} system calls, {counts['sg_io']} of them SG_IO "
              f"moving {moved} bytes ({wire_us:.0f} µs of wire); {counts['startup']} calls of "
              f"start-up before the first discovery; {counts['sysfs']} on sysfs, "
              f"{counts['other']} others")
        names = {}
        for _, name, _ in calls:
            names[name] = names.get(name, 0) + 1
        print("  by name: " + ", ".join(f"{name} {count}" for name, count in
                                        sorted(names.items(), key=lambda item: -item[1])))
        if checks:
            check_us = sum(cost_us.get(counts["costs"].get(i, "least"), 0)
                           for i in counts.get("check_calls", []))
            print(f"  identity check at open: {len(checks)} opens, "
                  f"{min(checks)}-{max(checks)} calls each (median {statistics.median(checks):g}),"
                  f" fstat included; natively {check_us / len(checks):.1f} µs each, "
                  f"{100 * check_us / wire_us:.2f} % of the wire time in all")
        if passes:
            print(f"  discovery: {len(passes)} passes, {min(passes)}-{max(passes)} calls each "
                  f"(median {statistics.median(passes):g})")
        if cost_us:
            after = {i: k for i, k in counts["costs"].items() if i >= counts["startup"]}
            calls_us = sum(cost_us.get(k, 0) for k in after.values())
            line = (f"  native estimate after start-up: its {len(after)} calls besides SG_IO "
                    f"{calls_us:.0f} µs ({100 * calls_us / wire_us:.2f} % of the wire time)")
            if bench_name in own:
                whole = calls_us + own[bench_name]
                line += (f"; with its own work between them ({bench_name}, "
                         f"{own[bench_name]:.1f} µs) {whole:.0f} µs, "
                         f"{100 * whole / wire_us:.2f} % of the wire time")
            print(line)
    try:
        _, _, _, passes = analyse(calls_of(f"{out}/idle.trace"))
    except OSError as e:
        print(f"FAILED: the run over another maker's disk: {e}")
        return 1
    # The first pass reads the disk; the later ones find it unchanged.
    if len(passes) < 2:
        print(f"FAILED: the run over another maker's disk made {len(passes)} discovery passes")
        return 1
    later = passes[1:]
    print(f"discovery over another maker's disk, unchanged: {len(passes)} passes, the first "
          f"{passes[0]} calls, the {len(later)} after it {min(later)}-{max(later)} calls each "
          f"(the class folder's open, reads and close, and the disk's link)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
