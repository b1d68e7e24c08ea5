// The readers of each format behind picture_reader.h; only the decode folder
// includes this.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/picture_reader.h"

bool open_png(const std::string& path, PictureReader& reader);
bool read_png_row(PictureReader& reader, std::span<uint8_t> rgb);
void free_png(PngState* state);

bool open_jpeg(const std::string& path, PictureReader& reader);
bool read_jpeg_row(PictureReader& reader, std::span<uint8_t> rgb);
void free_jpeg(JpegState* state);

bool open_bmp(const std::string& path, PictureReader& reader);
bool read_bmp_row(PictureReader& reader, std::span<uint8_t> rgb);
void free_bmp(BmpState* state);

// The EXIF orientation (1 to 8) in an APP1 segment's bytes (after the marker
// and length), or 1 when it says nothing readable.
int exif_orientation(std::span<const uint8_t> app1);

// A colour with alpha put over the background: (c x a + b x (255 - a)) / 255, rounded.
inline uint8_t over_background(uint8_t colour, uint8_t alpha, uint8_t background) {
    const uint32_t sum = uint32_t{colour} * alpha + uint32_t{background} * (255u - alpha);
    return static_cast<uint8_t>((sum + 127) / 255);
}
