#!/usr/bin/env python3
"""Helpers of bench/modes.sh, in plain Python.

  modes.py shown PREVIEW.bmp OUT.ppm
      The converter's preview (levels x 32) as the MSX shows it (level x 255 / 7).
  modes.py simplest SOURCE.ppm REGISTERS OUT.ppm
      The simplest conversion of a palette mode: one palette for the whole
      picture, the REGISTERS most frequent nearest colours, each pixel its nearest.
  modes.py shown-yjk PREVIEW.bmp OUT.ppm
      A YJK screen's preview, whose values are already as the MSX2+ shows them.
  modes.py simplest-yjk SOURCE.ppm OUT.ppm
      The simplest SCREEN 12 conversion: each run of four pixels takes J and K
      from its mean colour, each pixel its own Y (Y = B/2 + R/4 + G/8 on 5-bit
      levels), shown as the V9958 sums them (R = Y + J, G = Y + K,
      B = (5Y - 2J - K + 2) / 4, clamped; level x 255 / 31).
  modes.py shown-rgb PREVIEW.bmp OUT.ppm
      A preview that holds its colours as shown (SCREEN 2's), as it is.
  modes.py simplest-tiles SOURCE.ppm SCREEN OUT.ppm
      The simplest conversion of a tile screen (2 or 4): each 8-pixel row's two
      most frequent nearest colours, each pixel the nearer of the two; SCREEN 2's
      colours are the MSX1's 15 fixed ones, SCREEN 4's one palette of the 16
      most frequent nearest colours.
"""
import struct
import sys

SHOWN = [(level * 255 + 3) // 7 for level in range(8)]


def nearest_level(v):
    return min(range(8), key=lambda level: abs(SHOWN[level] - v))


NEAREST = [nearest_level(v) for v in range(256)]


def read_ppm(path):
    data = open(path, "rb").read()
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace() or data[at:at + 1] == b"#":
            if data[at:at + 1] == b"#":
                at = data.index(b"\n", at)
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    assert fields[0] == b"P6" and fields[3] == b"255", path
    return int(fields[1]), int(fields[2]), data[at + 1:]


def write_ppm(path, width, height, pixels):
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height) + bytes(pixels))


