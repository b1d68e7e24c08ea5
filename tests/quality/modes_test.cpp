// The converter on every bitmap screen: the independent checker passes on the
// files of every mode and dithering and shows what the preview shows; the
// checker catches each broken rule; SCREEN 8 takes the nearest fixed colour or
// dithers towards the picture; one page reads frame as field; a mode takes
// exactly its own size.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "checker.h"
#include "pictures.h"
#include "quality/quality.h"

namespace {

const Dither DITHERS[] = {Dither::None, Dither::Field, Dither::Frame};

QualityResult convert_in(const ScreenMode& mode, const RgbImage& picture, Dither dither, float strength = -1.0f) {
    QualityOptions options;
    options.dither = dither;
    options.strength = strength;
    options.mode = &mode;
    return convert_quality(picture, options).value();
}

TEST(QualityModes, EveryModeAndDitherObeysTheRulesAndShowsItsPreview) {
    for (const ScreenMode& mode : screen_modes()) {
        const RgbImage photo = generated_picture(PictureKind::Photo, 7, mode.width, mode.height);
        for (Dither dither : DITHERS) {
            SCOPED_TRACE(std::string(mode.name) + " dither " + std::to_string(static_cast<int>(dither)));
            const QualityResult result = convert_in(mode, photo, dither);
            const CheckedPicture checked = check_mode_files(mode, result.files);
            EXPECT_TRUE(checked.faults.empty()) << checked.faults.front();
            EXPECT_TRUE(checked.shown == result.preview);
            EXPECT_TRUE(checked.shown_rgb == result.shown);  // SCREEN 2's colours; empty elsewhere
        }
        SCOPED_TRACE(std::string(mode.name) + " noise, background 2 5 6, refined");
        const RgbImage noise = generated_picture(PictureKind::Noise, 3, mode.width, mode.height);
        QualityOptions options;
        options.mode = &mode;
        options.refine = true;  // the refinement keeps every rule of the mode too
        options.background = mode.registers > 0 ? MsxColour{2, 5, 6} : MsxColour{};
        const QualityResult result = convert_quality(noise, options).value();
        const CheckedPicture checked = check_mode_files(mode, result.files, options.background);
        EXPECT_TRUE(checked.faults.empty()) << checked.faults.front();
        EXPECT_TRUE(checked.shown == result.preview && checked.shown_rgb == result.shown);
    }
}

// --thorough (spread pricing, the reserved registers chosen by trial dithers)
// keeps every rule: SCREEN 5 on one page (the trial), SCREEN 6 (four
// registers, one left: the spread alone) and SCREEN 7 interlaced with the frame
// dither (down error across the fields), at a size it takes.
TEST(QualityModes, ThoroughObeysTheRulesOfThePaletteScreens) {
    const struct {
        int screen;
        bool interlaced;
        int32_t width, height;
        Dither dither;
    } cases[] = {{5, false, 256, 212, Dither::Field}, {6, false, 512, 212, Dither::Field}, {7, true, 160, 120, Dither::Frame}};
    for (const auto& c : cases) {
        const ScreenMode* mode = find_screen_mode(c.screen, c.interlaced);
        ASSERT_NE(mode, nullptr);
        SCOPED_TRACE(mode->name);
        QualityOptions options;
        options.dither = c.dither;
        options.mode = mode;
        options.thorough = true;
        const QualityResult result = convert_quality(generated_picture(PictureKind::Photo, 9, c.width, c.height), options).value();
        const CheckedPicture checked = c.screen == 7 ? check_files(result.files, c.width, c.height)
                                                     : check_mode_files(*mode, result.files);
        EXPECT_TRUE(checked.faults.empty()) << checked.faults.front();
        EXPECT_TRUE(checked.shown == result.preview);
    }
}

// One planted fault each; `applies` says which modes have the part it breaks.
struct Fault {
    const char* what;
    bool (*applies)(const ScreenMode&);
    void (*plant)(const ScreenMode&, MsxFiles&);
};

bool palette_mode(const ScreenMode& mode) { return mode.registers > 0; }
bool basic_palette_mode(const ScreenMode& mode) { return mode.registers > 0 && !(mode.screen == 7 && mode.interlaced); }
bool bitmap_basic_palette_mode(const ScreenMode& mode) { return basic_palette_mode(mode) && !tile_screen(mode); }
bool any_mode(const ScreenMode&) { return true; }

// Entry `k` of page 0's record before line 2 set to register `reg` at colour `levels`.
void set_entry(MsxFiles& files, int k, uint8_t reg, uint8_t red_blue, uint8_t green) {
    const size_t at = 7 + 32 + 3 * static_cast<size_t>(k);
    files.table[0][at] = reg;
    files.table[0][at + 1] = red_blue;
    files.table[0][at + 2] = green;
}

// The register pixel 0 of page 0's line 1 names (SCREEN 10/11: made a palette pixel first).
uint8_t first_pixel_of_line_1(const ScreenMode& mode, MsxFiles& files) {
    if (tile_screen(mode)) {  // tile 0's row 1: its pattern byte's bit 7 and colour byte
        const uint8_t colours = files.page[0][7 + mode.colour_table + 1];
        return (files.page[0][7 + mode.pattern_table + 1] & 0x80) != 0 ? colours >> 4 : colours & 15;
    }
    uint8_t& byte = files.page[0][7 + static_cast<size_t>(line_bytes(mode))];
    if (yae_screen(mode)) byte = static_cast<uint8_t>(byte | 0x18);  // register 1 at least: not the border's
    return static_cast<uint8_t>(byte >> (yae_screen(mode) ? 4 : 8 - mode.bits_per_pixel));
}

// A colour no register holds in the full palette (so that setting it is a change).
std::array<uint8_t, 2> unheld_colour(const MsxFiles& files) {
    for (uint8_t red_blue = 0; red_blue < 0x78; ++red_blue)
        for (uint8_t green = 0; green < 8; ++green) {
            bool held = false;
            for (size_t reg = 0; reg < 16; ++reg)
                held |= files.table[0][7 + 2 * reg] == red_blue && files.table[0][8 + 2 * reg] == green;
            if (!held && (red_blue & 8) == 0) return {red_blue, green};
        }
    return {0x77, 7};
}

const Fault FAULTS[] = {
    {"a change of a register the line before uses", palette_mode,
     [](const ScreenMode& mode, MsxFiles& files) {
         const auto colour = unheld_colour(files);
         set_entry(files, 0, first_pixel_of_line_1(mode, files), colour[0], colour[1]);
     }},
    {"the border's register changes", palette_mode,
     [](const ScreenMode&, MsxFiles& files) {
         const auto colour = unheld_colour(files);
         set_entry(files, 1, 0, colour[0], colour[1]);
     }},
    {"a change of a register no pixel can name", [](const ScreenMode& mode) { return mode.registers == 4; },
     [](const ScreenMode&, MsxFiles& files) {
         const auto colour = unheld_colour(files);
         set_entry(files, 1, 9, colour[0], colour[1]);
     }},
    {"BASIC's palette is not the full palette", basic_palette_mode,
     [](const ScreenMode& mode, MsxFiles& files) { files.page[0][7 + mode.basic_palette + 3] ^= 1; }},
    {"a byte between the lines and BASIC's palette", bitmap_basic_palette_mode,
     [](const ScreenMode& mode, MsxFiles& files) { files.page[0][7 + static_cast<size_t>(page_picture_bytes(mode))] = 1; }},
    {"a page one byte short", any_mode, [](const ScreenMode&, MsxFiles& files) { files.page[0].pop_back(); }},
    {"a page header with another end", any_mode, [](const ScreenMode&, MsxFiles& files) { files.page[0][3] ^= 1; }},
    {"a sprite list that does not end at once", tile_screen,
     [](const ScreenMode& mode, MsxFiles& files) { files.page[0][7 + mode.sprite_table] = 0; }},
    {"a row of SCREEN 2 in transparent colour 0", [](const ScreenMode& mode) { return mode.tms_colours; },
     [](const ScreenMode& mode, MsxFiles& files) { files.page[0][7 + mode.colour_table + 3] = 0; }},
    {"a second page a one-page mode has not", [](const ScreenMode& mode) { return mode.pages == 1; },
     [](const ScreenMode&, MsxFiles& files) { files.page[1] = files.page[0]; }},
};

TEST(QualityModes, TheCheckerCatchesEachBrokenRuleInEveryMode) {
    for (const ScreenMode& mode : screen_modes()) {
        const QualityResult result = convert_in(mode, generated_picture(PictureKind::Photo, 5, mode.width, mode.height), Dither::None);
        ASSERT_TRUE(check_mode_files(mode, result.files).faults.empty()) << mode.name;
        for (const Fault& fault : FAULTS) {
            if (!fault.applies(mode)) continue;
            SCOPED_TRACE(std::string(mode.name) + ": " + fault.what);
            MsxFiles broken = result.files;
            fault.plant(mode, broken);
            EXPECT_FALSE(check_mode_files(mode, broken).faults.empty());
        }
    }
}

// The test's own SCREEN 8 colours: GGGRRRBB, blue 0..3 at levels 0, 2, 4, 7.
double fixed_distance(uint8_t byte, const uint8_t* rgb) {
    constexpr int BLUE[4] = {0, 2, 4, 7};
    const int levels[3] = {byte >> 2 & 7, byte >> 5, BLUE[byte & 3]};
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
        const double d = std::round(levels[c] * 255.0 / 7) - rgb[c];
        sum += d * d;
    }
    return sum;
}

