// The converter on the tile screens: every 8-pixel row of SCREEN 2 takes the
// best of all pairs of fixed colours, the dither reaches colours between them
// across rows and tiles, and SCREEN 4's per-line palette changes pay.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "checker.h"
#include "pictures.h"
#include "quality/quality.h"

namespace {

double squared(const uint8_t* a, const uint8_t* b) {
    double sum = 0;
    for (int c = 0; c < 3; ++c) sum += (double(a[c]) - b[c]) * (double(a[c]) - b[c]);
    return sum;
}

QualityResult convert_tiles(int screen, const RgbImage& picture, Dither dither, int changes = 2, float strength = -1) {
    QualityOptions options;
    options.strength = strength;
    options.mode = find_screen_mode(screen, false);
    options.dither = dither;
    options.changes_per_line = changes;
    return convert_quality(picture, options).value();
}

// Without dither a row's error is the least over every pair of the 15 colours
// (one colour twice included), found here by trying them all.
TEST(TileScreens, EachRowOfScreenTwoTakesTheBestPairOfColours) {
    const ScreenMode& mode = *find_screen_mode(2, false);
    for (PictureKind kind : {PictureKind::Photo, PictureKind::Noise}) {
        const RgbImage picture = generated_picture(kind, 11, mode.width, mode.height);
        const QualityResult result = convert_tiles(2, picture, Dither::None);
        const CheckedPicture checked = check_mode_files(mode, result.files);
        ASSERT_TRUE(checked.faults.empty()) << checked.faults.front();
        int worse = 0;
        for (size_t row = 0; row < static_cast<size_t>(mode.width * mode.height); row += 8) {
            double best = std::numeric_limits<double>::max();
            for (int a = 1; a < 16; ++a)
                for (int b = a; b < 16; ++b) {
                    double error = 0;
                    for (size_t k = 0; k < 8; ++k) {
                        const uint8_t* source = &picture.pixels[3 * (row + k)];
                        error += std::min(squared(checker_tms_colour(a), source), squared(checker_tms_colour(b), source));
                    }
                    best = std::min(best, error);
                }
            double error = 0;
            for (size_t k = 0; k < 8; ++k) error += squared(&checked.shown_rgb[3 * (row + k)], &picture.pixels[3 * (row + k)]);
            worse += error > best + 1e-6 ? 1 : 0;
        }
        EXPECT_EQ(worse, 0) << "rows of " << mode.width * mode.height / 8;
    }
}

// A flat colour no fixed colour is: without dither one colour everywhere, with
// all of the error diffused the mean comes near the colour in every channel.
TEST(TileScreens, TheDitherReachesColoursBetweenTheFixedOnes) {
    const ScreenMode& mode = *find_screen_mode(2, false);
    RgbImage flat{mode.width, mode.height, std::vector<uint8_t>(3 * static_cast<size_t>(mode.width * mode.height))};
    const uint8_t colour[3] = {150, 120, 100};
    for (size_t p = 0; p < flat.pixels.size(); ++p) flat.pixels[p] = colour[p % 3];
    for (Dither dither : {Dither::None, Dither::Field}) {
        SCOPED_TRACE(dither == Dither::None ? "no dither" : "field dither");
        const CheckedPicture checked = check_mode_files(mode, convert_tiles(2, flat, dither, 2, 1.0f).files);
        ASSERT_TRUE(checked.faults.empty()) << checked.faults.front();
        double mean[3] = {0, 0, 0};
        bool one_colour = true;
        for (size_t p = 0; p < checked.shown_rgb.size(); ++p) {
            mean[p % 3] += checked.shown_rgb[p];
            one_colour = one_colour && checked.shown_rgb[p] == checked.shown_rgb[p % 3];
        }
        for (double& m : mean) m /= static_cast<double>(checked.shown_rgb.size() / 3);
        if (dither == Dither::None) {
            EXPECT_TRUE(one_colour);
            continue;
        }
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(mean[c], colour[c], 4) << "channel " << c;
    }
}

// SCREEN 4's changes before the lines: a photo makes them on most lines, keeps
// every rule (the checker) and shows it nearer than one palette for all lines.
TEST(TileScreens, ScreenFourChangesItsPaletteFromLineToLine) {
    const ScreenMode& mode = *find_screen_mode(4, false);
    const RgbImage photo = generated_picture(PictureKind::Photo, 3, mode.width, mode.height);
    const QualityResult changing = convert_tiles(4, photo, Dither::Field);
    const QualityResult fixed = convert_tiles(4, photo, Dither::Field, 0);
    for (const QualityResult* result : {&changing, &fixed}) {
        const CheckedPicture checked = check_mode_files(mode, result->files);
        ASSERT_TRUE(checked.faults.empty()) << checked.faults.front();
        EXPECT_TRUE(checked.shown == result->preview);
    }
    const MsxBytes& table = changing.files.table[0];
    MsxPalette registers;
    for (size_t r = 0; r < 16; ++r) registers[r] = palette_entry_colour(table[7 + 2 * r], table[8 + 2 * r]);
    int changes = 0;
    for (size_t at = 7 + 32; at + 2 < table.size(); at += 3) {
        const MsxColour colour = palette_entry_colour(table[at + 1], table[at + 2]);
        changes += !(colour == registers[table[at] & 15]);
        registers[table[at] & 15] = colour;
    }
    EXPECT_GT(changes, 190) << "real changes of " << 2 * 190 << " entries";
    EXPECT_LT(shown_error(photo, changing.preview), 0.95 * shown_error(photo, fixed.preview));
}

}  // namespace
