// Reading a picture file row by row, whatever its format: the front door of the
// converters. Rows come top line first as RGB bytes (see common/rgb_image.h), in
// the file's stored orientation; `orientation` says how to turn them upright.
// A reader holds only what its format needs to go on (a JPEG or PNG decoder's
// state, a BMP file's header and one row), so a large photo never sits in
// memory decoded; the formats that must be decoded whole (interlaced PNG,
// progressive JPEG, RLE BMP, a bottom-up BMP from a pipe) are bounded by
// MAX_WHOLE_PICTURE_BYTES. An embedded ICC colour profile turns the rows into
// sRGB. The file is opened once ("-" is standard input) and read through.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "common/failure.h"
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
// What a picture that must be decoded whole may take (its coefficients,
// indices or rows); a header that claims more is refused before decoding.
constexpr uint64_t MAX_WHOLE_PICTURE_BYTES = uint64_t{192} << 20;

// What the caller takes, checked against the header before any pixel is
// decoded; `program` words the refusal ("40000 x 100 is wider than sc7convert
// takes (at most 32768)").
struct PictureLimits {
    int32_t max_width = MAX_PICTURE_SIDE;
    int32_t max_height = MAX_PICTURE_SIDE;
    std::string program = "this program";
};

struct PictureInput;
struct PngState;
struct JpegState;
struct BmpState;
struct ColourProfile;

struct PictureReader {
    PictureFormat format = PictureFormat::Unknown;
    int32_t width = 0;   // as stored
    int32_t height = 0;
    int orientation = 1;  // EXIF orientation 1 to 8; 1 is upright
    int32_t next_row = 0;
    Background background;
    PictureLimits limits;  // set before open_picture
    std::string path;      // as opened: what the failures name
    // Declared first, so freed last: the format states read through it.
    std::unique_ptr<PictureInput, void (*)(PictureInput*)> input{nullptr, nullptr};
    std::unique_ptr<ColourProfile, void (*)(ColourProfile*)> profile{nullptr, nullptr};
    std::unique_ptr<PngState, void (*)(PngState*)> png{nullptr, nullptr};
    std::unique_ptr<JpegState, void (*)(JpegState*)> jpeg{nullptr, nullptr};
    std::unique_ptr<BmpState, void (*)(BmpState*)> bmp{nullptr, nullptr};
};

// The format that the first bytes of a file announce.
PictureFormat sniff_format(std::span<const uint8_t> head);
// The name of a picture format the readers do not take ("a GIF picture"), or
// empty when the bytes are none they know.
std::string foreign_format(std::span<const uint8_t> head);

// Opens the file ("-": standard input) and reads its header; fails, naming
// the path, when the file cannot be read, is not a picture this reader knows,
// or is larger than reader.limits. The first bytes decide the format; the
// name's extension only words the refusal ("not a JPEG file").
Status open_picture(const std::string& path, Background background, PictureReader& reader);

// The next stored row (3 x width bytes); fails, naming the path, when the file
// turns out damaged. Reading past the last row is a failure too.
Status read_picture_row(PictureReader& reader, std::span<uint8_t> rgb);

// Every row, upright (orientation applied): for tests and small pictures.
Result<RgbImage> decode_picture(const std::string& path, Background background, const PictureLimits& limits = {});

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
