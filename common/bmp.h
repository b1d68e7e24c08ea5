// The BMP header as these programs and tools read and write it: one parse, one
// serialise and its layout; on the three programs' open files, common/classic/bmp_file.h.
//
//   offset  size  field                      BmpHeader member     used as
//   0       2     "BM" signature             signature            tested
//   2       4     file size                  file_size            copied (patched by the resizer)
//   6       4     reserved                   reserved             copied
//   10      4     pixel data offset, signed  data_offset          where the pixels start (54 in a classic file)
//   14      4     info header size, signed   info_size            at least 40
//   18      4     width, signed              width                read (patched by the resizer)
//   22      4     height, signed             height               read (patched by the resizer); below 0: top line first
//   26      2     planes                     planes               copied
//   28      2     bits per pixel             bits_per_pixel       must be 24
//   30      4     compression                compression          must be 0
//   34      4     image size                 image_size           copied (patched by the resizer)
//   38      4     horizontal resolution      x_pixels_per_metre   copied
//   42      4     vertical resolution        y_pixels_per_metre   copied
//   46      4     colours used               colours_used         copied
//   50      4     important colours          colours_important    copied
//
// All fields little-endian. Pixels are 3 bytes (blue, green, red); each stored
// row is padded to a multiple of 4 bytes (bmp_padded_row_size). Rows are stored
// bottom line first unless the height is negative. Every header a program
// writes is the input's 54 bytes with a few fields changed.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/failure.h"

constexpr int BMP_HEADER_SIZE = 54;
constexpr int32_t BMP_INFO_HEADER_SIZE = 40;
constexpr uint16_t BMP_SIGNATURE = 0x4D42;  // "BM"

struct BmpHeader {
    uint16_t signature = BMP_SIGNATURE;
    uint32_t file_size = 0;
    uint32_t reserved = 0;
    int32_t data_offset = BMP_HEADER_SIZE;
    int32_t info_size = BMP_INFO_HEADER_SIZE;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 1;
    uint16_t bits_per_pixel = 24;
    uint32_t compression = 0;
    uint32_t image_size = 0;
    int32_t x_pixels_per_metre = 2835;  // 72 dots per inch
    int32_t y_pixels_per_metre = 2835;
    uint32_t colours_used = 0;
    uint32_t colours_important = 0;
};

using BmpHeaderBytes = std::array<uint8_t, BMP_HEADER_SIZE>;

BmpHeader bmp_parse_header(std::span<const uint8_t, BMP_HEADER_SIZE> bytes);
BmpHeaderBytes bmp_serialise_header(const BmpHeader& header);

// 3 x width rounded up to a multiple of 4 (floor((3 x width + 3) / 4) x 4), in
// 64 bits: the stored row of every BMP.
int64_t bmp_padded_row_size(int32_t width);

// The header of a new classic 24-bit BMP of this size (bottom line first), its
// size fields counting padded rows.
BmpHeader bmp_classic_header(int32_t width, int32_t height);

struct BmpDimensions {
    int32_t width = 0;
    int32_t height = 0;  // lines, whichever order they are stored in
};

// What the format check learns of an input.
struct BmpLayout {
    int64_t data_offset = BMP_HEADER_SIZE;  // where the pixel rows start
    bool classic = true;                    // data offset 54, info header size 40, bottom line first
    bool top_down = false;                  // stored top line first (a negative height)
};

// The width, and the height as a count of lines (a negative height's magnitude;
// -2^31, which has none in 32 bits, counts as 2^31 - 1).
BmpDimensions bmp_dimensions(const BmpHeader& header);

// The layout, or empty when the header is not that of an uncompressed 24-bit BMP
// (bits per pixel not 24, compression not 0, info header below 40, data offset
// below 54; both sizes are signed, so a huge unsigned value is below too).
std::optional<BmpLayout> bmp_layout(const BmpHeader& header);

// Where the stored row that holds picture line `line` (0 is the top line) begins.
int64_t bmp_row_offset(const BmpLayout& layout, BmpDimensions size, int32_t line);

// Dimensions beyond the limits fail, in the three programs' words ("infile is
// wider than 512 pixels": the whole text is the cause, naming the input itself).
Status bmp_within_limits(BmpDimensions size, int32_t max_width, int32_t max_height);

