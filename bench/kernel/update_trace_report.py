#!/usr/bin/env python3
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

CALL = re.compile(r"^(\d+)\s+(?:<\.\.\. (\w+) resumed>|(\w+)\()(.*)$")
RESULT = re.compile(r"=\s+(-?\d+)(?:\s|$)")


def medians(path, counter):
    """Median aggregate of each benchmark's counter, by run name."""
    try:
        with open(path) as f:
            runs = json.load(f)["benchmarks"]
    except (OSError, ValueError, KeyError):
        return {}
    return {r["run_name"]: r[counter] for r in runs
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
            for later in range(index + 1, len(calls)):
                lpid, lname, lrest = calls[later]
                if lpid != pid:
                    continue
                if (lname == "fcntl" and lrest.startswith(f"{ret}, F_GETFL")) or \
                        kinds[later] == "sg_io" or (lname == "close" and lrest.startswith(f"{ret})")):
                    checks.append(n)
                    break
                n += 1
    return counts, bytes_moved, checks, passes


def main():
    out, costs_path = sys.argv[1], sys.argv[2]
    bench_path = sys.argv[3] if len(sys.argv) > 3 else ""
    costs = medians(costs_path, "per_call")
    sysfs_us = costs.get("BM_SysfsCall", 0) * 1e6
    other_us = costs.get("BM_OtherCall", 0) * 1e6
    own = medians(bench_path, "median_us") if bench_path else {}
    if sysfs_us and other_us:
        print(f"native cost of one call here: {sysfs_us:.2f} µs on sysfs, {other_us:.2f} µs "
              f"of the others (write, fcntl, poll, fstat, mmap)")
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
        if checks:
            print(f"  identity check at open: {len(checks)} opens, "
                  f"{min(checks)}-{max(checks)} calls each (median {statistics.median(checks):g}),"
                  f" fstat included")
        if passes:
            print(f"  discovery: {len(passes)} passes, {min(passes)}-{max(passes)} calls each "
                  f"(median {statistics.median(passes):g})")
        if sysfs_us and other_us:
            calls_us = counts["sysfs"] * sysfs_us + counts["other"] * other_us
            line = (f"  native estimate: its calls besides SG_IO {calls_us:.0f} µs "
                    f"({100 * calls_us / wire_us:.2f} % of the wire time)")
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
