// Reading a picture file row by row, whatever its format: the front door of the
// converters. Rows come top line first as RGB bytes (see common/rgb_image.h), in
// the file's stored orientation; `orientation` says how to turn them upright.
// A reader holds only what its format needs to go on (a JPEG or PNG decoder's
// state, a BMP file's bytes), so a large photo never sits in memory decoded.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/rgb_image.h"

enum class PictureFormat { Unknown, Png, Jpeg, Bmp };

// The colour that transparent pixels are put over.
struct Background {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// Sides the readers accept; the resizer indexes lines in 16 bits.
constexpr int32_t MAX_PICTURE_SIDE = 32768;

struct PngState;
struct JpegState;
struct BmpState;

struct PictureReader {
    PictureFormat format = PictureFormat::Unknown;
    int32_t width = 0;   // as stored
    int32_t height = 0;
    int orientation = 1;  // EXIF orientation 1 to 8; 1 is upright
    int32_t next_row = 0;
    Background background;
    std::string error;  // why the picture cannot be read (no file name)
    std::unique_ptr<PngState, void (*)(PngState*)> png{nullptr, nullptr};
    std::unique_ptr<JpegState, void (*)(JpegState*)> jpeg{nullptr, nullptr};
    std::unique_ptr<BmpState, void (*)(BmpState*)> bmp{nullptr, nullptr};
};

// The format that the first bytes of a file announce.
PictureFormat sniff_format(std::span<const uint8_t> head);

// Opens the file and reads its header; false with reader.error set when the file
// cannot be read or is not a picture this reader knows. The first bytes decide
// the format; the name's extension only words the refusal ("not a JPEG file").
bool open_picture(const std::string& path, Background background, PictureReader& reader);

// The next stored row (3 x width bytes); false with reader.error set when the
// file turns out damaged. Reading past the last row is an error too.
bool read_picture_row(PictureReader& reader, std::span<uint8_t> rgb);

// Every row, upright (orientation applied): for tests and small pictures.
bool decode_picture(const std::string& path, Background background, RgbImage& image, std::string& error);

// Where upright pixel (x, y) of a picture stored as width x height lies in the
// stored picture, for EXIF orientation 1 to 8.
struct StoredPoint {
    int32_t x = 0;
    int32_t y = 0;
};
StoredPoint stored_point(int orientation, int32_t x, int32_t y, int32_t stored_width, int32_t stored_height);
bool orientation_swaps_sides(int orientation);

// The stored picture turned upright.
RgbImage upright_image(const RgbImage& stored, int orientation);
