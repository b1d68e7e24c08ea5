#!/usr/bin/env python3
"""Writes the small seed pictures the fuzzing starts from into the folder given."""
import os
import random
import struct
import sys


def bmp(width, height, pixels, info_size=40, bits=24):
    """A bottom-up 24-bit BMP; pixels is top line first, 3 bytes per pixel."""
    row = (3 * width + 3) // 4 * 4
    data = bytearray()
    for line in reversed(range(height)):
        start = 3 * width * line
        data += pixels[start:start + 3 * width] + bytes(row - 3 * width)
    offset = 14 + info_size
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", info_size, width, height, 1, bits, 0, len(data), 2835, 2835, 0, 0)
    return header + info + bytes(info_size - 40) + bytes(data)


def levels(rng, count):
    """Components cut to their top three bits, as reduc1 leaves them."""
    return bytes(rng.randrange(8) * 32 for _ in range(count))


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    rng = random.Random(7)
    seeds = {
        "plain4x3.bmp": bmp(4, 3, bytes(rng.randrange(256) for _ in range(36))),
        "padded5x2.bmp": bmp(5, 2, bytes(rng.randrange(256) for _ in range(30))),
        "v5_4x2.bmp": bmp(4, 2, bytes(rng.randrange(256) for _ in range(24)), info_size=124),
        # Many colours per line, so the palette merging and register changes run.
        "colours32x6.bmp": bmp(32, 6, levels(rng, 32 * 6 * 3)),
        "few_colours16x8.bmp": bmp(16, 8, bytes(rng.choice((0, 96, 224)) for _ in range(16 * 8 * 3))),
    }
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
