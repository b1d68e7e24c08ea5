// The readers of each format behind picture_reader.h; only the decode folder
// includes this. Each reads its file through reader.input from its first byte;
// its failures name reader.path.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "decode/picture_reader.h"

Status open_png(PictureReader& reader);
Status read_png_row(PictureReader& reader, std::span<uint8_t> rgb);
void free_png(PngState* state);

Status open_jpeg(PictureReader& reader);
Status read_jpeg_row(PictureReader& reader, std::span<uint8_t> rgb);
void free_jpeg(JpegState* state);

Status open_bmp(PictureReader& reader);
Status read_bmp_row(PictureReader& reader, std::span<uint8_t> rgb);
void free_bmp(BmpState* state);

// Empty when a picture of width x height fits reader.limits, else the refusal
// in the user's words ("40000 x 100 is wider than sc7convert takes (at most 32768)").
std::string size_refusal(const PictureReader& reader, uint64_t width, uint64_t height);
// Empty when decoding `what` whole ("an interlaced PNG") in `bytes` stays within
// MAX_WHOLE_PICTURE_BYTES, else the refusal.
std::string whole_refusal(const PictureReader& reader, const std::string& what, uint64_t bytes);

// An embedded ICC profile: from then on apply_colour_profile turns pixels of 3
// (or 4, the last one alpha, left as it is) bytes into sRGB. A profile that is
// broken or not of RGB is ignored: the pixels are taken as sRGB.
void use_colour_profile(PictureReader& reader, std::span<const uint8_t> icc, bool alpha);
void apply_colour_profile(const PictureReader& reader, uint8_t* pixels, size_t count);
void free_colour_profile(ColourProfile* profile);

// The EXIF orientation (1 to 8) in an APP1 segment's bytes (after the marker
// and length), or 1 when it says nothing readable.
int exif_orientation(std::span<const uint8_t> app1);

// A colour with alpha put over the background: (c x a + b x (255 - a)) / 255, rounded.
inline uint8_t over_background(uint8_t colour, uint8_t alpha, uint8_t background) {
    if (alpha == 255) return colour;  // the sum below divides out to the colour itself
    const uint32_t sum = uint32_t{colour} * alpha + uint32_t{background} * (255u - alpha);
    return static_cast<uint8_t>((sum + 127) / 255);
}
