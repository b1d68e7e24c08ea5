#!/usr/bin/env python3
"""Figures of a slideshow cartridge made by sc7rom from real photos.

usage: slides.py ROM HEADER COUNT [TIMES]
  ROM     the slideshow cartridge
  HEADER  the build's generated/msx/viewer_image.h (the places of msx/*.asm)
  COUNT   pictures in it
  TIMES   emulated seconds from each key to the next picture (one a line)

Reads each picture's record through the ROM's directory, walks its packed
pages token by token (the format stated in sc7rom/packing.cpp) and prints the
bytes of each picture packed and unpacked, then how many such pictures fit a
1 MB cartridge and a 720 KB and a 360 KB disk (whole 1 KB clusters), without
packing and with it, and the seconds from key to picture.
"""
import re
import statistics
import sys


def symbols(header):
    text = open(header).read()
    found = {}
    for name, value in re.findall(r"constexpr uint32_t (\w+) = 0x([0-9A-Fa-f]+);", text):
        found.setdefault(name, int(value, 16))
    return found


def packed_length(rom, at):
    """Length of the packed stream at `at` and the bytes it gives."""
    start, given = at, 0
    while True:
        token = rom[at]
        at += 1
        if token == 0:
            return at - start, given
        if token < 0x80:
            at += token
            given += token
        elif token < 0xC0:
            at += 1
            given += token - 0x80 + 2
        else:
            at += 2
            given += token - 0xC0 + 3


def main():
    rom = open(sys.argv[1], "rb").read()
    sym = symbols(sys.argv[2])
    count = int(sys.argv[3])
    times = [float(t) for t in open(sys.argv[4])] if len(sys.argv) > 4 else []
    settings = sym["show"] - sym["mode_settings"]
    table = sym["TABLE_BYTES"]
    directory = sym["ROM_DIRECTORY"]
    packed_sizes, plain_sizes = [], []
    for k in range(count):
        entry = directory + 3 * k
        at = rom[entry] * 0x4000 + (rom[entry + 1] | rom[entry + 2] << 8) - 0x4000
        start = at
        pages = rom[at + sym["ms_pages"] - sym["mode_settings"]]
        palette = rom[at + sym["ms_palette"] - sym["mode_settings"]]
        at += settings
        plain = settings
        if palette:
            at += pages * table + 64
            plain += pages * table + 64
        for _ in range(pages):
            length, given = packed_length(rom, at)
            at += length
            plain += given
        packed_sizes.append(at - start)
        plain_sizes.append(plain)
        print(f"picture {k + 1:2}: {plain:7} bytes, packed {at - start:7} ({100.0 * (at - start) / plain:5.1f} %)")
    plain_mean, packed_mean = statistics.mean(plain_sizes), statistics.mean(packed_sizes)
    print(f"mean: {plain_mean:.0f} bytes a picture, packed {packed_mean:.0f} ({100.0 * packed_mean / plain_mean:.1f} %)")
    rom_room = (1 << 20) - directory
    print(f"pictures per 1 MB cartridge: {int(rom_room // (plain_mean + 3))} unpacked, {int(rom_room // (packed_mean + 3))} packed")
    for name, clusters in (("720 KB", 713), ("360 KB", 354)):
        def per_disk(sizes):
            need = statistics.mean([(s + 1023) // 1024 for s in sizes])
            return int((clusters - 8) // need)  # 8 clusters for the viewer, the show and the loaders
        print(f"pictures per {name} disk: {per_disk(plain_sizes)} unpacked, {per_disk(packed_sizes)} packed")
    if times:
        print(f"key to picture (emulated 3.58 MHz MSX2): median {statistics.median(times):.2f} s, "
              f"slowest {max(times):.2f} s, fastest {min(times):.2f} s over {len(times)} keys")


main()
