// Decoder checks on small hand-made BLOAD files: what is refused and why, the nibble
// order, when palette data take effect, filler entries, and the BMP it writes.
#include <gtest/gtest.h>

#include <string>

#include "support/fixture.h"
#include "msx_handmade.h"
#include "tools/msxdecode.h"

namespace {

std::string joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const auto& p : problems) text += p + "\n";
    return text;
}

constexpr MsxColour WHITE{7, 7, 7};

TEST(MsxFileLengths, PageAndTableLengthsFollowWidthAndHeight) {
    struct Case {
        int32_t width, height;
        int64_t page, table;
    };
    const Case cases[] = {
        {512, 424, 54279, 1299},  // 212 lines: 32 + 210 x 6
        {512, 1, 7, 7},           // no line in either field
        {512, 2, 263, 7},         // one line per field: no palette data at all
        {512, 3, 263, 7},         // the bottom line of an odd height is in neither field
        {512, 4, 519, 39},        // two lines: the full palette only
        {33, 10, 87, 57},         // odd width: 16 bytes per line
        {8, 1026, 2059, 3131},    // 513 lines: full palettes before lines 2/3 and 514/515
        {8, 1030, 2067, 3169},    // 515 lines: and before 1026/1027
    };
    for (const Case& c : cases) {
        const MsxGeometry g{c.width, c.height};
        EXPECT_EQ(expected_page_length(g.width, g.height), c.page) << c.width << " x " << c.height;
        EXPECT_EQ(expected_table_length(g.height, 0), c.table) << c.width << " x " << c.height;
        EXPECT_EQ(expected_table_length(g.height, 1), c.table) << c.width << " x " << c.height;
        const HandMade made = blank_msx_files(c.width, c.height);
        EXPECT_TRUE(check_msx_files(made.files, g).empty()) << joined(check_msx_files(made.files, g));
    }
}

TEST(MsxFileChecks, AWrongHeaderByteNamesTheFileAndBothHeaders) {
    struct Case {
        int file;  // 0, 1: pages; 2, 3: tables
        size_t byte;
        uint8_t value;
        const char* name;
        const char* found;
        const char* expected;
    };
    const Case cases[] = {
        {0, 3, 0x00, "out514.sc7", "FE 00 00 00 D4 00 00", "FE 00 00 01 D4 00 00"},
        {1, 0, 0xFF, "out514.s17", "FF 00 00 01 D4 00 00", "FE 00 00 01 D4 00 00"},
        {2, 2, 0xA8, "paldump0", "FE 00 A8 00 A8 00 00", "FE 00 A0 00 A8 00 00"},
        {3, 6, 0x01, "paldump1", "FE 00 A8 00 B0 00 01", "FE 00 A8 00 B0 00 00"},
    };
    for (const Case& c : cases) {
        HandMade made = blank_msx_files(512, 424);
        MsxBytes& file = c.file < 2 ? made.files.page[c.file] : made.files.table[c.file - 2];
        file[c.byte] = c.value;
        const auto problems = check_msx_files(made.files, made.geometry);
        ASSERT_EQ(problems.size(), 1u) << joined(problems);
        EXPECT_EQ(problems[0].rfind(std::string(c.name) + ": BLOAD header ", 0), 0u) << problems[0];
        EXPECT_NE(problems[0].find(c.found), std::string::npos) << problems[0];
        EXPECT_NE(problems[0].find(std::string("expected ") + c.expected), std::string::npos) << problems[0];
        EXPECT_EQ(problems[0].find("not a BLOAD file") != std::string::npos, c.value == 0xFF) << problems[0];
        EXPECT_FALSE(decode_msx_files(made.files, made.geometry).problems.empty());
    }
}

TEST(MsxFileChecks, ALengthThatDoesNotFitSaysFoundAndExpected) {
    struct Case {
        int file;
        int64_t change;  // bytes added (negative: removed)
        const char* text;
    };
    const Case cases[] = {
        {0, -1, "out514.sc7: 54278 bytes, 1 too few; expected 54279 for 512 x 424 (header 7 + 212 lines x 256 bytes)"},
        {1, 256, "out514.s17: 54535 bytes, 256 too many; expected 54279"},
        {2, 6, "paldump0: 1305 bytes, 6 too many; expected 1299 for 424 lines (header 7 + 1 full palette x 32 + 210 lines x 6)"},
        {3, -1299, "paldump1: 0 bytes, 1299 too few; expected 1299"},
    };
    for (const Case& c : cases) {
        HandMade made = blank_msx_files(512, 424);
        MsxBytes& file = c.file < 2 ? made.files.page[c.file] : made.files.table[c.file - 2];
        file.resize(static_cast<size_t>(static_cast<int64_t>(file.size()) + c.change), 0);
        const auto problems = check_msx_files(made.files, made.geometry);
        ASSERT_EQ(problems.size(), 1u) << joined(problems);
        EXPECT_EQ(problems[0].rfind(c.text, 0), 0u) << problems[0];
    }
}

