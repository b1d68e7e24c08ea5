// Small picture files made in the tests: PNGs and JPEGs through libpng and
// libjpeg, BMPs of every header and depth from a description.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/rgb_image.h"
#include "support/fixture.h"

// A PNG of the given colour type and depth; `samples` holds the rows as PNG
// stores them (packed for depths below 8, big-endian for 16).
struct PngPicture {
    int width = 0;
    int height = 0;
    int colour_type = 0;  // PNG_COLOR_TYPE_*
    int bit_depth = 8;
    Bytes samples;
    std::vector<std::array<uint8_t, 3>> palette;
    Bytes transparency;  // tRNS alpha for palette entries
    bool interlaced = false;
    Bytes icc;  // an iCCP profile when not empty
};
Bytes png_file(const PngPicture& fields);

// Only the signature, IHDR (with any size) and an empty IDAT and IEND: what a
// reader sees before the first row.
Bytes png_header_file(uint32_t width, uint32_t height, int colour_type, int bit_depth, bool interlaced);

// A JPEG of the picture (quality 95); grey when `grey`. With an orientation of
// 1 to 8, an EXIF APP1 segment carrying it; with `icc`, APP2 ICC_PROFILE segments.
struct JpegOptions {
    bool grey = false;
    int orientation = 0;
    bool progressive = false;
    Bytes icc;
};
Bytes jpeg_file(const RgbImage& picture, const JpegOptions& options);
Bytes jpeg_file(const RgbImage& picture, bool grey, int orientation);

// The JPEG with the sides its start-of-frame segment claims set to others.
Bytes with_jpeg_size(Bytes jpeg, uint16_t width, uint16_t height);

// A BMP from its header fields and stored pixel bytes.
struct BmpPicture {
    uint32_t info_size = 40;  // 12 (OS/2 1.x), 64 (OS/2 2.x), 40, 108 (V4), 124 (V5)
    int32_t width = 0;
    int32_t height = 0;  // below 0: top row first
    uint16_t bits = 24;
    uint32_t compression = 0;
    std::vector<uint32_t> masks;  // red, green, blue[, alpha]: in the header from 52 bytes, else after it
    std::vector<std::array<uint8_t, 3>> palette;  // red, green, blue
    Bytes pixels;
};
Bytes bmp_file(const BmpPicture& fields);

// Rows of palette indices packed `bits` to a byte, MSB first, each row padded to
// 4 bytes, bottom row first unless `top_down`.
Bytes packed_rows(const std::vector<std::vector<uint8_t>>& indices, int bits, bool top_down);
