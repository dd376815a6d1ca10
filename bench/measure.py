#!/usr/bin/env python3
"""Runs a command several times and prints its medians on one line:

    <wall ms> <cpu ms> <peak KiB> <stdout bytes> <instructions or ->

CPU time (user + system) and peak memory come from the kernel's accounting
of the child (wait4), so they barely move on a machine busy with other
work, unlike wall time. With --instructions the command also runs once
under callgrind, which counts the instructions it executes: slow, but the
same count on a loaded machine as on an idle one.

Usage: measure.py [--runs N] [--instructions] [--stdout FILE] -- COMMAND...
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def run_once(command, stdout_path):
    with open(stdout_path, "wb") as out, open(os.devnull, "wb") as err:
        start = time.perf_counter_ns()
        pid = os.posix_spawnp(command[0], command, os.environ,
                              file_actions=[(os.POSIX_SPAWN_DUP2, out.fileno(), 1),
                                            (os.POSIX_SPAWN_DUP2, err.fileno(), 2)])
        _, status, usage = os.wait4(pid, 0)
        wall = time.perf_counter_ns() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"measure.py: {' '.join(command)} failed")
    cpu = (usage.ru_utime + usage.ru_stime) * 1000.0
    return wall / 1e6, cpu, usage.ru_maxrss, os.path.getsize(stdout_path)


def instructions(command):
    with tempfile.TemporaryDirectory() as work:
        log = os.path.join(work, "log")
        subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={work}/out",
                        f"--log-file={log}", *command],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        with open(log) as text:
            found = re.search(r"Collected : (\d+)", text.read())
        return found.group(1) if found else "-"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--instructions", action="store_true")
    parser.add_argument("--stdout", default=os.devnull)
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()

    results = [run_once(args.command, args.stdout) for _ in range(args.runs)]
    wall = statistics.median(r[0] for r in results)
    cpu = statistics.median(r[1] for r in results)
    peak = max(r[2] for r in results)
    count = instructions(args.command) if args.instructions else "-"
    print(f"{wall:.2f} {cpu:.2f} {peak} {results[-1][3]} {count}")


if __name__ == "__main__":
    main()