TEST(MsxFileChecks, EveryFileThatDoesNotFitIsReported) {
    // Files of a 512 x 426 picture read as 512 x 424: all four are too long.
    const HandMade made = blank_msx_files(512, 426);
    const auto problems = check_msx_files(made.files, {512, 424});
    ASSERT_EQ(problems.size(), 4u) << joined(problems);
    EXPECT_NE(problems[0].find("out514.sc7: 54535 bytes, 256 too many"), std::string::npos);
    EXPECT_NE(problems[1].find("out514.s17"), std::string::npos);
    EXPECT_NE(problems[2].find("paldump0: 1305 bytes, 6 too many"), std::string::npos);
    EXPECT_NE(problems[3].find("paldump1"), std::string::npos);
}

TEST(MsxFileChecks, SizesNoPictureHasAreRefused) {
    const HandMade made = blank_msx_files(512, 424);
    for (const MsxGeometry g : {MsxGeometry{0, 424}, MsxGeometry{512, -424}, MsxGeometry{32768, 2}}) {
        const MsxDecoding decoding = decode_msx_files(made.files, g);
        ASSERT_EQ(decoding.problems.size(), 1u);
        EXPECT_NE(decoding.problems[0].find("is not one the converter writes"), std::string::npos);
        EXPECT_TRUE(decoding.picture.pixels.empty());
    }
}

TEST(MsxFileChecks, AChangeEntryNamingARegisterAbove15IsRefused) {
    HandMade made = blank_msx_files(16, 12);
    set_change(made, 6, 0, 3, WHITE);
    set_change(made, 6, 1, 16, WHITE);  // picture line 6: field 0's third record
    set_change(made, 10, 0, 0xFF, WHITE);
    const auto problems = check_msx_files(made.files, made.geometry);
    ASSERT_EQ(problems.size(), 1u) << joined(problems);
    EXPECT_EQ(problems[0], "paldump0: 2 change entries name a register above 15, the first register 16 at byte " +
                               std::to_string(record_offset(6) + 3) + " (before picture line 6)");
}

TEST(MsxDecode, EvenPixelIsTheHighNibble) {
    HandMade made = blank_msx_files(4, 4);
    set_full_palette(made, 2, distinct_palette());
    made.files.page[0][7] = 0x3A;  // line 0, pixels 0 and 1
    made.files.page[1][7 + 2 + 1] = 0xF1;  // line 3, pixels 2 and 3
    const MsxDecoding decoding = decode_msx_files(made.files, made.geometry);
    ASSERT_TRUE(decoding.problems.empty()) << joined(decoding.problems);
    const Palette16 p = distinct_palette();
    EXPECT_EQ(pixel_at(decoding.picture, 0, 0), p[3]);
    EXPECT_EQ(pixel_at(decoding.picture, 0, 1), p[10]);
    EXPECT_EQ(pixel_at(decoding.picture, 0, 2), p[0]);
    // field 1 has no palette of its own here: all-zero entries are black
    EXPECT_EQ(pixel_at(decoding.picture, 3, 2), (MsxColour{0, 0, 0}));
    set_full_palette(made, 3, distinct_palette());
    const MsxDecoding both = decode_msx_files(made.files, made.geometry);
    EXPECT_EQ(pixel_at(both.picture, 3, 2), p[15]);
    EXPECT_EQ(pixel_at(both.picture, 3, 3), p[1]);
    EXPECT_EQ(pixel_at(both.picture, 1, 0), p[0]);
}

TEST(MsxDecode, PaletteBytesAreRedTimes16PlusBlueThenGreen) {
    EXPECT_EQ(palette_entry_colour(0x65, 0x02), (MsxColour{6, 2, 5}));
    EXPECT_EQ(palette_entry_colour(0x77, 0x07), WHITE);
    EXPECT_EQ(palette_entry_colour(0x88, 0xF8), (MsxColour{0, 0, 0}));  // unused bits are ignored, as by the VDP
}