double shown_distance(MsxColour colour, const uint8_t* rgb) {
    const uint8_t levels[3] = {colour.red, colour.green, colour.blue};
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
        const double d = double(shown_level(levels[c])) - rgb[c];
        sum += d * d;
    }
    return sum;
}

TEST(QualityModes, ScreenEightTakesTheNearestFixedColourWithoutDither) {
    const ScreenMode& mode = *find_screen_mode(8, false);
    const RgbImage photo = generated_picture(PictureKind::Photo, 9, mode.width, mode.height);
    const QualityResult result = convert_in(mode, photo, Dither::None);
    int wrong = 0;
    for (size_t p = 0; p < result.preview.size(); ++p) {
        const uint8_t* rgb = &photo.pixels[3 * p];
        double nearest = fixed_distance(0, rgb);
        for (int byte = 1; byte < 256; ++byte) nearest = std::min(nearest, fixed_distance(static_cast<uint8_t>(byte), rgb));
        wrong += shown_distance(result.preview[p], rgb) > nearest + 1e-9 ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0);
}

// A flat grey between SCREEN 8's levels: without dither one colour everywhere,
// with it the picture's mean comes near the grey in every channel, one page or two.
TEST(QualityModes, ScreenEightDithersTowardsTheColoursBetweenItsLevels) {
    for (bool interlaced : {false, true}) {
        const ScreenMode& mode = *find_screen_mode(8, interlaced);
        RgbImage grey{mode.width, mode.height, std::vector<uint8_t>(3 * static_cast<size_t>(mode.width * mode.height), 0)};
        for (size_t p = 0; p < grey.pixels.size(); p += 3) {
            grey.pixels[p] = 128;
            grey.pixels[p + 1] = 90;
            grey.pixels[p + 2] = 110;
        }
        for (Dither dither : DITHERS) {
            SCOPED_TRACE(std::string(mode.name) + " dither " + std::to_string(static_cast<int>(dither)));
            const QualityResult result = convert_in(mode, grey, dither);
            double mean[3] = {0, 0, 0};
            bool one_colour = true;
            for (const MsxColour& colour : result.preview) {
                mean[0] += shown_level(colour.red);
                mean[1] += shown_level(colour.green);
                mean[2] += shown_level(colour.blue);
                one_colour = one_colour && colour == result.preview.front();
            }
            for (double& m : mean) m /= static_cast<double>(result.preview.size());
            if (dither == Dither::None) {
                EXPECT_TRUE(one_colour);
                continue;
            }
            EXPECT_NEAR(mean[0], 128, 2);
            EXPECT_NEAR(mean[1], 90, 2);
            EXPECT_NEAR(mean[2], 110, 2);
        }
    }
}

