// The tile rows chosen again after the dither: what the refinement claims to
// lower is the blurred plus weighted plain error as a plain blur of the whole
// picture counts it (edges repeated), every row keeps two allowed colours, and
// SCREEN 2's default trades a little plain error for a lot of blurred error.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "checker.h"
#include "common/tile_screen.h"
#include "pictures.h"
#include "quality/quality.h"
#include "quality/tiles.h"
#include "support/results.h"

namespace {

constexpr uint16_t TMS_ALLOWED = 0xFFFE;  // every fixed colour but the transparent one

// Blurred (sigma 1 to two sigma, the picture's edge pixels repeated beyond it)
// and plain squared sums of the error of `values` shown in `colours`.
struct Sums {
    double blurred = 0, plain = 0;
};

Sums error_sums(const RgbImage& picture, const std::vector<uint8_t>& values, const TileColours& colours) {
    const int32_t w = picture.width, h = picture.height;
    std::vector<double> error(3 * static_cast<size_t>(w * h));
    Sums sums;
    for (size_t p = 0; p < values.size(); ++p)
        for (size_t c = 0; c < 3; ++c) {
            error[3 * p + c] = colours.shown[values[p]][c] - picture.pixels[3 * p + c];
            sums.plain += error[3 * p + c] * error[3 * p + c];
        }
    double weight[5], total = 0;
    for (int k = 0; k < 5; ++k) total += weight[k] = std::exp(-(k - 2) * (k - 2) / 2.0);
    for (double& v : weight) v /= total;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (size_t c = 0; c < 3; ++c) {
                double blurred = 0;
                for (int j = 0; j < 5; ++j)
                    for (int i = 0; i < 5; ++i) {
                        const int32_t sx = std::clamp(x + i - 2, 0, w - 1), sy = std::clamp(y + j - 2, 0, h - 1);
                        blurred += weight[i] * weight[j] * error[3 * (static_cast<size_t>(sy * w + sx)) + c];
                    }
                sums.blurred += blurred * blurred;
            }
    return sums;
}

// A start far from good: every row one fixed colour, by its place.
std::vector<uint8_t> striped_start(int32_t width, int32_t height) {
    std::vector<uint8_t> values(static_cast<size_t>(width * height));
    for (size_t p = 0; p < values.size(); ++p) values[p] = static_cast<uint8_t>(1 + (p / 8 + p / static_cast<size_t>(width)) % 15);
    return values;
}

bool two_allowed_a_row(const std::vector<uint8_t>& values, int32_t width, int32_t height, uint16_t allowed) {
    for (uint8_t v : values)
        if (v > 15 || !(allowed >> v & 1)) return false;
    return rows_of_two(values, width, height);
}

// The sums the refinement reports are the ones a whole blur of its picture
// gives, before and after: a kept image or a move's patch that went wrong
// would show here. Small pictures, where most rows are near an edge, and a
// photo's size; with and without the balance of the two errors.
TEST(TileRefinement, LowersTheSumAWholeBlurGives) {
    const struct {
        PictureKind kind;
        int32_t width, height;
        bool balance;
        float plain;
    } cases[] = {{PictureKind::Photo, 24, 6, false, 0.5f}, {PictureKind::Noise, 16, 9, true, 2.0f},
                 {PictureKind::Photo, 256, 192, true, 6.0f}, {PictureKind::Photo, 64, 40, false, 0.0f}};
    const TileColours colours = tms_tile_colours();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + " plain " + std::to_string(c.plain));
        const RgbImage picture = generated_picture(c.kind, 5, c.width, c.height);
        std::vector<uint8_t> values = striped_start(c.width, c.height);
        const Sums before = error_sums(picture, values, colours);
        const std::vector<TileColours> line_colours(static_cast<size_t>(c.height), colours);
        const std::vector<uint16_t> allowed(static_cast<size_t>(c.height), TMS_ALLOWED);
        const TileFrame frame{c.width, c.height, picture.pixels, line_colours, allowed};
        const TileWeights weights{c.plain, c.balance, 20, 0.0};
        TileRefinement done;
        ASSERT_TRUE(took(refine_tile_rows(frame, weights, values), done));
        const Sums after = error_sums(picture, values, colours);
        // With the balance the weight follows the errors: at the start as the
        // start has them, at the end as the end has them.
        const double first = c.balance ? c.plain * before.blurred / before.plain : c.plain;
        const double plain = c.balance ? c.plain * after.blurred / after.plain : c.plain;
        EXPECT_NEAR(done.first_plain, first, 1e-4 * first);
        EXPECT_NEAR(done.plain, plain, 1e-4 * plain);
        const double start = before.blurred + first * before.plain, end = after.blurred + plain * after.plain;
        EXPECT_NEAR(done.start, start, 1e-4 * start);
        EXPECT_NEAR(done.end, end, 1e-4 * start);
        EXPECT_LT(end, 0.5 * start);
        EXPECT_GT(done.passes, 1);
        EXPECT_TRUE(two_allowed_a_row(values, c.width, c.height, TMS_ALLOWED));
    }
}

