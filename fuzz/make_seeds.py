#!/usr/bin/env python3
"""Writes the small seed pictures the fuzzing starts from into the folder given.

    make_seeds.py FOLDER
    make_seeds.py --answers FOLDER PICTURE

The second form writes seed answers for rescale's modes and sizes into FOLDER
(replacing the pictures there) and the small picture they resize to PICTURE.
"""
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


ANSWERS = {
    "mode3.txt": "3\n7\n9\n",
    "mode1.txt": "1\n5\n",
    "mode2_hex.txt": "2\n&H10\n",
    "blanks.txt": "3\n 1 000 \n2.5\n",
    "exponent.txt": "3\n1e1\n-4\n",
    "quoted.txt": "\"3\"\n12abc\n4%\n8#\n",
}


def write_answers(folder, picture):
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, text in ANSWERS.items():
        with open(os.path.join(folder, name), "w") as out:
            out.write(text)
    rng = random.Random(3)
    with open(picture, "wb") as out:
        out.write(bmp(6, 5, bytes(rng.randrange(256) for _ in range(90))))


def main():
    if sys.argv[1] == "--answers":
        write_answers(sys.argv[2], sys.argv[3])
        return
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
