#!/usr/bin/env python3
"""Runs commands several times and prints, for each command, its medians on one line:

    <wall ms> <cpu ms> <peak KiB> <stdout bytes> <instructions or -> <server cpu ms or ->

Several commands, separated by a lone `---`, run in turns: one run of each
per round, the order rotating from round to round, so that a command and
its baseline see the machine in the same state. Measured one block after
the other, a drift of the machine between the blocks (another guest waking
up, the host reclaiming memory) moves their ratio by tens of per cent.

A command may start with `--stdout=FILE`: its output goes there (the last
run's output stays) instead of /dev/null.

CPU time (user + system) and peak memory come from the kernel's accounting
of the child (wait4), so they barely move on a machine busy with other
work, unlike wall time. With --server PID the CPU time that process spent
from the start of each run to the start of the next is reported too: what
a server spent answering the run. With --instructions each command also
runs once under callgrind, which counts the instructions it executes: slow,
but the same count on a loaded machine as on an idle one.

Usage: measure.py [--runs N] [--instructions] [--server PID]
                  -- COMMAND... [--- COMMAND...]...
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time


def split_commands(words):
    commands, current = [], []
    for word in words + ["---"]:
        if word != "---":
            current.append(word)
            continue
        stdout = os.devnull
        if current and current[0].startswith("--stdout="):
            stdout = current.pop(0)[len("--stdout="):]
        if not current:
            sys.exit("measure.py: empty command")
        commands.append((current, stdout))
        current = []
    return commands


def server_cpu_ms(pid):
    if pid is None:
        return 0.0
    with open(f"/proc/{pid}/stat") as stat:
        # The fields after the command name, which may hold spaces.
        fields = stat.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / os.sysconf("SC_CLK_TCK")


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
    parser.add_argument("--server", type=int)
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    words = args.command[1:] if args.command[:1] == ["--"] else args.command
    commands = split_commands(words)

    results = [[] for _ in commands]
    server = [[] for _ in commands]
    last = None  # (command index, server CPU at its start)
    for round_number in range(args.runs):
        for step in range(len(commands)):
            index = (round_number + step) % len(commands)
            now = server_cpu_ms(args.server)
            if last is not None:
                server[last[0]].append(now - last[1])
            last = (index, now)
            results[index].append(run_once(*commands[index]))
    if last is not None:
        server[last[0]].append(server_cpu_ms(args.server) - last[1])

    for (command, _), runs, served in zip(commands, results, server):
        wall = statistics.median(r[0] for r in runs)
        cpu = statistics.median(r[1] for r in runs)
        peak = max(r[2] for r in runs)
        count = instructions(command) if args.instructions else "-"
        answer = f"{statistics.median(served):.2f}" if args.server is not None else "-"
        print(f"{wall:.2f} {cpu:.2f} {peak} {runs[-1][3]} {count} {answer}")


if __name__ == "__main__":
    main()
