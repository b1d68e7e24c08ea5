#!/usr/bin/env python3
"""Two builds of a converter timed against each other, fairly on a machine
whose cores change speed: runs alternate old, new on one core (taskset), and
the minimum and median of each are printed per photo; with --callgrind, the
instruction counts of one run each (deterministic, the noise-free figure).
The photos are fitted to 512 x 424 as bench/quality.sh does (convert, rescale).

usage: bench/speed_compare.py OLD NEW [--rescale BIN] [--runs N] [--cpu N]
       [--callgrind] [--photos DIR] [-- OPTIONS FOR BOTH]
e.g.   bench/speed_compare.py /tmp/sc7quality-before build/quality/sc7quality --callgrind
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

here = os.path.dirname(os.path.abspath(__file__))


def fitted_photos(photos, rescale, work):
    made = []
    for name in sorted(os.listdir(photos)):
        stem, ext = os.path.splitext(name)
        if ext.lower() not in (".png", ".jpg", ".jpeg"):
            continue
        folder = os.path.join(work, stem)
        os.makedirs(folder)
        subprocess.run(["convert", os.path.join(photos, name), "BMP3:" + os.path.join(folder, "photo.bmp")], check=True)
        subprocess.run([rescale], input=b"photo.bmp\nin.bmp\n3\n424\n512\n", cwd=folder, check=True,
                       stdout=subprocess.DEVNULL)
        made.append((stem, os.path.join(folder, "in.bmp")))
    return made


def run_once(binary, picture, out, options, cpu):
    start = time.perf_counter()
    subprocess.run(["taskset", "-c", str(cpu), binary, picture, "-o", out] + options, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def instructions(binary, picture, out, options, work):
    log = os.path.join(work, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + log, binary, picture, "-o", out] + options,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(log) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                return int(line.split()[1])
    return 0


def main():
    argv = sys.argv[1:]
    options = []
    if "--" in argv:
        options = argv[argv.index("--") + 1:]
        argv = argv[:argv.index("--")]
    parser = argparse.ArgumentParser(description="Two builds of a converter timed against each other.")
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("--rescale", default=os.path.join(here, "..", "build", "rescale", "rescale"))
    parser.add_argument("--photos", default=os.environ.get("PHOTOS", os.path.join(here, "..", "..", "shared", "photos")))
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--cpu", type=int, default=os.cpu_count() - 1)
    parser.add_argument("--callgrind", action="store_true")
    args = parser.parse_args(argv)
    with tempfile.TemporaryDirectory() as work:
        out = os.path.join(work, "out")
        os.makedirs(out)
        for stem, picture in fitted_photos(args.photos, args.rescale, work):
            times = {args.old: [], args.new: []}
            for _ in range(args.runs):
                for binary in (args.old, args.new):
                    times[binary].append(run_once(binary, picture, out, options, args.cpu))
            line = stem
            for label, binary in (("old", args.old), ("new", args.new)):
                line += "  %s min %.1f ms median %.1f ms" % (label, 1000 * min(times[binary]),
                                                             1000 * statistics.median(times[binary]))
            if args.callgrind:
                counts = [instructions(b, picture, out, options, work) for b in (args.old, args.new)]
                line += "  instructions old %d new %d (%+.1f %%)" % (counts[0], counts[1],
                                                                    100.0 * (counts[1] - counts[0]) / max(counts[0], 1))
            print(line, flush=True)


if __name__ == "__main__":
    main()