// The last pass gives each row that moved in the pass before it the best of
// all 256 patterns of its pair: a lone row moved from a poor start (one pass,
// then the last) ends with no pattern of its pair that lowers the sum as a
// whole blur counts it. Choosing pixel by pixel leaves such rows on some of
// these (the blur couples a row's pixels, most where the plain error has no weight).
TEST(TileRefinement, LeavesALoneRowNoBetterPatternOfItsPair) {
    const TileColours colours = tms_tile_colours();
    const std::vector<TileColours> line_colours(1, colours);
    const std::vector<uint16_t> allowed(1, TMS_ALLOWED);
    for (const float plain : {0.0f, 0.2f})
        for (uint32_t seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed) + " plain " + std::to_string(plain));
            const RgbImage picture = generated_picture(seed % 2 ? PictureKind::Noise : PictureKind::Photo, seed, 8, 1);
            std::vector<uint8_t> values = striped_start(8, 1);
            const TileFrame frame{8, 1, picture.pixels, line_colours, allowed};
            ASSERT_TRUE(refine_tile_rows(frame, TileWeights{plain, false, 1, 0.0}, values).ok());
            const auto sum = [&](const std::vector<uint8_t>& v) {
                const Sums s = error_sums(picture, v, colours);
                return s.blurred + plain * s.plain;
            };
            const double end = sum(values);
            const uint8_t a = *std::min_element(values.begin(), values.end()), b = *std::max_element(values.begin(), values.end());
            std::vector<uint8_t> trial = values;
            for (int pattern = 0; pattern < 256; ++pattern) {
                for (size_t i = 0; i < 8; ++i) trial[i] = pattern >> i & 1 ? b : a;
                EXPECT_GE(sum(trial), end - 1e-4 * end) << "pattern " << pattern;
            }
        }
}

// Each line takes only its own allowed colours, and a line that allows one
// colour is that colour everywhere.
TEST(TileRefinement, KeepsEachLineToItsAllowedColours) {
    const int32_t width = 32, height = 8;
    const RgbImage picture = generated_picture(PictureKind::Photo, 9, width, height);
    std::vector<uint16_t> allowed(static_cast<size_t>(height));
    std::vector<uint8_t> values(static_cast<size_t>(width * height));
    for (int32_t y = 0; y < height; ++y) {
        allowed[static_cast<size_t>(y)] = y == 3 ? uint16_t{1u << 7} : static_cast<uint16_t>(0x0F0F << (y % 4));
        const int first = __builtin_ctz(allowed[static_cast<size_t>(y)]);
        std::fill_n(values.begin() + y * width, width, static_cast<uint8_t>(first));
    }
    const std::vector<TileColours> colours(static_cast<size_t>(height), tms_tile_colours());
    const TileFrame frame{width, height, picture.pixels, colours, allowed};
    TileRefinement done;
    ASSERT_TRUE(took(refine_tile_rows(frame, TileWeights{1.0f, true, 8, 0.0}, values), done));
    EXPECT_LT(done.end, done.start);
    for (int32_t y = 0; y < height; ++y) {
        SCOPED_TRACE("line " + std::to_string(y));
        const std::vector<uint8_t> line(values.begin() + y * width, values.begin() + (y + 1) * width);
        EXPECT_TRUE(two_allowed_a_row(line, width, 1, allowed[static_cast<size_t>(y)]));
        if (y == 3) {
            EXPECT_EQ(std::count(line.begin(), line.end(), 7), width);
        }
    }
}

