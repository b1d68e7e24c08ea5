// The tile layout of SCREEN 2 and 4: a page file puts each row's pattern and
// colours where the VDP reads them, a row of three colours is refused, the
// reading follows the name table, and SCREEN 2's colours are openMSX's.
#include <gtest/gtest.h>

#include <vector>

#include "common/tile_screen.h"

namespace {

std::vector<uint8_t> two_colour_rows(uint32_t seed) {
    std::vector<uint8_t> values(256 * 192);
    for (size_t row = 0; row < values.size(); row += 8) {
        seed = seed * 1103515245u + 12345u;
        const auto a = static_cast<uint8_t>(1 + (seed >> 8) % 15), b = static_cast<uint8_t>(1 + (seed >> 16) % 15);
        for (size_t k = 0; k < 8; ++k) values[row + k] = (seed >> (20 + k) & 1) ? a : b;
    }
    return values;
}

TEST(TileScreen, APageFileHoldsEachRowWhereTheVdpReadsIt) {
    const ScreenMode& mode = *find_screen_mode(4, false);
    std::vector<uint8_t> values(256 * 192, 3);
    // Line 70 (the middle third, tile line 0, row 6), tile 5: colours 9 and 2.
    const uint8_t row[8] = {9, 2, 2, 9, 9, 9, 2, 2};
    std::copy(row, row + 8, values.begin() + 70 * 256 + 5 * 8);
    MsxPalette palette{};
    palette[1] = {7, 2, 5};
    const MsxBytes page = encode_tile_page(mode, values, palette);
    ASSERT_EQ(page.size(), 7u + 0x3800);
    EXPECT_EQ(MsxBytes(page.begin(), page.begin() + 7), (MsxBytes{0xFE, 0, 0, 0xFF, 0x37, 0, 0}));
    const size_t offset = 0x800 + (0 * 32 + 5) * 8 + 6;
    EXPECT_EQ(page[7 + offset], 0b10011100);            // 1: the larger colour, 9
    EXPECT_EQ(page[7 + 0x2000 + offset], 0x92);
    EXPECT_EQ(page[7 + 0x2000 + offset + 8], 0x33);      // the next tile: one colour
    EXPECT_EQ(page[7 + offset + 8], 0x00);
    EXPECT_EQ(page[7 + 0x1800 + 256 + 5], 5);          // each third names its own tiles 0..255
    EXPECT_EQ(page[7 + 0x1800 + 767], 255);
    EXPECT_EQ(page[7 + 0x1E00], 0xD8);                 // sprite mode 2's end of the list
    EXPECT_EQ(page[7 + 0x1B80 + 2], 0x75);              // BASIC's palette, register 1: red x 16 + blue
    EXPECT_EQ(page[7 + 0x1B80 + 3], 2);
    EXPECT_EQ(find_screen_mode(2, false)->sprite_end, 0xD0);
    values[70 * 256 + 5 * 8 + 7] = 4;  // a third colour in the row
    EXPECT_EQ(encode_tile_page(mode, values, palette).size(), 7u);
}

TEST(TileScreen, ReadingFollowsTheNameTable) {
    const ScreenMode& mode = *find_screen_mode(2, false);
    const std::vector<uint8_t> values = two_colour_rows(7);
    MsxBytes page = encode_tile_page(mode, values, MsxPalette{});
    ASSERT_EQ(page.size(), 7u + 0x3800);
    const std::span<const uint8_t> vram = std::span(page).subspan(7);
    int wrong = 0;
    for (int32_t y = 0; y < 192; ++y)
        for (int32_t x = 0; x < 256; ++x) wrong += tile_pixel_value(mode, vram, x, y) != values[static_cast<size_t>(y * 256 + x)];
    EXPECT_EQ(wrong, 0);
    // Place 33 of the last third (tile line 1, column 1) shows tile 200 of that third.
    page[7 + 0x1800 + 512 + 33] = 200;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t k = 0; k < 8; ++k)
            EXPECT_EQ(tile_pixel_value(mode, vram, 8 + k, 128 + 8 + r), values[static_cast<size_t>((128 + 6 * 8 + r) * 256 + 8 * 8 + k)])
                << "row " << r << ", pixel " << k;
    EXPECT_EQ(tile_pixel_value(mode, vram.first(0x37FF), 8, 139), 0) << "a VRAM too short reads 0";
}

TEST(TileScreen, ScreenTwoColoursAreOpenMsxs) {
    // From openMSX's VDP.cc: Y, R-Y, B-Y of the data book at saturation 54 %.
    const struct {
        uint8_t code;
        ShownColour rgb;
    } samples[] = {{1, {0, 4, 0}}, {4, {83, 88, 221}}, {6, {184, 97, 72}}, {10, {200, 200, 84}}, {15, {249, 255, 248}}};
    for (const auto& s : samples) EXPECT_EQ(tms_colour(s.code), s.rgb) << int(s.code);
    EXPECT_EQ(nearest_tms_code({255, 255, 255}), 15);
    EXPECT_EQ(nearest_tms_code({0, 0, 0}), 1) << "never the transparent 0";
    EXPECT_EQ(nearest_tms_code({200, 200, 90}), 10);
}

}  // namespace
