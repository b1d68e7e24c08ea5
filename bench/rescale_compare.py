#!/usr/bin/env python3
"""Compares the pixel bytes of two 24-bit BMP files of the same size: prints the
largest difference of one byte, the mean difference and the share of bytes that differ."""
import struct
import sys


def pixels(path):
    data = open(path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    if bits != 24:
        sys.exit(f"{path}: {bits} bits per pixel")
    stride = (3 * width + 3) // 4 * 4
    rows = [data[offset + r * stride: offset + r * stride + 3 * width] for r in range(abs(height))]
    if height < 0:
        rows.reverse()
    return width, abs(height), b"".join(rows)


def main():
    wa, ha, a = pixels(sys.argv[1])
    wb, hb, b = pixels(sys.argv[2])
    if (wa, ha) != (wb, hb):
        sys.exit(f"sizes differ: {wa}x{ha} and {wb}x{hb}")
    diffs = [abs(x - y) for x, y in zip(a, b)]
    differing = sum(1 for d in diffs if d)
    print(f"largest {max(diffs):3d}, mean {sum(diffs) / len(diffs):.3f}, {100.0 * differing / len(diffs):4.1f}% of bytes differ")


main()