TEST(TileRefinement, RefusesWhatDoesNotFit) {
    const RgbImage picture = generated_picture(PictureKind::Photo, 1, 16, 2);
    const std::vector<TileColours> colours(2, tms_tile_colours());
    const std::vector<uint16_t> allowed(2, TMS_ALLOWED);
    const std::vector<uint8_t> good(32, 1);
    std::vector<uint8_t> transparent = good, beyond = good;
    transparent[17] = 0;
    beyond[3] = 16;
    const std::vector<uint8_t> source_short(picture.pixels.begin(), picture.pixels.end() - 3);
    const struct {
        const char* what;
        TileFrame frame;
        std::vector<uint8_t> values;
    } cases[] = {
        {"a width of no whole rows", {12, 2, std::span(picture.pixels).first(72), colours, allowed}, std::vector<uint8_t>(24, 1)},
        {"a short source", {16, 2, source_short, colours, allowed}, good},
        {"colours for one line of two", {16, 2, picture.pixels, std::span(colours).first(1), allowed}, good},
        {"a value its line does not allow", {16, 2, picture.pixels, colours, allowed}, transparent},
        {"a value beyond 15", {16, 2, picture.pixels, colours, allowed}, beyond},
        {"fewer values than pixels", {16, 2, picture.pixels, colours, allowed}, std::vector<uint8_t>(31, 1)},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> values = c.values;
        const Result<TileRefinement> done = refine_tile_rows(c.frame, TileWeights{1.0f, true, 4, 0.0}, values);
        ASSERT_FALSE(done.ok()) << c.what;
        EXPECT_EQ(done.failure().what, "tile refinement") << c.what;
    }
    std::vector<uint8_t> values = good;
    EXPECT_TRUE(refine_tile_rows({16, 2, picture.pixels, colours, allowed}, TileWeights{1.0f, true, 4, 0.0}, values).ok());
}

// SCREEN 2 at its default against no dither (each row's least plain error):
// what the eye sees comes much nearer, the plain error hardly grows.
TEST(TileRefinement, ScreenTwoTradesLittlePlainErrorForMuchBlurredError) {
    const ScreenMode& mode = *find_screen_mode(2, false);
    const RgbImage photo = generated_picture(PictureKind::Photo, 21, mode.width, mode.height);
    const auto sums = [&](Dither dither) {
        QualityOptions options;
        options.mode = &mode;
        options.dither = dither;
        const CheckedPicture checked = check_mode_files(mode, convert_quality(photo, options).value().files);
        EXPECT_TRUE(checked.faults.empty()) << checked.faults.front();
        std::vector<uint8_t> values(checked.shown_rgb.size() / 3);
        for (size_t p = 0; p < values.size(); ++p)
            for (uint8_t code = 1; code < 16; ++code)
                if (std::equal(checker_tms_colour(code), checker_tms_colour(code) + 3, &checked.shown_rgb[3 * p])) values[p] = code;
        return error_sums(photo, values, tms_tile_colours());
    };
    const Sums none = sums(Dither::None), refined = sums(Dither::Field);
    EXPECT_LT(refined.blurred, 0.8 * none.blurred);
    EXPECT_LT(refined.plain, 1.04 * none.plain);
}

}  // namespace
