#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""bench-icount.py BUILD_DIR [DRIVER...]: instructions and system calls per operation.

Runs each driver of BUILD_DIR/bench/icount (or only those named) under
callgrind (instructions of every thread inside the regions the driver
marks) and under strace -f (system calls between the region's two markers,
on every thread of the driver but not the dnsmasq it starts; the median of
three runs), and prints one table. Figures, not assertions: nothing here
fails on a number.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

DRIVERS = [
    ["icount_timer", "camutil"],
    ["icount_timer", "libuv"],
    ["icount_dns", "camutil"],
    ["icount_dns", "c-ares"],
    ["icount_text"],
    ["icount_crc"],
]


def regions(stdout):
    """The driver's region lines: id -> (operation, implementation, count, unit, base)."""
    found = {}
    for line in stdout.splitlines():
        parts = line.split("\t")
        if len(parts) == 7 and parts[0] == "icount":
            _, rid, operation, impl, count, unit, base = parts
            found[rid] = (operation, impl, int(count), unit, None if base == "-" else base)
    return found


TRIGGER = "desc: Trigger: Client Request: "


def run_callgrind(cmd, tmp):
    out = os.path.join(tmp, "cg.%p")
    proc = subprocess.run(
        ["valgrind", "--tool=callgrind", "-q", "--callgrind-out-file=" + out] + cmd,
        capture_output=True, text=True, check=False)
    if proc.returncode != 0:
        sys.exit(f"bench-icount: {' '.join(cmd)} failed under callgrind:\n{proc.stderr}")
    costs = {}
    for name in os.listdir(tmp):
        if not name.startswith("cg."):
            continue
        label, total = None, None
        with open(os.path.join(tmp, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                if line.startswith(TRIGGER):
                    label = line[len(TRIGGER):].strip()
                elif line.startswith("totals:") or (total is None and line.startswith("summary:")):
                    total = int(line.split()[1])
        if label is not None and total is not None:
            costs[label] = costs.get(label, 0) + total  # a region's spans add up
    return proc.stdout, costs


SYSCALL = re.compile(r"^(\d+)\s+(.*)$")
MARK = re.compile(r'write\(-1, "icount-(begin|end) ([^"]+)"')


def run_strace(cmd, tmp):
    log = os.path.join(tmp, "strace.log")
    proc = subprocess.run(["strace", "-f", "-qq", "-s", "128", "-o", log] + cmd,
                          capture_output=True, text=True, check=False)
    if proc.returncode != 0:
        sys.exit(f"bench-icount: {' '.join(cmd)} failed under strace:\n{proc.stderr}")
    with open(log, encoding="utf-8", errors="replace") as f:
        lines = [m.groups() for m in map(SYSCALL.match, f) if m]
    # Processes the driver starts (dnsmasq, unshare helpers) exec; the
    # driver's own threads never do after its first line.
    driver = lines[0][0] if lines else None
    other = {pid for pid, rest in lines if pid != driver and rest.startswith("execve(")}
    counts, active = {}, set()
    for pid, rest in lines:
        if pid in other or rest.startswith(("<...", "+++", "---")):
            continue
        mark = MARK.match(rest)
        if mark:
            (active.add if mark.group(1) == "begin" else active.discard)(mark.group(2))
            counts.setdefault(mark.group(2), 0)
            continue
        for rid in active:
            counts[rid] += 1
    return proc.stdout, counts


def per_unit(rid, table, values):
    _, _, count, _, base = table[rid]
    figure = values.get(rid, 0) / count
    if base:
        figure -= values.get(base, 0) / table[base][2]
    return figure


def main():
    if len(sys.argv) < 2:
        sys.exit("usage: bench-icount.py BUILD_DIR [DRIVER...]")
    missing = [tool for tool in ("valgrind", "strace") if shutil.which(tool) is None]
    if missing:
        sys.exit(f"bench-icount: {' and '.join(missing)} not found (scripts/packages.d/bench.txt)")
    bindir = os.path.join(sys.argv[1], "bench", "icount")
    only = set(sys.argv[2:])
    rows, notes = [], []
    for driver in DRIVERS:
        if only and driver[0] not in only:
            continue
        path = os.path.join(bindir, driver[0])
        if not os.access(path, os.X_OK):
            notes.append(f"{driver[0]}: not built (see the CMake messages)")
            continue
        cmd = [path] + driver[1:]
        with tempfile.TemporaryDirectory() as tmp:
            stdout, costs = run_callgrind(cmd, tmp)
        table = regions(stdout)
        if not table:
            notes.append(stdout.strip() or f"{' '.join(driver)}: no regions")
            continue
        # Hand-offs between threads vary from run to run: the median of three.
        runs = []
        for _ in range(3):
            with tempfile.TemporaryDirectory() as tmp:
                _, calls = run_strace(cmd, tmp)
            runs.append({rid: per_unit(rid, table, calls) for rid in table if rid in calls})
        for rid, (operation, impl, _, unit, _) in table.items():
            if operation == "-":
                continue  # a base, charged to the region that names it
            figures = sorted(run[rid] for run in runs if rid in run)
            syscalls = figures[len(figures) // 2] if figures else float("nan")
            rows.append((operation, impl, per_unit(rid, table, costs), syscalls, unit))
    print(f"{'operation':<32} {'implementation':<14} {'instructions':>12} {'syscalls':>9}  per")
    for operation, impl, instr, syscalls, unit in rows:
        print(f"{operation:<32} {impl:<14} {instr:>12.1f} {syscalls:>9.2f}  {unit}")
    for note in notes:
        print(note)


if __name__ == "__main__":
    main()
