// The decoder in every screen mode, on files made through the record's packing and
// the table encoder: which page and byte each pixel comes from, when a change
// takes effect, SCREEN 8's fixed colours, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/tile_screen.h"
#include "common/bmp.h"
#include "common/yae_line.h"
#include "msx_handmade.h"
#include "tools/msxdecode.h"

namespace {

constexpr MsxColour WHITE{7, 7, 7};

std::string joined(const std::vector<std::string>& problems) {
    std::string text;
    for (const auto& p : problems) text += p + "\n";
    return text;
}

// SCREEN 10/11 bytes here are palette pixels (bit 3 set, the register above it).
MsxColour shown(const ModeFiles& made, uint8_t value) {
    if (yae_screen(*made.mode)) return made.palette[value >> 4];
    return made.mode->registers > 0 ? made.palette[value & 15] : fixed_colour(value);
}

// Whether the decoded picture shows `levels` at (x, y): SCREEN 10/11's palette
// pixels as the V9958 shows them, in 8 bits, the others as levels.
bool shows(const MsxPicture& picture, const ScreenMode& mode, int32_t y, int32_t x, MsxColour levels) {
    if (!yae_screen(mode)) return pixel_at(picture, y, x) == levels;
    const uint8_t* got = &picture.shown.at(3 * (static_cast<size_t>(y) * static_cast<size_t>(picture.width) + static_cast<size_t>(x)));
    return got[0] == yae_palette_shown(levels.red) && got[1] == yae_palette_shown(levels.green) &&
           got[2] == yae_palette_shown(levels.blue);
}

uint8_t register_value(const ScreenMode& mode, uint8_t reg) {
    return yae_screen(mode) ? static_cast<uint8_t>(reg << 4 | 8) : reg;
}

// A value of its own for every pixel: a page, line or packing mixed up shows.
uint8_t pattern_value(const ScreenMode& mode, int32_t x, int32_t y) {
    const int values = mode.registers > 0 ? mode.registers : 256;
    const auto value = static_cast<uint8_t>((x * 7 + y * 3 + x / 5) % values);
    return yae_screen(mode) ? static_cast<uint8_t>(register_value(mode, value) | ((x + y) & 7)) : value;
}

TEST(ModeDecode, EveryPixelComesFromItsPageLineAndBits) {
    for (const ScreenMode& mode : screen_modes()) {
        if (yjk_screen(mode) && !yae_screen(mode)) continue;  // runs of four, not a colour a pixel: ModeDecode.YjkRunsShowAsTheV9958SumsThem
        if (tile_screen(mode)) continue;  // their own test below
        ModeFiles made = blank_mode_files(mode, distinct_palette());
        for (int32_t y = 0; y < mode.height; ++y)
            for (int32_t x = 0; x < mode.width; ++x) put_pixel_value(mode, mode_page_line(made, y), x, pattern_value(mode, x, y));
        const MsxDecoding decoding = decode_msx_files(mode, made.files);
        ASSERT_TRUE(decoding.problems.empty()) << mode.name << "\n" << joined(decoding.problems);
        ASSERT_EQ(decoding.picture.width, mode.width) << mode.name;
        ASSERT_EQ(decoding.picture.height, mode.height) << mode.name;
        int32_t wrong = 0;
        for (int32_t y = 0; y < mode.height; ++y)
            for (int32_t x = 0; x < mode.width; ++x)
                wrong += !shows(decoding.picture, mode, y, x, shown(made, pattern_value(mode, x, y)));
        EXPECT_EQ(wrong, 0) << mode.name;
    }
}

// The first byte of each picture line's page line written by hand: E4h.
TEST(ModeDecode, AByteUnpacksAsTheVdpReadsIt) {
    struct Case {
        int screen;
        std::vector<uint8_t> values;  // the byte's pixels, leftmost first
    };
    const Case cases[] = {{5, {14, 4}}, {6, {3, 2, 1, 0}}, {7, {14, 4}}, {8, {0xE4}}};
    for (const Case& c : cases)
        for (const bool interlaced : {false, true}) {
            const ScreenMode& mode = *find_screen_mode(c.screen, interlaced);
            ModeFiles made = blank_mode_files(mode, distinct_palette());
            const int32_t y = mode.height - 1;  // the last line: page 1's in an interlaced mode
            mode_page_line(made, y)[0] = 0xE4;
            const MsxDecoding decoding = decode_msx_files(mode, made.files);
            ASSERT_TRUE(decoding.problems.empty()) << mode.name << "\n" << joined(decoding.problems);
            for (size_t x = 0; x < c.values.size(); ++x)
                EXPECT_EQ(pixel_at(decoding.picture, y, static_cast<int32_t>(x)), shown(made, c.values[x])) << mode.name << " x " << x;
            EXPECT_EQ(pixel_at(decoding.picture, y, static_cast<int32_t>(c.values.size())), shown(made, 0)) << mode.name;
            EXPECT_EQ(pixel_at(decoding.picture, y - 1, 0), shown(made, 0)) << mode.name;
        }
}

TEST(ModeDecode, ScreenEightShowsItsFixedColours) {
    const std::pair<uint8_t, MsxColour> cases[] = {
        {0x00, {0, 0, 0}}, {0xFF, {7, 7, 7}}, {0x01, {0, 0, 2}}, {0x02, {0, 0, 4}},
        {0x03, {0, 0, 7}}, {0x1C, {7, 0, 0}}, {0xE0, {0, 7, 0}}, {0x4A, {2, 2, 4}},
    };
    const ScreenMode& mode = *find_screen_mode(8, false);
    ModeFiles made = blank_mode_files(mode, distinct_palette());
    for (size_t i = 0; i < std::size(cases); ++i) mode_page_line(made, 100)[i] = cases[i].first;
    const MsxDecoding decoding = decode_msx_files(mode, made.files);
    ASSERT_TRUE(decoding.problems.empty()) << joined(decoding.problems);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(pixel_at(decoding.picture, 100, static_cast<int32_t>(i)), cases[i].second) << int{cases[i].first};
}

// A SCREEN 10/11 run: K = 5 in bytes 0 and 1, J = -3 in bytes 2 and 3; pixel 1
// a palette pixel of register 3 (levels 1, 3, 6 widened to 4, 13, 27), the others
// YJK of Y 18, 0 and 30. Shown (R = Y + J, G = Y + K, B = (5Y - 2J - K + 2) / 4,
// clamped, x 255 / 31) as worked by hand.
TEST(ModeDecode, ScreensTenAndElevenShowYjkRunsAndPalettePixels) {
    const uint8_t run[4] = {0x95, 0x38, 0x05, 0xF7};
    const uint8_t want[4][3] = {{123, 189, 189}, {32, 106, 222}, {0, 41, 0}, {222, 255, 255}};
    for (const ScreenMode& mode : screen_modes()) {
        if (!yae_screen(mode)) continue;
        ModeFiles made = blank_mode_files(mode, distinct_palette());
        const int32_t y = mode.height - 1;
        std::copy(run, run + 4, mode_page_line(made, y).begin() + 8);
        const MsxDecoding decoding = decode_msx_files(mode, made.files);
        ASSERT_TRUE(decoding.problems.empty()) << mode.name << "\n" << joined(decoding.problems);
        ASSERT_EQ(decoding.picture.shown.size(), 3 * static_cast<size_t>(mode.width * mode.height)) << mode.name;
        for (int32_t n = 0; n < 4; ++n) {
            const uint8_t* got = &decoding.picture.shown[3 * (static_cast<size_t>(y) * static_cast<size_t>(mode.width) + 8 + static_cast<size_t>(n))];
            EXPECT_TRUE(std::equal(got, got + 3, want[n])) << mode.name << " pixel " << n << ": " << int{got[0]} << " " << int{got[1]} << " " << int{got[2]};
        }
        // The BMP holds the shown colours, blue first, the bottom line first.
        const MsxBytes bmp = msx_picture_bmp(decoding.picture, LevelScale::Times32);
        const uint8_t* first = &bmp[BMP_HEADER_SIZE + 3 * 8];
        EXPECT_EQ(first[0], 189);
        EXPECT_EQ(first[2], 123);
    }
}

// A change before page line 5 of the last page turns register 2 white from the line it is made for on.
TEST(ModeDecode, AChangeShowsFromItsLineOn) {
    for (const ScreenMode& mode : screen_modes()) {
        if (mode.registers == 0 || tile_screen(mode)) continue;
        ModeFiles made = blank_mode_files(mode, distinct_palette());
        const int page = mode.pages - 1;
        for (int32_t i = 0; i < lines_in_page(mode); ++i) {
            const int32_t y = mode.pages == 2 ? 2 * i + page : i;
            for (int32_t x = 0; x < mode.width; ++x) put_pixel_value(mode, mode_page_line(made, y), x, register_value(mode, 2));
        }
        const ChangeRecord change = change_record({{{2, WHITE}, {1, made.palette[1]}}});
        std::copy(change.begin(), change.end(), mode_change_record(made, page, 5).begin());
        const MsxDecoding decoding = decode_msx_files(mode, made.files);
        ASSERT_TRUE(decoding.problems.empty()) << mode.name << "\n" << joined(decoding.problems);
        for (int32_t i = 0; i < 8; ++i) {
            const int32_t y = mode.pages == 2 ? 2 * i + page : i;
            EXPECT_TRUE(shows(decoding.picture, mode, y, mode.width - 1, i < 5 ? made.palette[2] : WHITE)) << mode.name << " line " << i;
        }
    }
}

// A tile screen through its tables: every pixel its row's colour, SCREEN 4's
// through the line's palette (a change before line 5 turns register 2 white from
// there on), SCREEN 2's as the TMS9918's colours with transparent 0 as black.
TEST(ModeDecode, ATileScreenShowsEachRowsColours) {
    std::vector<uint8_t> values(256 * 192);
    uint32_t seed = 5;
    for (size_t row = 0; row < values.size(); row += 8) {
        seed = seed * 1103515245u + 12345u;
        for (size_t k = 0; k < 8; ++k) values[row + k] = static_cast<uint8_t>((seed >> (20 + k) & 1) ? seed >> 8 & 15 : seed >> 12 & 15);
    }
    for (int screen : {2, 4}) {
        const ScreenMode& mode = *find_screen_mode(screen, false);
        ModeFiles made = blank_mode_files(mode, distinct_palette());
        made.files.page[0] = encode_tile_page(mode, values, made.palette);
        ASSERT_EQ(made.files.page[0].size(), static_cast<size_t>(page_file_size(mode))) << mode.name;
        if (screen == 4) {
            const ChangeRecord change = change_record({{{2, WHITE}, {1, made.palette[1]}}});
            std::copy(change.begin(), change.end(), mode_change_record(made, 0, 5).begin());
        }
        const MsxDecoding decoding = decode_msx_files(mode, made.files);
        ASSERT_TRUE(decoding.problems.empty()) << mode.name << "\n" << joined(decoding.problems);
        ASSERT_EQ(decoding.picture.shown.size(), screen == 2 ? 3u * values.size() : 0u) << mode.name;
        int wrong = 0;
        for (size_t p = 0; p < values.size(); ++p) {
            const uint8_t v = values[p];
            if (screen == 4) {
                wrong += decoding.picture.pixels[p] != (p >= 5 * 256 && v == 2 ? WHITE : made.palette[v]);
                continue;
            }
            const ShownColour rgb = tms_colour(v == 0 ? 1 : v);
            wrong += !std::equal(rgb.begin(), rgb.end(), decoding.picture.shown.begin() + static_cast<std::ptrdiff_t>(3 * p));
        }
        EXPECT_EQ(wrong, 0) << mode.name;
    }
}

// Faults planted in a mode's files, each refused with the file it is in named.
TEST(ModeDecode, FilesThatDoNotFitTheModeAreRefused) {
    struct Case {
        int screen;
        bool interlaced;
        const char* fault;
        const char* message;
    };
    const Case cases[] = {
        {5, false, "page end", "PICTURE.SC5: BLOAD header FE 00 00 9F 76 00 01, expected FE 00 00 9F 76 00 00"},
        {5, true, "short page 1", "PICTURE.S15: 30374 bytes, 1 too few; expected 30375"},
        {7, false, "long page", "PICTURE.SC7: 64168 bytes, 1 too many; expected 64167"},
        {8, false, "short page", "PICTURE.SC8: 54278 bytes, 1 too few; expected 54279"},
        {8, true, "page end", "PICTURE.SC8: BLOAD header FE 00 00 9F 76 00 01, expected FE 00 00 FF D3 00 00"},
        {6, true, "table header", "PICTURE.P16: BLOAD header FE 00 A0 00 A8 00 00, expected FE 00 A8 00 B0 00 00"},
        {5, false, "short table", "PICTURE.PL5: 1298 bytes, 1 too few; expected 1299"},
        {5, true, "basic palette", "PICTURE.S15: the palette at 7680h differs from the table's first (register 3)"},
        {7, false, "basic palette", "PICTURE.SC7: the palette at FA80h differs from the table's first (register 3)"},
        {6, false, "register 4", "PICTURE.PL6: 1 change entries name a register above 3, the first register 4 at byte"},
        {5, false, "register 16", "PICTURE.PL5: 1 change entries name a register above 15, the first register 16 at byte"},
        {12, false, "short page", "PICTURE.SCC: 54278 bytes, 1 too few; expected 54279"},
        {12, true, "short page 1", "PICTURE.S1C: 54278 bytes, 1 too few; expected 54279"},
    };
    for (const Case& c : cases) {
        const ScreenMode& mode = *find_screen_mode(c.screen, c.interlaced);
        ModeFiles made = blank_mode_files(mode, distinct_palette());
        MsxBytes& last_page = made.files.page[mode.pages - 1];
        const std::string fault = c.fault;
        if (fault == "page end") made.files.page[0][6] = 1;
        if (fault == "page end" && c.screen == 8) made.files.page[0][3] = 0x9F, made.files.page[0][4] = 0x76;
        if (fault == "short page 1" || fault == "short page") last_page.pop_back();
        if (fault == "long page") last_page.push_back(0);
        if (fault == "table header") made.files.table[1] = encode_table(0, {}, {}), made.files.table[1].resize(1299);
        if (fault == "short table") made.files.table[0].pop_back();
        if (fault == "basic palette") last_page[BLOAD_HEADER_SIZE + mode.basic_palette + 7] ^= 1;
        if (fault == "register 4") mode_change_record(made, 0, 9)[3] = 4;
        if (fault == "register 16") mode_change_record(made, 0, 9)[0] = 16;
        const MsxDecoding decoding = decode_msx_files(mode, made.files);
        ASSERT_EQ(decoding.problems.size(), 1u) << mode.name << " " << c.fault << "\n" << joined(decoding.problems);
        EXPECT_EQ(decoding.problems[0].rfind(c.message, 0), 0u) << decoding.problems[0];
        EXPECT_TRUE(decoding.picture.pixels.empty() && decoding.picture.shown.empty());
    }
}

// Y 10, 20, 31, 0 with J 3 and K -2 (K 111 110, J 000 011), worked by hand:
// R = Y + J, G = Y + K, B = (5Y - 2J - K + 2) / 4, clamped to 0..31, x 255 / 31.
TEST(ModeDecode, YjkRunsShowAsTheV9958SumsThem) {
    const uint8_t run[4] = {10 << 3 | 6, 20 << 3 | 7, 31 << 3 | 3, 0 << 3 | 0};
    const uint8_t expected[4][3] = {
        {106, 65, 98},    // 13, 8, 48 / 4 = 12
        {189, 148, 197},  // 23, 18, 98 / 4 = 24
        {255, 238, 255},  // 34 and 38 clamped to 31, 29
        {24, 0, 0},       // 3, -2 clamped, -2 / 4 = 0
    };
    for (const bool interlaced : {false, true}) {
        const ScreenMode& mode = *find_screen_mode(12, interlaced);
        ModeFiles made = blank_mode_files(mode, distinct_palette());
        const int32_t y = mode.height - 1;  // the last line: page 1's in an interlaced mode
        std::copy(run, run + 4, mode_page_line(made, y).begin() + 8);  // the third run
        const MsxDecoding decoding = decode_msx_files(mode, made.files);
        ASSERT_TRUE(decoding.problems.empty()) << mode.name << "\n" << joined(decoding.problems);
        ASSERT_EQ(decoding.picture.shown.size(), 3 * static_cast<size_t>(mode.width * mode.height)) << mode.name;
        EXPECT_TRUE(decoding.picture.pixels.empty());
        const auto at = [&](int32_t line, int32_t x, int c) {
            return decoding.picture.shown[3 * (static_cast<size_t>(line) * static_cast<size_t>(mode.width) + static_cast<size_t>(x)) +
                                          static_cast<size_t>(c)];
        };
        for (int n = 0; n < 4; ++n)
            for (int c = 0; c < 3; ++c) EXPECT_EQ(at(y, 8 + n, c), expected[n][c]) << mode.name << " pixel " << n << " channel " << c;
        for (int c = 0; c < 3; ++c) {  // zero bytes are black, and nothing leaks to the runs or line beside
            EXPECT_EQ(at(y, 7, c), 0) << mode.name;
            EXPECT_EQ(at(y, 12, c), 0) << mode.name;
            EXPECT_EQ(at(y - 1, 8, c), 0) << mode.name;
        }
    }
}

TEST(ModeDecode, ScreenSevenInterlacedIsTodaysDecoder) {
    HandMade made = blank_msx_files(512, 424);
    set_full_palette(made, 2, distinct_palette());
    set_full_palette(made, 3, distinct_palette());
    for (int32_t line = 0; line < 424; ++line) set_pixel_register(made, line, line % 512, static_cast<uint8_t>(line % 16));
    const MsxDecoding today = decode_msx_files(made.files, made.geometry);
    const MsxDecoding by_mode = decode_msx_files(default_screen_mode(), made.files);
    ASSERT_TRUE(by_mode.problems.empty()) << joined(by_mode.problems);
    EXPECT_EQ(by_mode.picture.pixels, today.picture.pixels);
    made.files.page[1].pop_back();
    const auto problems = check_msx_files(default_screen_mode(), made.files);
    ASSERT_EQ(problems.size(), 1u) << joined(problems);
    EXPECT_EQ(problems[0].rfind("PICTURE.S17: 54278 bytes", 0), 0u) << problems[0];
}

}  // namespace