def shown(bmp_path, out_path, scale=lambda v: SHOWN[v // 32]):
    width, height, pixels = read_bmp(bmp_path)
    write_ppm(out_path, width, height, bytes(scale(v) for v in pixels))


def simplest(source_path, registers, out_path):
    width, height, data = read_ppm(source_path)
    count = {}
    for p in range(0, 3 * width * height, 3):
        key = (NEAREST[data[p]], NEAREST[data[p + 1]], NEAREST[data[p + 2]])
        count[key] = count.get(key, 0) + 1
    palette = sorted(count, key=lambda c: (-count[c], c))[:registers]
    colours = [tuple(SHOWN[level] for level in c) for c in palette]
    cache = {}
    pixels = bytearray(len(data))
    for p in range(0, 3 * width * height, 3):
        rgb = data[p:p + 3]
        best = cache.get(rgb)
        if best is None:
            r, g, b = rgb
            best = min(colours, key=lambda c: (c[0] - r) ** 2 + (c[1] - g) ** 2 + (c[2] - b) ** 2)
            cache[rgb] = best
        pixels[p:p + 3] = bytes(best)
    write_ppm(out_path, width, height, pixels)


def yjk_shown(y, j, k):
    def level(v):
        return min(31, max(0, v)) * 255 // 31
    blue = 5 * y - 2 * j - k + 2
    blue = -(-blue // 4) if blue < 0 else blue // 4  # towards zero, as the VDP
    return level(y + j), level(y + k), level(blue)


def simplest_yjk(source_path, out_path):
    width, height, data = read_ppm(source_path)
    pixels = bytearray(len(data))
    for row in range(height):
        for first in range(0, width - width % 4, 4):
            at = 3 * (row * width + first)
            levels = [[data[at + 3 * n + c] * 31 / 255 for c in range(3)] for n in range(4)]
            mean = [sum(p[c] for p in levels) / 4 for c in range(3)]
            mean_y = mean[2] / 2 + mean[0] / 4 + mean[1] / 8
            j = max(-32, min(31, round(mean[0] - mean_y)))
            k = max(-32, min(31, round(mean[1] - mean_y)))
            for n, (r, g, b) in enumerate(levels):
                y = max(0, min(31, round(b / 2 + r / 4 + g / 8)))
                pixels[at + 3 * n:at + 3 * n + 3] = bytes(yjk_shown(y, j, k))
    write_ppm(out_path, width, height, pixels)


# The TMS9918's colours 1..15 as openMSX shows them (common/tile_screen.cpp).
TMS = [(0, 4, 0), (52, 192, 64), (107, 214, 116), (83, 88, 221), (122, 122, 237), (184, 97, 72), (90, 226, 234),
       (218, 104, 81), (254, 139, 116), (200, 200, 84), (218, 213, 126), (48, 169, 56), (180, 104, 175),
       (198, 208, 197), (249, 255, 248)]


def read_bmp(bmp_path):
    data = open(bmp_path, "rb").read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height = struct.unpack_from("<ii", data, 18)
    bits, = struct.unpack_from("<H", data, 28)
    assert bits == 24, bmp_path
    stride = (3 * width + 3) // 4 * 4
    pixels = bytearray(3 * width * abs(height))
    for y in range(abs(height)):
        row = offset + (abs(height) - 1 - y if height > 0 else y) * stride
        for x in range(width):
            b, g, r = data[row + 3 * x:row + 3 * x + 3]
            pixels[3 * (y * width + x):3 * (y * width + x) + 3] = bytes((r, g, b))
    return width, abs(height), pixels


def shown_rgb(bmp_path, out_path):
    width, height, pixels = read_bmp(bmp_path)
    write_ppm(out_path, width, height, pixels)


def simplest_tiles(source_path, screen, out_path):
    width, height, data = read_ppm(source_path)
    if screen == 2:
        colours = TMS
    else:
        count = {}
        for p in range(0, 3 * width * height, 3):
            key = (NEAREST[data[p]], NEAREST[data[p + 1]], NEAREST[data[p + 2]])
            count[key] = count.get(key, 0) + 1
        colours = [tuple(SHOWN[level] for level in c) for c in sorted(count, key=lambda c: (-count[c], c))[:16]]
    distance = lambda c, rgb: (c[0] - rgb[0]) ** 2 + (c[1] - rgb[1]) ** 2 + (c[2] - rgb[2]) ** 2
    pixels = bytearray(len(data))
    for start in range(0, width * height, 8):
        row = [data[3 * p:3 * p + 3] for p in range(start, start + 8)]
        nearest = [min(range(len(colours)), key=lambda k: distance(colours[k], rgb)) for rgb in row]
        frequent = sorted(set(nearest), key=lambda k: (-nearest.count(k), k))[:2]
        for k, rgb in enumerate(row):
            best = min(frequent, key=lambda c: distance(colours[c], rgb))
            pixels[3 * (start + k):3 * (start + k) + 3] = bytes(colours[best])
    write_ppm(out_path, width, height, pixels)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "shown":
        shown(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "shown-yjk":
        shown(sys.argv[2], sys.argv[3], lambda v: v)
    elif len(sys.argv) == 4 and sys.argv[1] == "simplest-yjk":
        simplest_yjk(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "simplest":
        simplest(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    elif len(sys.argv) == 4 and sys.argv[1] == "shown-rgb":
        shown_rgb(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 5 and sys.argv[1] == "simplest-tiles":
        simplest_tiles(sys.argv[2], int(sys.argv[3]), sys.argv[4])
    else:
        sys.exit(__doc__)
