#!/usr/bin/env python3
"""Runs one command several times as a whole process; prints the median and the
best wall time in milliseconds and the largest peak resident memory in KiB."""
import os
import statistics
import sys
import time


def run_once(argv, stdin_path, cwd):
    start = time.perf_counter()
    pid = os.fork()
    if pid == 0:
        os.chdir(cwd)
        fd = os.open(stdin_path if stdin_path else os.devnull, os.O_RDONLY)
        os.dup2(fd, 0)
        null = os.open(os.devnull, os.O_WRONLY)
        os.dup2(null, 1)
        os.dup2(null, 2)
        try:
            os.execvp(argv[0], argv)
        finally:
            os._exit(127)
    _, status, usage = os.wait4(pid, 0)
    elapsed = (time.perf_counter() - start) * 1000.0
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("failed: " + " ".join(argv))
    return elapsed, usage.ru_maxrss


def main():
    args = sys.argv[1:]
    runs, stdin_path, cwd = 5, None, "."
    while args and args[0] != "--":
        option, value = args[0], args[1]
        args = args[2:]
        if option == "--runs":
            runs = int(value)
        elif option == "--stdin":
            stdin_path = value
        elif option == "--cwd":
            cwd = value
    argv = args[1:]
    run_once(argv, stdin_path, cwd)  # warm-up: files cached, outputs present
    times, peaks = [], []
    for _ in range(runs):
        elapsed, peak = run_once(argv, stdin_path, cwd)
        times.append(elapsed)
        peaks.append(peak)
    print(f"{statistics.median(times):.1f} {min(times):.1f} {max(peaks)}")


main()