// With one page the next line of the picture is the next line of the page.
TEST(QualityModes, OnePageTakesFrameAsFieldAndTwoPagesTellThemApart) {
    for (const ScreenMode& mode : screen_modes()) {
        if (mode.pages == 2 && mode.width == 512) continue;  // the 256-wide ones stand for two pages
        const RgbImage photo = generated_picture(PictureKind::Photo, 4, mode.width, mode.height);
        for (float strength : {-1.0f, 1.0f}) {
            SCOPED_TRACE(std::string(mode.name) + " strength " + std::to_string(strength));
            const QualityResult frame = convert_in(mode, photo, Dither::Frame, strength);
            const QualityResult field = convert_in(mode, photo, Dither::Field, strength);
            EXPECT_EQ(frame.files.page[0] == field.files.page[0], mode.pages == 1);
        }
    }
}

// SCREEN 6's four registers dither at 0.4 unless told; the others as before.
TEST(QualityModes, FourRegistersHaveTheirOwnDefaultStrength) {
    for (const auto& [screen, strength] : {std::pair{6, 0.4f}, {5, 0.7f}}) {
        const ScreenMode& mode = *find_screen_mode(screen, false);
        SCOPED_TRACE(mode.name);
        EXPECT_EQ(mode_default_strength(mode, Dither::Field), strength);
        const RgbImage photo = generated_picture(PictureKind::Photo, 6, mode.width, mode.height);
        const auto own = convert_in(mode, photo, Dither::Field).preview;
        EXPECT_TRUE(own == convert_in(mode, photo, Dither::Field, strength).preview);
        EXPECT_FALSE(own == convert_in(mode, photo, Dither::Field, 1.1f - strength).preview);
    }
    EXPECT_EQ(mode_default_strength(*find_screen_mode(6, true), Dither::None), 0.0f);
}

