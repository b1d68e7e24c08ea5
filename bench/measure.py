#!/usr/bin/env python3
"""Times a command as a whole process: median wall time and peak resident memory.

The wall time is taken around the bare process. The peak memory comes from one
more run under GNU time: a child forked from Python would report Python's own
resident pages as its peak.

usage: measure.py [--runs N] [--cwd DIR] [--stdin FILE] [--shell] [--plain] -- COMMAND...
Prints one line: "<label> median_ms=<ms> peak_kb=<kb> runs=<n>", or with --plain
"<median ms> <best ms> <peak KiB>". One run before the timed ones warms the caches.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time


def run_once(command, cwd, stdin_path, shell):
    stdin = open(stdin_path, "rb") if stdin_path else subprocess.DEVNULL
    start = time.perf_counter()
    process = subprocess.Popen(command, cwd=cwd, stdin=stdin, stdout=subprocess.DEVNULL, shell=shell)
    _, status, _ = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    if stdin_path:
        stdin.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"measure: command failed: {command}")
    return elapsed, status


def peak_kb(command, cwd, stdin_path, shell):
    if not os.path.exists("/usr/bin/time"):
        subprocess.run(["apt-get", "install", "-y", "-qq", "time"], stdout=subprocess.DEVNULL, check=False)
    report = os.path.join(cwd, ".measure-peak")
    wrapped = ["/usr/bin/time", "-f", "%M", "-o", report]
    wrapped += ["sh", "-c", command] if shell else command
    run_once(wrapped, cwd, stdin_path, False)
    with open(report) as handle:
        value = int(handle.read().split()[-1])
    os.remove(report)
    return value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--cwd", default=".")
    parser.add_argument("--stdin")
    parser.add_argument("--shell", action="store_true")
    parser.add_argument("--label", default="command")
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if args.shell:
        command = " ".join(command)
    run_once(command, args.cwd, args.stdin, args.shell)  # files cached, outputs present
    times = [run_once(command, args.cwd, args.stdin, args.shell)[0] for _ in range(args.runs)]
    peak = peak_kb(command, args.cwd, args.stdin, args.shell)
    median = statistics.median(times) * 1000
    if args.plain:
        print(f"{median:.1f} {min(times) * 1000:.1f} {peak}")
    else:
        print(f"{args.label} median_ms={median:.2f} peak_kb={peak} runs={args.runs}")


if __name__ == "__main__":
    main()