// Field 0 of an 8-pixel, 10-line picture (lines 0, 2, 4, 6, 8), every pixel register 5.
TEST(MsxDecode, EachLinesChangesTakeEffectFromThatLineOn) {
    HandMade made = blank_msx_files(8, 10);
    Palette16 first = distinct_palette();
    set_full_palette(made, 2, first);
    const MsxColour a{1, 2, 3}, b{4, 5, 6}, c{7, 0, 7};
    set_change(made, 4, 0, 5, a);
    set_change(made, 4, 1, 9, c);
    set_change(made, 6, 0, 5, b);
    set_change(made, 6, 1, 9, c);
    set_change(made, 8, 0, 9, c);
    set_change(made, 8, 1, 9, c);
    for (int32_t line : {0, 2, 4, 6, 8}) fill_line_register(made, line, 5);
    // field 1: its own palette, register 5 never changed
    Palette16 other = first;
    other[5] = {2, 2, 2};
    set_full_palette(made, 3, other);
    for (int32_t line : {1, 3, 5, 7, 9}) fill_line_register(made, line, 5);

    const MsxDecoding decoding = decode_msx_files(made.files, made.geometry);
    ASSERT_TRUE(decoding.problems.empty()) << joined(decoding.problems);
    const MsxColour expected[10] = {first[5], other[5], first[5], other[5], a, other[5], b, other[5], b, other[5]};
    for (int32_t line = 0; line < 10; ++line)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(pixel_at(decoding.picture, line, x), expected[line]) << line << "," << x;
    EXPECT_TRUE(decoding.palette_loaded[0]);
    EXPECT_TRUE(decoding.palette_loaded[1]);
}

// The converter pads a line without changes with entries naming a free register,
// with the bytes 77 07; they change no colour on screen until that register is used.
TEST(MsxDecode, FillerEntriesLeaveTheLinesColoursAlone) {
    HandMade made = blank_msx_files(28, 8);
    Palette16 palette = distinct_palette();
    palette[14] = palette[15] = WHITE;
    set_full_palette(made, 2, palette);
    for (int32_t line : {0, 2, 4, 6})
        for (int32_t x = 0; x < 28; ++x) set_pixel_register(made, line, x, static_cast<uint8_t>(x % 14));
    set_change(made, 4, 0, 14, WHITE);
    set_change(made, 4, 1, 14, WHITE);
    set_change(made, 6, 0, 2, {3, 3, 3});  // one real change, then a filler
    set_change(made, 6, 1, 14, WHITE);
    const MsxDecoding decoding = decode_msx_files(made.files, made.geometry);
    ASSERT_TRUE(decoding.problems.empty()) << joined(decoding.problems);
    for (int32_t x = 0; x < 28; ++x) {
        EXPECT_EQ(pixel_at(decoding.picture, 4, x), palette[static_cast<size_t>(x % 14)]) << x;
        EXPECT_EQ(pixel_at(decoding.picture, 6, x), (x % 14 == 2 ? MsxColour{3, 3, 3} : palette[static_cast<size_t>(x % 14)])) << x;
    }
}

// Line 514 of a tall picture loads a whole palette again instead of two changes.
TEST(MsxDecode, TallPicturesReloadTheFullPaletteEvery512Lines) {
    HandMade made = blank_msx_files(2, 1030);
    Palette16 first = distinct_palette();
    Palette16 again = first;
    again[1] = {6, 6, 6};
    again[4] = {1, 1, 1};
    set_full_palette(made, 2, first);
    set_full_palette(made, 514, again);
    for (int32_t line = 4; line < 1030; line += 2)
        if (line != 514 && line != 1026) {
            set_change(made, line, 0, 15, WHITE);
            set_change(made, line, 1, 15, WHITE);
        }
    set_change(made, 516, 0, 4, {2, 0, 2});
    set_full_palette(made, 1026, first);
    for (int32_t line = 0; line < 1030; line += 2) {
        set_pixel_register(made, line, 0, 1);
        set_pixel_register(made, line, 1, 4);
    }
    ASSERT_EQ(record_offset(514), 7u + 32u + 255u * 6u);
    const MsxDecoding decoding = decode_msx_files(made.files, made.geometry);
    ASSERT_TRUE(decoding.problems.empty()) << joined(decoding.problems);
    struct Case {
        int32_t line;
        MsxColour reg1, reg4;
    };
    const Case cases[] = {{512, first[1], first[4]},    {514, again[1], again[4]},   {516, again[1], {2, 0, 2}},
                          {1024, again[1], {2, 0, 2}}, {1026, first[1], first[4]}, {1028, first[1], first[4]}};
    for (const Case& c : cases) {
        EXPECT_EQ(pixel_at(decoding.picture, c.line, 0), c.reg1) << c.line;
        EXPECT_EQ(pixel_at(decoding.picture, c.line, 1), c.reg4) << c.line;
    }
}

