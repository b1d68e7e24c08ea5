// PNG files of an RGB picture, made in memory by our own encoder (row filters
// chosen per line, deflate with run and nearby matches, Huffman codes per
// block), so that the converter's PNGs are the same bytes wherever it runs:
// natively and in the browser, with no library's version in between.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/rgb_image.h"

// What a PNG may say beside its pixels: the pixel aspect (a pHYs chunk of
// aspect_x : aspect_y pixels per unknown unit, so that viewers show the shape;
// none while either is 0) and the program that wrote it (a tEXt "Software").
struct PngNotes {
    uint32_t aspect_x = 0;
    uint32_t aspect_y = 0;
    std::string software;
};

// The 8-bit RGB PNG of the picture; fails when the picture has no pixels or
// its pixel bytes do not match its size (the caller names the file).
Result<std::vector<uint8_t>> png_file(const RgbImage& image, const PngNotes& notes = {});

// Deflate (RFC 1951) in a zlib stream (RFC 1950), as a PNG's IDAT holds it.
// `stride` is a distance worth trying besides the nearest bytes: a PNG's row length.
std::vector<uint8_t> zlib_stream(const std::vector<uint8_t>& data, size_t stride);

// The CRC-32 of PNG chunks and zip files.
uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t crc = 0);
