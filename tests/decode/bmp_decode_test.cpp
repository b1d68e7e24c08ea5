// The BMP reader: every depth, coding and header against one small picture, and
// damaged files refused with a cause.
#include <gtest/gtest.h>

#include <functional>

#include "decode/picture_files.h"
#include "decode/picture_reader.h"
#include "support/results.h"

namespace {

using Indices = std::vector<std::vector<uint8_t>>;
using Palette = std::vector<std::array<uint8_t, 3>>;

const Palette PALETTE = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
const Indices PICTURE = {{0, 1, 2, 3}, {3, 2, 1, 0}, {1, 1, 0, 2}};  // top row first

Indices low_bit_picture() {
    Indices bits = PICTURE;
    for (auto& row : bits)
        for (auto& i : row) i &= 1;
    return bits;
}

RgbImage expected_image(const Indices& indices) {
    RgbImage image{4, 3, {}};
    for (const auto& row : indices)
        for (uint8_t i : row) image.pixels.insert(image.pixels.end(), PALETTE[i].begin(), PALETTE[i].end());
    return image;
}

// Direct-colour rows of `bytes_per_pixel` from the picture, bottom row first unless top_down.
Bytes direct_rows(int bytes_per_pixel, const std::function<uint32_t(std::array<uint8_t, 3>)>& word, bool top_down) {
    Bytes out;
    for (size_t k = 0; k < PICTURE.size(); ++k) {
        const auto& row = PICTURE[top_down ? k : PICTURE.size() - 1 - k];
        Bytes packed;
        for (uint8_t i : row)
            for (int b = 0; b < bytes_per_pixel; ++b) packed.push_back(static_cast<uint8_t>(word(PALETTE[i]) >> (8 * b)));
        packed.resize((packed.size() + 3) / 4 * 4, 0);
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

uint32_t bgr(std::array<uint8_t, 3> c) { return c[2] | c[1] << 8 | c[0] << 16; }
uint32_t rgb555(std::array<uint8_t, 3> c) { return (c[0] >> 3) << 10 | (c[1] >> 3) << 5 | c[2] >> 3; }
uint32_t rgb565(std::array<uint8_t, 3> c) { return (c[0] >> 3) << 11 | (c[1] >> 2) << 5 | c[2] >> 3; }

// RLE8: the top row as one absolute run, the others as runs of one.
Bytes rle8_rows() {
    Bytes out;
    for (size_t k = PICTURE.size(); k-- > 0;) {
        const auto& row = PICTURE[k];
        if (k == 0) {
            out.insert(out.end(), {0, 4});
            out.insert(out.end(), row.begin(), row.end());
        } else {
            for (uint8_t i : row) out.insert(out.end(), {1, i});
        }
        out.insert(out.end(), {0, 0});
    }
    out.insert(out.end(), {0, 1});
    return out;
}

// RLE4: absolute runs for the bottom and top rows, a run of two alternating
// indices (2 1 2 1) for the middle one.
Bytes rle4_rows() { return {0, 4, 0x11, 0x02, 0, 0, 4, 0x21, 0, 0, 0, 4, 0x01, 0x23, 0, 0, 0, 1}; }

struct BmpCase {
    const char* name;
    BmpPicture fields;
    Indices shown;
};

std::vector<BmpCase> bmp_cases() {
    const Bytes rows8 = packed_rows(PICTURE, 8, false);
    return {
        {"1-bit", {40, 4, 3, 1, 0, {}, {PALETTE[0], PALETTE[1]}, packed_rows(low_bit_picture(), 1, false)}, low_bit_picture()},
        {"2-bit", {40, 4, 3, 2, 0, {}, PALETTE, packed_rows(PICTURE, 2, false)}, PICTURE},
        {"4-bit", {40, 4, 3, 4, 0, {}, PALETTE, packed_rows(PICTURE, 4, false)}, PICTURE},
        {"8-bit", {40, 4, 3, 8, 0, {}, PALETTE, rows8}, PICTURE},
        {"8-bit top-down", {40, 4, -3, 8, 0, {}, PALETTE, packed_rows(PICTURE, 8, true)}, PICTURE},
        {"RLE8", {40, 4, 3, 8, 1, {}, PALETTE, rle8_rows()}, PICTURE},
        {"RLE4", {40, 4, 3, 4, 2, {}, PALETTE, rle4_rows()}, {{0, 1, 2, 3}, {2, 1, 2, 1}, {1, 1, 0, 2}}},
        {"16-bit 5-5-5", {40, 4, 3, 16, 0, {}, {}, direct_rows(2, rgb555, false)}, PICTURE},
        {"16-bit bit fields 5-6-5", {40, 4, 3, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, direct_rows(2, rgb565, false)}, PICTURE},
        {"24-bit", {40, 4, 3, 24, 0, {}, {}, direct_rows(3, bgr, false)}, PICTURE},
        {"24-bit top-down", {40, 4, -3, 24, 0, {}, {}, direct_rows(3, bgr, true)}, PICTURE},
        {"32-bit", {40, 4, 3, 32, 0, {}, {}, direct_rows(4, [](auto c) { return bgr(c) | 0x55000000u; }, false)}, PICTURE},
        {"32-bit bit fields", {40, 4, 3, 32, 3, {0xFF, 0xFF00, 0xFF0000}, {},
                               direct_rows(4, [](auto c) { return uint32_t{c[0]} | c[1] << 8 | c[2] << 16; }, false)},
         PICTURE},
        {"V4 header 24-bit", {108, 4, 3, 24, 0, {}, {}, direct_rows(3, bgr, false)}, PICTURE},
        {"V5 header 8-bit", {124, 4, 3, 8, 0, {}, PALETTE, rows8}, PICTURE},
        {"OS/2 1.x 8-bit", {12, 4, 3, 8, 0, {}, PALETTE, rows8}, PICTURE},
        {"OS/2 2.x 4-bit", {64, 4, 3, 4, 0, {}, PALETTE, packed_rows(PICTURE, 4, false)}, PICTURE},
    };
}

TEST(BmpDecode, EveryDepthCodingAndHeaderGivesThePicture) {
    ScratchDir dir;
    for (const BmpCase& c : bmp_cases()) {
        SCOPED_TRACE(c.name);
        write_file(dir.file("p.bmp"), bmp_file(c.fields));
        RgbImage image;
        ASSERT_TRUE(took(decode_picture(dir.file("p.bmp"), {}), image));
        const RgbImage expected = expected_image(c.shown);
        EXPECT_EQ(image.width, 4);
        EXPECT_EQ(image.height, 3);
        EXPECT_EQ(image.pixels, expected.pixels);
    }
}

TEST(BmpDecode, AlphaBitFieldsGoOverTheBackground) {
    // V5, 32 bits, alpha in the top byte: opaque red, transparent white, half-covered green.
    const Bytes pixels = {0, 0, 255, 255, 255, 255, 255, 0, 0, 255, 0, 128, 0, 0, 0, 0};
    const BmpPicture fields{124, 3, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, pixels};
    ScratchDir dir;
    write_file(dir.file("a.bmp"), bmp_file(fields));
    RgbImage image;
    ASSERT_TRUE(took(decode_picture(dir.file("a.bmp"), {0, 0, 255}), image));
    // 255 x 128 / 255 = 128 for the half-covered green; blue 255 x 127 / 255 = 127 shows through.
    EXPECT_EQ(image.pixels, (Bytes{255, 0, 0, 0, 0, 255, 0, 128, 127}));
}

TEST(BmpDecode, RleCutShortIsShownAsFarAsItGoes) {
    // The bottom row, then the codes stop without an end: the rest is palette entry 0.
    BmpPicture fields{40, 4, 3, 8, 1, {}, PALETTE, {1, 3, 1, 3, 1, 3, 1, 3, 0, 0, 2}};
    ScratchDir dir;
    write_file(dir.file("r.bmp"), bmp_file(fields));
    RgbImage image;
    ASSERT_TRUE(took(decode_picture(dir.file("r.bmp"), {}), image));
    EXPECT_EQ(image.pixels, expected_image({{0, 0, 0, 0}, {0, 0, 0, 0}, {3, 3, 3, 3}}).pixels);
}

TEST(BmpDecode, DamagedFilesAreRefusedWithTheirCause) {
    const Bytes rows24 = direct_rows(3, bgr, false);
    Bytes cut = bmp_file({40, 4, 3, 24, 0, {}, {}, rows24});
    cut.resize(cut.size() - 10);
    Bytes short_palette = bmp_file({40, 4, 3, 8, 0, {}, PALETTE, {}});
    put_le(short_palette, 46, 200, 4);
    Bytes lowest_height = bmp_file({40, 4, 3, 24, 0, {}, {}, rows24});
    put_le(lowest_height, 22, 0x80000000u, 4);
    const struct {
        const char* name;
        Bytes file;
        const char* cause;
    } cases[] = {
        {"pixels cut short", cut, "pixel data cut short"},
        {"palette beyond the file", short_palette, "palette cut short"},
        {"header cut short", {'B', 'M', 1, 2, 3, 4, 5}, "header cut short"},
        {"no width", bmp_file({40, 0, 3, 24, 0, {}, {}, rows24}), "out of range"},
        {"too wide", bmp_file({40, 40000, 1, 24, 0, {}, {}, rows24}), "40000 x 1 is wider than this program takes (at most 32768)"},
        {"lowest height", lowest_height, "out of range"},
        {"7 bits", bmp_file({40, 4, 3, 7, 0, {}, {}, rows24}), "not a BMP depth"},
        {"JPEG inside", bmp_file({40, 4, 3, 24, 4, {}, {}, rows24}), "not supported"},
        {"RLE8 at 4 bits", bmp_file({40, 4, 3, 4, 1, {}, PALETTE, rows24}), "RLE8 with 4 bits"},
        {"top-down RLE", bmp_file({40, 4, -3, 8, 1, {}, PALETTE, rle8_rows()}), "top-down RLE"},
        {"unknown header", bmp_file({200, 4, 3, 24, 0, {}, {}, rows24}), "unknown BMP header of 200 bytes"},
        {"OS/2 Huffman", bmp_file({64, 4, 3, 16, 3, {}, {}, rows24}), "Huffman"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.file("d.bmp"), c.file);
        const Result<RgbImage> decoded = decode_picture(dir.file("d.bmp"), {});
        ASSERT_FALSE(decoded.ok());
        EXPECT_NE(decoded.failure().cause.find(c.cause), std::string::npos) << decoded.text();
    }
}

}  // namespace