TEST(MsxDecode, OneLineFieldsShowThePowerOnPaletteAndUnheldPixelsAreBlack) {
    HandMade made = blank_msx_files(5, 3);  // lines 0 and 1; line 2 and column 4 are in no page
    made.files.page[0][7] = 0x2F;
    made.files.page[1][8] = 0x4E;
    const MsxDecoding decoding = decode_msx_files(made.files, made.geometry);
    ASSERT_TRUE(decoding.problems.empty()) << joined(decoding.problems);
    EXPECT_FALSE(decoding.palette_loaded[0]);
    EXPECT_FALSE(decoding.palette_loaded[1]);
    EXPECT_EQ(pixel_at(decoding.picture, 0, 0), (MsxColour{1, 6, 1}));  // register 2, medium green
    EXPECT_EQ(pixel_at(decoding.picture, 0, 1), WHITE);
    EXPECT_EQ(pixel_at(decoding.picture, 1, 2), (MsxColour{1, 1, 7}));
    EXPECT_EQ(pixel_at(decoding.picture, 1, 3), (MsxColour{5, 5, 5}));
    for (int32_t line = 0; line < 3; ++line) EXPECT_EQ(pixel_at(decoding.picture, line, 4), (MsxColour{})) << line;
    for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(pixel_at(decoding.picture, 2, x), (MsxColour{})) << x;
}

TEST(MsxPictureBmp, BottomRowFirstPaddedAndScaled) {
    MsxPicture picture{3, 2, {{7, 0, 1}, {0, 0, 0}, {1, 2, 3}, {4, 5, 6}, {7, 7, 7}, {0, 3, 0}}, {}};
    const Bytes times32 = msx_picture_bmp(picture, LevelScale::Times32);
    ASSERT_EQ(times32.size(), 54u + 2 * 12u);
    EXPECT_EQ(get_le(times32, 2, 4), times32.size());
    EXPECT_EQ(get_le(times32, 10, 4), 54u);
    EXPECT_EQ(get_le(times32, 18, 4), 3u);
    EXPECT_EQ(get_le(times32, 22, 4), 2u);
    EXPECT_EQ(get_le(times32, 28, 2), 24u);
    EXPECT_EQ(get_le(times32, 34, 4), 24u);
    const Bytes bottom_then_top = {192, 160, 128, 224, 224, 224, 0, 96, 0, 0,   0, 0,
                                   32,  0,   224, 0,   0,   0,   96, 64, 32, 0, 0, 0};
    EXPECT_EQ(Bytes(times32.begin() + 54, times32.end()), bottom_then_top);
    const Bytes full = msx_picture_bmp(picture, LevelScale::Full);
    EXPECT_EQ(Bytes(full.begin() + 54, full.begin() + 63), (Bytes{219, 182, 146, 255, 255, 255, 0, 109, 0}));
    EXPECT_EQ(bmp_geometry(times32)->width, 3);
    EXPECT_EQ(bmp_geometry(times32)->height, 2);
}

TEST(MsxPictureBmp, FullScaleSpreadsLevelsOverTheWholeByte) {
    const uint8_t expected[8] = {0, 36, 73, 109, 146, 182, 219, 255};
    for (uint8_t level = 0; level < 8; ++level) {
        EXPECT_EQ(scaled_level(level, LevelScale::Full), expected[level]);
        EXPECT_EQ(scaled_level(level, LevelScale::Times32), level * 32);
    }
}

TEST(MsxPictureBmp, GeometryComesOnlyFromABmpHeader) {
    EXPECT_FALSE(bmp_geometry(Bytes{'B', 'M', 0, 0}).has_value());
    Bytes not_bmp = make_bmp(4, 6, Bytes(72, 0));
    not_bmp[0] = 'M';
    EXPECT_FALSE(bmp_geometry(not_bmp).has_value());
    const auto g = bmp_geometry(make_bmp_v5(12, 7, Bytes(12 * 7 * 3, 0)));
    ASSERT_TRUE(g.has_value());
    EXPECT_EQ(g->width, 12);
    EXPECT_EQ(g->height, 7);
}

}  // namespace
