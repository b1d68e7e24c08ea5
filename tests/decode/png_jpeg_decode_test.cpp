// PNG and JPEG through the libraries: grey, palette, 16-bit and alpha PNGs,
// interlacing, the EXIF orientations of a JPEG, and damaged or foreign files.
#include <png.h>

#include <gtest/gtest.h>

#include <cmath>

#include "decode/picture_files.h"
#include "decode/picture_reader.h"
#include "support/results.h"

namespace {

RgbImage decoded(const Bytes& file, Background background = {}) {
    ScratchDir dir;
    write_file(dir.file("p"), file);
    RgbImage image;
    EXPECT_TRUE(took(decode_picture(dir.file("p"), background), image));
    return image;
}

std::string refusal(const Bytes& file) {
    ScratchDir dir;
    write_file(dir.file("p"), file);
    const Result<RgbImage> decoded = decode_picture(dir.file("p"), {});
    EXPECT_FALSE(decoded.ok());
    return decoded.ok() ? "" : decoded.failure().cause;
}

PngPicture png(int width, int height, int colour_type, int bit_depth, Bytes samples) {
    PngPicture fields;
    fields.width = width;
    fields.height = height;
    fields.colour_type = colour_type;
    fields.bit_depth = bit_depth;
    fields.samples = std::move(samples);
    return fields;
}

PngPicture palette_png() {
    PngPicture fields = png(4, 1, PNG_COLOR_TYPE_PALETTE, 4, {0x01, 0x20});
    fields.palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
    fields.transparency = {255, 0, 128};
    return fields;
}

uint8_t from16(int v) { return static_cast<uint8_t>(std::lround(v / 257.0)); }

TEST(PngDecode, EveryColourTypeComesOutAsRgbOverTheBackground) {
    const Background white{255, 255, 255};
    const struct {
        const char* name;
        PngPicture fields;
        Background background;
        Bytes rgb;
    } cases[] = {
        {"grey 8", png(2, 2, PNG_COLOR_TYPE_GRAY, 8, {0, 100, 200, 255}), {}, {0, 0, 0, 100, 100, 100, 200, 200, 200, 255, 255, 255}},
        {"grey 2", png(4, 1, PNG_COLOR_TYPE_GRAY, 2, {0x1B}), {}, {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
        {"grey 16", png(2, 1, PNG_COLOR_TYPE_GRAY, 16, {0x80, 0x80, 0x12, 0x34}), {},
         {from16(0x8080), from16(0x8080), from16(0x8080), from16(0x1234), from16(0x1234), from16(0x1234)}},
        {"RGB 16", png(1, 1, PNG_COLOR_TYPE_RGB, 16, {0xFF, 0xFF, 0x00, 0x00, 0x40, 0x00}), {}, {255, 0, from16(0x4000)}},
        {"palette 4 with transparency", palette_png(),
         white, {255, 0, 0, 255, 255, 255, 127, 127, 255, 255, 0, 0}},
        {"RGBA over black", png(2, 1, PNG_COLOR_TYPE_RGBA, 8, {10, 20, 30, 255, 200, 100, 50, 128}), {}, {10, 20, 30, 100, 50, 25}},
        {"RGBA over white", png(2, 1, PNG_COLOR_TYPE_RGBA, 8, {10, 20, 30, 255, 200, 100, 50, 0}), white, {10, 20, 30, 255, 255, 255}},
        {"grey with alpha", png(1, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, {100, 128}), {}, {50, 50, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbImage image = decoded(png_file(c.fields), c.background);
        EXPECT_EQ(image.width, c.fields.width);
        EXPECT_EQ(image.height, c.fields.height);
        EXPECT_EQ(image.pixels, c.rgb);
    }
}

TEST(PngDecode, InterlacedRowsComeInOrder) {
    PngPicture fields = png(9, 7, PNG_COLOR_TYPE_RGB, 8, {});
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x) fields.samples.insert(fields.samples.end(), {uint8_t(x * 20), uint8_t(y * 30), 7});
    Bytes plain = fields.samples;
    fields.interlaced = true;
    EXPECT_EQ(decoded(png_file(fields)).pixels, plain);
}

// 32 x 16, a flat colour in each quarter: red, green above; blue, white below.
RgbImage quarters() {
    RgbImage image{32, 16, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const int q = (y >= 8) * 2 + (x >= 16);
            const uint8_t colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            image.pixels.insert(image.pixels.end(), colours[q], colours[q] + 3);
        }
    return image;
}

char quarter_colour(const RgbImage& image, int qx, int qy) {
    const int x = qx * image.width / 2 + image.width / 4, y = qy * image.height / 2 + image.height / 4;
    const uint8_t* p = &image.pixels[rgb_index(image, x, y)];
    const auto near = [](int v, int target) { return std::abs(v - target) < 16; };
    if (near(p[0], 255) && near(p[1], 255) && near(p[2], 255)) return 'W';
    if (near(p[0], 255) && near(p[1], 0) && near(p[2], 0)) return 'R';
    if (near(p[0], 0) && near(p[1], 255) && near(p[2], 0)) return 'G';
    if (near(p[0], 0) && near(p[1], 0) && near(p[2], 255)) return 'B';
    return '?';
}

TEST(JpegDecode, ExifOrientationTurnsThePictureUpright) {
    // Upright quarters, read left to right, top to bottom.
    const struct {
        int orientation;
        int width;
        const char* shown;
    } cases[] = {{0, 32, "RGBW"}, {1, 32, "RGBW"}, {2, 32, "GRWB"}, {3, 32, "WBGR"}, {4, 32, "BWRG"},
                 {5, 16, "RBGW"}, {6, 16, "BRWG"}, {7, 16, "WGBR"}, {8, 16, "GWRB"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const RgbImage image = decoded(jpeg_file(quarters(), false, c.orientation));
        EXPECT_EQ(image.width, c.width);
        const std::string shown = {quarter_colour(image, 0, 0), quarter_colour(image, 1, 0), quarter_colour(image, 0, 1),
                                   quarter_colour(image, 1, 1)};
        EXPECT_EQ(shown, c.shown);
    }
}

TEST(JpegDecode, GreyComesOutGrey) {
    const RgbImage image = decoded(jpeg_file(quarters(), true, 0));
    ASSERT_EQ(image.pixels.size(), 32u * 16 * 3);
    for (size_t i = 0; i < image.pixels.size(); i += 3) {
        EXPECT_EQ(image.pixels[i], image.pixels[i + 1]);
        EXPECT_EQ(image.pixels[i], image.pixels[i + 2]);
    }
    EXPECT_GT(image.pixels[0], 240);  // the red quarter's first byte, grey as given
}

TEST(PictureDecode, DamagedAndForeignFilesAreRefusedWithTheirCause) {
    RgbImage big{64, 64, Bytes(64 * 64 * 3)};
    for (size_t i = 0; i < big.pixels.size(); ++i) big.pixels[i] = static_cast<uint8_t>(i * 7919 % 251);
    Bytes jpeg = jpeg_file(big, false, 0);
    jpeg.resize(jpeg.size() / 2);
    PngPicture fields = png(64, 64, PNG_COLOR_TYPE_RGB, 8, big.pixels);
    Bytes png = png_file(fields);
    png.resize(png.size() / 2);
    EXPECT_NE(refusal(jpeg).find("damaged JPEG"), std::string::npos);
    EXPECT_NE(refusal(png).find("damaged PNG"), std::string::npos);
    EXPECT_EQ(refusal({'h', 'e', 'l', 'l', 'o'}), "not a PNG, JPEG or BMP file (starts with 68 65 6C 6C)");
    EXPECT_EQ(refusal({}), "not a PNG, JPEG or BMP file (an empty file)");
}

}  // namespace
