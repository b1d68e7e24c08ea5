#!/usr/bin/env python3
"""Picks a few inputs of a fuzzing corpus to keep as regression inputs.

    pick_inputs.py TARGET QUEUE_DIR DEST_DIR [MAPS_DIR]

Keeps the smallest input for each different ending the program shows on them
(normal end, each refusal, each failure text) and, when MAPS_DIR holds the
afl-showmap maps of the inputs, up to six more chosen greedily by the edges they
add. Files are written to DEST_DIR as TARGET-fuzz-NN.bmp. Runs the programs of
the plain build (BUILD, default build-rob) in a scratch folder.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.environ.get("BUILD", os.path.join(HERE, "..", "build-rob"))
ANSWERS = {"rescale3": "in.bmp\nout.bmp\n3\n7\n9\n", "rescale1": "in.bmp\nout.bmp\n1\n5\n"}


def ending(target, data):
    """The last output line, with the failure location left out."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "in.bmp"), "wb") as out:
            out.write(data)
        if target in ANSWERS:
            command = [os.path.join(BUILD, "rescale", "rescale")]
            answers = ANSWERS[target].encode()
        else:
            command = [os.path.join(BUILD, target, target), "in.bmp"]
            answers = b""
        run = subprocess.run(command, cwd=folder, input=answers, capture_output=True, timeout=60)
    lines = [line for line in run.stdout.decode("latin-1").split("\r\n") if line]
    last = lines[-1] if lines else ""
    return re.sub(r" at address .*", "", last)


def edges(maps_dir, name):
    path = os.path.join(maps_dir, name)
    if not os.path.exists(path):
        return set()
    with open(path) as source:
        return {line.split(":")[0] for line in source if line.strip()}


def main():
    target, queue, dest = sys.argv[1:4]
    maps_dir = sys.argv[4] if len(sys.argv) > 4 else None
    names = sorted(os.listdir(queue), key=lambda n: (os.path.getsize(os.path.join(queue, n)), n))
    names = [n for n in names if os.path.isfile(os.path.join(queue, n))]
    chosen = []
    seen_endings = set()
    for name in names:
        with open(os.path.join(queue, name), "rb") as source:
            end = ending(target, source.read())
        if end not in seen_endings:
            seen_endings.add(end)
            chosen.append(name)
    if maps_dir:
        covered = set().union(*(edges(maps_dir, n) for n in chosen)) if chosen else set()
        for _ in range(6):
            best = max(names, key=lambda n: len(edges(maps_dir, n) - covered))
            gain = edges(maps_dir, best) - covered
            if not gain:
                break
            chosen.append(best)
            covered |= gain
    os.makedirs(dest, exist_ok=True)
    for number, name in enumerate(chosen):
        shutil.copy(os.path.join(queue, name), os.path.join(dest, "%s-fuzz-%02d.bmp" % (target, number)))
    print("%s: kept %d of %d inputs, endings: %s" % (target, len(chosen), len(names), sorted(seen_endings)))


if __name__ == "__main__":
    main()
