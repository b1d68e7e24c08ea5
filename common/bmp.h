// The BMP header as these programs read and write it.
//
//   offset  size  field                 used as
//   0       2     "BM" signature        tested
//   2       4     file size             copied (patched by the resizer)
//   6       4     reserved              copied
//   10      4     pixel data offset     where the pixels start (54 in a classic file)
//   14      4     info header size      at least 40
//   18      4     width, signed         read (patched by the resizer)
//   22      4     height, signed        read (patched by the resizer); bottom row first
//   26      2     planes                copied
//   28      2     bits per pixel        must be 24
//   30      4     compression           must be 0
//   34      4     image size            copied (patched by the resizer)
//   38..53        resolution, colours   copied
//
// Pixels are 3 bytes (blue, green, red); each row is padded to a multiple of 4 bytes.
// Every header written is the input's 54 bytes with a few fields overwritten.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/files.h"

constexpr int BMP_HEADER_SIZE = 54;

struct BmpDimensions {
    int32_t width = 0;
    int32_t height = 0;
};

// What the format check learns of an input.
struct BmpLayout {
    int64_t data_offset = BMP_HEADER_SIZE;  // where the pixel rows start
    bool classic = true;                    // data offset 54 and info header size 40
};

bool bmp_has_signature(BinaryFile& file);
BmpDimensions bmp_read_dimensions(BinaryFile& file);

// Reads the layout fields; empty when the file is not an uncompressed 24-bit BMP
// (bits per pixel not 24, compression not 0, info header below 40, data offset below 54).
std::optional<BmpLayout> bmp_read_layout(BinaryFile& file);

// The refusal text for dimensions beyond the limits, or empty when they are fine.
std::optional<std::string> bmp_limit_refusal(BmpDimensions size, int32_t max_width, int32_t max_height);

// Signature, format and limit checks in this order; prints the refusal and ends
// the program (status 1) when one fails. Rows that would lie beyond 32-bit file
// positions, in the input or in an output whose rows start at 54, are the
// failure "Bad record number", before any output is opened.
BmpLayout bmp_accept_input(BinaryFile& file, BmpDimensions& size, int32_t max_width, int32_t max_height);

void bmp_copy_header(BinaryFile& input, BinaryFile& output);

// 3 x width rounded up to a multiple of 4, in 64 bits.
int64_t bmp_padded_row_size(int32_t width);

// 54 + (height - 1 - line) x 3 x width, in 64 bits; line 0 is the top line.
int64_t bmp_unpadded_row_offset(int32_t height, int32_t width, int32_t line);

// Reopens the named output in `slot`, writes its length L at 2, L - 54 at 34, the
// width at 18 and the height at 22, and closes it again.
void bmp_patch_header(std::string_view name, int slot, int32_t width, int32_t height);

// For an input that was not a classic 54-byte-header file: cuts the output as
// finish_output does, then writes 54 at offset 10, 40 at 14, and the output's
// length and length - 54 at 2 and 34. Nothing happens for a classic input.
void bmp_normalise_header(BinaryFile& output, const BmpLayout& input_layout);