TEST(QualityModes, EachModeTakesItsOwnSizeOnly) {
    for (const ScreenMode& mode : screen_modes()) {
        if (mode.screen == 7 && mode.interlaced) continue;  // also smaller sizes, as QualityRules shows
        SCOPED_TRACE(mode.name);
        EXPECT_TRUE(mode_size_refusal(mode, mode.width, mode.height).ok());
        for (auto [width, height] : {std::pair{mode.width - 2, mode.height}, {mode.width, mode.height / 2},
                                     {mode.width * 2, mode.height}, {512, 424}, {mode.width, mode.height + 2}}) {
            if (width == mode.width && height == mode.height) continue;
            const Status refusal = mode_size_refusal(mode, width, height);
            EXPECT_FALSE(refusal.ok()) << width << " x " << height;
            const RgbImage picture{width, height, std::vector<uint8_t>(3 * static_cast<size_t>(width * height))};
            QualityOptions options;
            options.mode = &mode;
            EXPECT_EQ(convert_quality(picture, options).text(), refusal.text());
        }
    }
}

// The bytes of a page: pixels from the high bits, and BASIC's palette at its
// address (file offset 7 + address) for the modes that keep one in the page.
TEST(QualityModes, APageFileLaysOutItsPixelsAndBasicsPalette) {
    MsxPalette palette{};
    palette[1] = {7, 3, 5};
    struct Case {
        int screen;
        std::vector<uint8_t> first_byte_values;  // the first byte's pixels
        uint8_t byte;
        size_t length;
        size_t palette_at;  // 0: none
    };
    const Case cases[] = {
        {5, {3, 12}, 0x3C, 7 + 0x76A0, 7 + 0x7680},
        {6, {1, 2, 3, 0}, 0x6C, 7 + 0x76A0, 7 + 0x7680},
        {7, {9, 1}, 0x91, 7 + 0xFAA0, 7 + 0xFA80},
        {8, {0xA7}, 0xA7, 7 + 0xD400, 0},
        {10, {0x5B}, 0x5B, 7 + 0xFAA0, 7 + 0xFA80},
        {11, {0x5B}, 0x5B, 7 + 0xFAA0, 7 + 0xFA80},
    };
    for (const Case& c : cases) {
        const ScreenMode& mode = *find_screen_mode(c.screen, false);
        SCOPED_TRACE(mode.name);
        std::vector<uint8_t> values(static_cast<size_t>(mode.width * 212), 0);
        std::copy(c.first_byte_values.begin(), c.first_byte_values.end(), values.begin());
        const MsxBytes page = encode_mode_page(mode, values, palette);
        ASSERT_EQ(page.size(), c.length);
        EXPECT_EQ(page[3] | page[4] << 8, mode.page_file_end);
        EXPECT_EQ(page[7], c.byte);
        if (c.palette_at == 0) continue;
        EXPECT_EQ(page[c.palette_at + 2], 0x75);  // register 1: red x 16 + blue, then green
        EXPECT_EQ(page[c.palette_at + 3], 3);
    }
    const ScreenMode& today = default_screen_mode();
    std::vector<uint8_t> values(512 * 212, 6);
    EXPECT_TRUE(encode_mode_page(today, values, palette) == encode_page(values, 512, 212));
}

}  // namespace
