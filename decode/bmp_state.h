// What the BMP reader learns from a file's header, and the steps that take its
// pixels apart (bmp_pixels.cpp); only the decode folder includes this.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "decode/formats.h"

constexpr uint32_t BMP_RGB = 0;
constexpr uint32_t BMP_RLE8 = 1;
constexpr uint32_t BMP_RLE4 = 2;
constexpr uint32_t BMP_BITFIELDS = 3;
constexpr uint32_t BMP_ALPHA_BITFIELDS = 6;

struct PaletteColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct BmpState {
    std::vector<uint8_t> bytes;  // the whole file
    int32_t width = 0;
    int32_t height = 0;
    bool top_down = false;
    int bits = 0;
    uint32_t compression = BMP_RGB;
    uint32_t data_offset = 0;
    std::array<uint32_t, 4> masks{};  // red, green, blue, alpha (0: opaque)
    std::vector<PaletteColour> palette;
    size_t stride = 0;            // bytes per stored row, uncompressed
    std::vector<uint8_t> indices;  // RLE pictures: one palette index a pixel, top line first

    bool has(size_t offset, size_t count) const { return offset <= bytes.size() && count <= bytes.size() - offset; }
    uint32_t u16(size_t at) const { return bytes[at] | uint32_t{bytes[at + 1]} << 8; }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

// The masks of 16-bit (5-5-5) and 32-bit (8-8-8, the fourth byte unused) pixels.
void default_masks(BmpState& s);

// Checks that the rows lie in the file (uncompressed) or runs the RLE codes into
// `indices`; the refusal text, or empty.
std::string prepare_bmp_pixels(BmpState& s);
