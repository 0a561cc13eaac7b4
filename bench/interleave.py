#!/usr/bin/env python3
"""Times commands in interleaved rounds, so that a change of the machine's
load falls on every command alike, and writes their figures as JSON.

    interleave.py [--rounds N] [--warmup N] [--cpus LIST] OUT.json LABEL=COMMAND...

Each round runs every command once, in the order given, output discarded;
the warm-up rounds run first and are not counted. --cpus pins every command
to the same processors (taskset), so that no command gets more cores than
another. For each label OUT.json holds the wall seconds of each round, their
mean and standard deviation, the mean processor seconds (user + system) and
the largest peak resident memory (KiB), and the load average before and
after the rounds. A command is split on blanks (no shell).
"""
import json
import os
import statistics
import subprocess
import sys
import time


def run(argv):
    start = time.perf_counter()
    child = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: %s" % " ".join(argv))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss


def main(args):
    rounds, warmup, cpus = 5, 1, None
    while args and args[0].startswith("--"):
        option = args.pop(0)
        if option == "--rounds":
            rounds = int(args.pop(0))
        elif option == "--warmup":
            warmup = int(args.pop(0))
        elif option == "--cpus":
            cpus = args.pop(0)
        else:
            sys.exit(__doc__)
    if len(args) < 2:
        sys.exit(__doc__)
    out = args.pop(0)
    commands = []
    for spec in args:
        label, _, command = spec.partition("=")
        argv = command.split()
        if cpus:
            argv = ["taskset", "-c", cpus] + argv
        commands.append((label, argv))
    load_before = os.getloadavg()
    for _ in range(warmup):
        for _, argv in commands:
            run(argv)
    figures = {label: {"wall": [], "cpu": [], "peak_kib": 0} for label, _ in commands}
    for _ in range(rounds):
        for label, argv in commands:
            wall, cpu, peak = run(argv)
            figures[label]["wall"].append(wall)
            figures[label]["cpu"].append(cpu)
            figures[label]["peak_kib"] = max(figures[label]["peak_kib"], peak)
    for figure in figures.values():
        figure["mean"] = statistics.mean(figure["wall"])
        figure["stddev"] = statistics.stdev(figure["wall"]) if len(figure["wall"]) > 1 else 0.0
        figure["cpu_mean"] = statistics.mean(figure["cpu"])
    result = {"load_before": load_before, "load_after": os.getloadavg(), "commands": figures}
    with open(out, "w") as f:
        json.dump(result, f, indent=1)


if __name__ == "__main__":
    main(sys.argv[1:])
