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
// The largest file header, information header, masks and palette together.
constexpr size_t BMP_FRONT_BYTES = 14 + 124 + 16 + 256 * 4;

struct PaletteColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

struct PictureInput;

struct BmpState {
    PictureInput* input = nullptr;
    std::vector<uint8_t> bytes;  // the file's front: headers, masks and palette (FRONT_BYTES at most)
    int32_t width = 0;
    int32_t height = 0;
    bool top_down = false;
    int bits = 0;
    uint32_t compression = BMP_RGB;
    uint32_t data_offset = 0;
    std::array<uint32_t, 4> masks{};  // red, green, blue, alpha (0: opaque)
    std::vector<PaletteColour> palette;
    size_t stride = 0;             // bytes per stored row, uncompressed
    size_t row_bytes = 0;          // the bytes of a row that hold pixels
    std::vector<uint8_t> row;      // one stored row, as read
    std::vector<uint8_t> rows;     // every stored row: a bottom-up picture from a pipe
    std::vector<uint8_t> indices;  // RLE pictures: one palette index a pixel, top line first

    bool has(size_t offset, size_t count) const { return offset <= bytes.size() && count <= bytes.size() - offset; }
    uint32_t u16(size_t at) const { return bytes[at] | uint32_t{bytes[at + 1]} << 8; }
    uint32_t u32(size_t at) const { return u16(at) | u16(at + 2) << 16; }
};

// The masks of 16-bit (5-5-5) and 32-bit (8-8-8, the fourth byte unused) pixels.
void default_masks(BmpState& s);

// `count` bytes from `offset` in the file: from the front, then from the open
// file (a pipe only forward); false when the file ends or cannot go there.
bool read_bmp_bytes(BmpState& s, uint64_t offset, uint8_t* to, size_t count);
// As many of them as there are, up to `count`.
size_t read_bmp_some(BmpState& s, uint64_t offset, uint8_t* to, size_t count);

// Checks that the rows lie in the file (uncompressed; a bottom-up picture from a
// pipe is read whole here) or runs the RLE codes into `indices`; the refusal
// text, or empty.
std::string prepare_bmp_pixels(PictureReader& reader);
