// Pictures whose best palettes are known: few colours a line come out exact, a
// gradient's error falls with every change a line may make, and the best single
// swap is the best of all register and colour pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <vector>

#include "pictures.h"
#include "quality/quality.h"
#include "quality/steps.h"

namespace {

// Each field line has 14 colours of shown levels, black (the border's colour,
// held by the backdrop register) among them on every line; from one line of a
// field to the next, two other colours go and two new ones come, so the machine
// can show every line exactly (the first two lines together hold 16 colours).
RgbImage few_colour_picture(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    RgbImage picture{width, height, std::vector<uint8_t>(3 * static_cast<size_t>(width) * static_cast<size_t>(height))};
    for (int field = 0; field < 2; ++field) {
        std::vector<int> colours(COLOUR_COUNT - 1);
        for (int c = 1; c < COLOUR_COUNT; ++c) colours[static_cast<size_t>(c - 1)] = c;
        std::shuffle(colours.begin(), colours.end(), random);
        std::vector<int> line_colours(colours.begin(), colours.begin() + 13);
        int next_new = 13;
        for (int32_t y = field; y < height; y += 2) {
            if (y >= 2) {
                line_colours.erase(line_colours.begin(), line_colours.begin() + 2);
                line_colours.push_back(colours[static_cast<size_t>(next_new++ % (COLOUR_COUNT - 1))]);
                line_colours.push_back(colours[static_cast<size_t>(next_new++ % (COLOUR_COUNT - 1))]);
            }
            for (int32_t x = 0; x < width; ++x) {
                // Every colour of the line appears, in unequal amounts.
                const int pick = x < 14 ? x : static_cast<int>(random() % 14);
                const MsxColour c = colour_of_index(pick == 13 ? 0 : line_colours[static_cast<size_t>(pick)]);
                const uint8_t levels[3] = {c.red, c.green, c.blue};
                for (int k = 0; k < 3; ++k) picture.pixels[rgb_index(picture, x, y) + static_cast<size_t>(k)] = shown_level(levels[k]);
            }
        }
    }
    return picture;
}

TEST(QualityPalette, FourteenColoursALineWithTwoNewOnesComeOutExactInEveryMode) {
    for (auto [width, height] : {std::pair{64, 40}, {512, 424}}) {
        const RgbImage picture = few_colour_picture(width, height, 11);
        for (Dither mode : {Dither::None, Dither::Field, Dither::Frame}) {
            SCOPED_TRACE(std::to_string(width) + " dither " + std::to_string(static_cast<int>(mode)));
            EXPECT_EQ(shown_error(picture, convert_quality(picture, {mode, 1.0f}).value().preview), 0.0);
        }
    }
}

// --thorough prices changes on spread targets and reserves registers by trial,
// but a picture the machine can show exactly still comes out exact.
TEST(QualityPalette, ThoroughStillShowsAFourteenColourPictureExactly) {
    const RgbImage picture = few_colour_picture(128, 80, 12);
    for (Dither mode : {Dither::Field, Dither::Frame}) {
        SCOPED_TRACE(static_cast<int>(mode));
        QualityOptions options{mode, 1.0f};
        options.thorough = true;
        EXPECT_EQ(shown_error(picture, convert_quality(picture, options).value().preview), 0.0);
    }
}

// Spread targets: t + a (t - the mean of the pixels within the radius), held to
// 0..255; a flat line stays as it is, an edge is pushed apart on both sides.
TEST(QualityPalette, SpreadTargetsPushEachPixelAwayFromItsNeighbours) {
    const int count = 40;
    std::vector<float> rgb(3 * count);
    for (int x = 0; x < count; ++x) {
        rgb[3 * x] = 100;                        // flat
        rgb[3 * x + 1] = x < 20 ? 60.0f : 180;   // an edge
        rgb[3 * x + 2] = x < 20 ? 0.0f : 250;    // an edge at the ends of the range
    }
    std::vector<float> spread;
    spread_targets(rgb, count, 0.5f, spread);
    ASSERT_EQ(spread.size(), rgb.size());
    const auto mean_around = [&](int x, int c) {
        double sum = 0;
        int n = 0;
        for (int k = std::max(0, x - SPREAD_RADIUS); k <= std::min(count - 1, x + SPREAD_RADIUS); ++k)
            sum += rgb[3 * static_cast<size_t>(k) + static_cast<size_t>(c)], ++n;
        return sum / n;
    };
    for (int x = 0; x < count; ++x) {
        SCOPED_TRACE(x);
        EXPECT_FLOAT_EQ(spread[3 * x], 100.0f);
        const double green = rgb[3 * x + 1] + 0.5 * (rgb[3 * x + 1] - mean_around(x, 1));
        EXPECT_NEAR(spread[3 * x + 1], green, 1e-3);
        const double blue = std::clamp(rgb[3 * x + 2] + 0.5 * (rgb[3 * x + 2] - mean_around(x, 2)), 0.0, 255.0);
        EXPECT_NEAR(spread[3 * x + 2], blue, 1e-3);
    }
    EXPECT_LT(spread[3 * 19 + 1], 60.0f);   // the dark side darker next to the edge
    EXPECT_GT(spread[3 * 20 + 1], 180.0f);  // the light side lighter
    EXPECT_FLOAT_EQ(spread[3 * 19 + 2], 0.0f);
    EXPECT_FLOAT_EQ(spread[3 * 20 + 2], 255.0f);
}

// Greys up to level 5, white, a run at level 6's grey that only white and
// level 5 can mix, and saturated colours with pixels of their own. The run lies
// as near to level 5 as to white, so the nearest-colour cost would leave white
// out, though without it the dither cannot reach the run.
struct CornerLine {
    MsxPalette palette;
    std::vector<float> rgb;
    LineTargets line;
    static constexpr int WHITE = 6;
};

CornerLine corner_line(float run = shown(6)) {
    CornerLine c;  // register 0 black
    for (uint8_t level = 1; level <= 5; ++level) c.palette[level] = {level, level, level};
    c.palette[CornerLine::WHITE] = {7, 7, 7};
    const MsxColour saturated[] = {{7, 0, 0}, {0, 7, 0}, {0, 0, 7}, {7, 7, 0}, {7, 0, 7}, {0, 7, 7}, {7, 3, 0}, {3, 0, 7}, {0, 3, 7}};
    for (int k = 0; k < 9; ++k) c.palette[7 + k] = saturated[k];
    for (int x = 0; x < 48; ++x)
        for (int n = 0; n < 3; ++n) c.rgb.push_back(shown(5) * static_cast<float>(x) / 47);
    for (int x = 0; x < 16; ++x)
        for (int n = 0; n < 3; ++n) c.rgb.push_back(run);
    for (const MsxColour& colour : saturated)
        for (int n = 0; n < 2; ++n)
            for (uint8_t level : {colour.red, colour.green, colour.blue}) c.rgb.push_back(shown(level));
    set_targets(c.line, c.rgb, static_cast<int>(c.rgb.size() / 3));
    return c;
}

// The trial keeps white, and the line comes out as map_line dithers it with
// the registers chosen.
TEST(QualityPalette, TrialReservationKeepsTheColourTheDitherCannotMix) {
    const CornerLine c = corner_line();
    ASSERT_FALSE(registers_to_use(c.line, c.palette) >> CornerLine::WHITE & 1) << "the fixture: white is among the two cheapest";
    const auto count = static_cast<size_t>(c.line.count);
    std::vector<uint8_t> registers(count);
    std::vector<float> below(c.rgb.size(), 50.0f);
    const TrialDither dither{1.0f, false, 0.0f};
    const uint16_t chosen = reserve_by_trial(c.rgb, c.line, c.palette, ALL_REGISTERS, dither, registers, below);
    EXPECT_TRUE(chosen >> CornerLine::WHITE & 1);
    EXPECT_EQ(std::popcount(static_cast<unsigned>(chosen)), MSX_REGISTER_COUNT - 2);
    EXPECT_EQ(registers_used(registers) & ~chosen, 0);
    std::vector<uint8_t> again(count);
    std::vector<float> below_again(c.rgb.size(), 50.0f);
    map_line(c.rgb, c.palette, chosen, dither.strength, dither.right_to_left, again, below_again);
    EXPECT_EQ(registers, again);
    EXPECT_EQ(below, below_again);
}

// The line's error blurred along it (sigma 1, to two sigma), squared: what the
// trial compares, counted here on its own.
double blurred_along_error(const std::vector<float>& rgb, const MsxPalette& palette, const std::vector<uint8_t>& registers) {
    const auto count = static_cast<int>(registers.size());
    double weights[5], sum = 0;
    for (int k = 0; k < 5; ++k) sum += weights[k] = std::exp(-0.5 * (k - 2) * (k - 2));
    double total = 0;
    for (int x = 0; x < count; ++x)
        for (int c = 0; c < 3; ++c) {
            double blurred = 0;
            for (int k = -2; k <= 2; ++k) {
                if (x + k < 0 || x + k >= count) continue;
                const MsxColour colour = palette[registers[static_cast<size_t>(x + k)]];
                const uint8_t level = c == 0 ? colour.red : c == 1 ? colour.green : colour.blue;
                blurred += weights[k + 2] / sum * (shown(level) - rgb[3 * static_cast<size_t>(x + k) + static_cast<size_t>(c)]);
            }
            total += blurred * blurred;
        }
    return total;
}

// On photo lines the trial's pair dithers no worse than the pair ranked
// cheapest, and on some line it is another pair.
TEST(QualityPalette, TrialReservationDithersNoWorseThanTheCheapestPair) {
    const RgbImage picture = generated_picture(PictureKind::Photo, 8, 96, 12);
    std::mt19937 random(6);
    int other_pairs = 0;
    for (int32_t y = 0; y < 12; ++y) {
        SCOPED_TRACE(y);
        const auto row = picture.pixels.begin() + 3 * 96 * y;
        const std::vector<float> rgb(row, row + 3 * 96);
        LineTargets line;
        set_targets(line, rgb, 96);
        MsxPalette palette;
        for (int reg = 1; reg < MSX_REGISTER_COUNT; ++reg) {
            const size_t at = 3 * static_cast<size_t>(random() % 96);
            palette[reg] = {nearest_level(rgb[at]), nearest_level(rgb[at + 1]), nearest_level(rgb[at + 2])};
        }
        const TrialDither dither{1.0f, (y & 1) != 0, 0.0f};
        std::vector<uint8_t> chosen_registers(96), cheapest_registers(96);
        std::vector<float> below(rgb.size(), 0.0f), cheapest_below(rgb.size(), 0.0f);
        const uint16_t chosen = reserve_by_trial(rgb, line, palette, ALL_REGISTERS, dither, chosen_registers, below);
        const uint16_t cheapest = registers_to_mix(line, palette, ALL_REGISTERS, 2, TRIAL_RANKING_MIX);
        map_line(rgb, palette, cheapest, dither.strength, dither.right_to_left, cheapest_registers, cheapest_below);
        EXPECT_LE(blurred_along_error(rgb, palette, chosen_registers),
                  blurred_along_error(rgb, palette, cheapest_registers) * (1 + 1e-5));
        other_pairs += chosen != cheapest;
    }
    EXPECT_GT(other_pairs, 0);
}

// The segment cost: with no share of it, registers_to_mix is registers_to_use
// (on photo lines, any number of registers dropped); with it, white, the end of
// the segment the run needs, stays, and registers the dither does not need
// (no pixel near, or a twin of another) go first.
TEST(QualityPalette, RegistersToMixPriceWhatTheDitherLoses) {
    const RgbImage picture = generated_picture(PictureKind::Photo, 3, 64, 6);
    std::mt19937 random(4);
    for (int32_t y = 0; y < 6; ++y) {
        std::vector<float> rgb(picture.pixels.begin() + 3 * 64 * y, picture.pixels.begin() + 3 * 64 * (y + 1));
        LineTargets line;
        set_targets(line, rgb, 64);
        MsxPalette palette;
        for (int reg = 1; reg < MSX_REGISTER_COUNT; ++reg) palette[reg] = colour_of_index(static_cast<int>(random() % COLOUR_COUNT));
        for (int dropped : {1, 2, 4}) {
            SCOPED_TRACE(std::to_string(y) + " " + std::to_string(dropped));
            EXPECT_EQ(registers_to_mix(line, palette, ALL_REGISTERS, dropped, 0.0f),
                      registers_to_use(line, palette, ALL_REGISTERS, dropped));
        }
    }
    // At 215 the run is nearer to level 5 than to white: white is no pixel's
    // nearest, only the second nearest of the run.
    for (float run : {shown(6), 215.0f})
        for (float mixing : {0.9f, 1.0f}) {
            SCOPED_TRACE(std::to_string(run) + " " + std::to_string(mixing));
            const CornerLine corner = corner_line(run);
            EXPECT_TRUE(registers_to_mix(corner.line, corner.palette, ALL_REGISTERS, 2, mixing) >> CornerLine::WHITE & 1);
            EXPECT_FALSE(registers_to_use(corner.line, corner.palette) >> CornerLine::WHITE & 1);
        }
    CornerLine c = corner_line();
    c.palette[5] = c.palette[4];  // twin registers of level 4: either may go at no cost
    c.palette[3] = {1, 6, 2};     // a colour no pixel is near
    set_targets(c.line, c.rgb, c.line.count);
    const uint16_t kept = registers_to_mix(c.line, c.palette, ALL_REGISTERS, 2, 0.9f);
    EXPECT_FALSE(kept >> 3 & 1);
    EXPECT_EQ(std::popcount(static_cast<unsigned>(kept & ((1u << 4) | (1u << 5)))), 1);  // either twin, not both
}

// A smooth picture whose colours drift down the lines: each allowed change a line
// may make lowers the whole picture's error.
TEST(QualityPalette, AGradientsErrorFallsWithEveryAllowedChange) {
    RgbImage picture{128, 96, std::vector<uint8_t>(3 * 128 * 96)};
    for (int32_t y = 0; y < 96; ++y)
        for (int32_t x = 0; x < 128; ++x) {
            const size_t at = rgb_index(picture, x, y);
            picture.pixels[at] = static_cast<uint8_t>(2 * x);
            picture.pixels[at + 1] = static_cast<uint8_t>(255 - 2 * y);
            picture.pixels[at + 2] = static_cast<uint8_t>((x + 2 * y) % 256);
        }
    double errors[3];
    for (int changes = 0; changes <= 2; ++changes) {
        QualityOptions options{Dither::None, 0.0f, changes};
        errors[changes] = shown_error(picture, convert_quality(picture, options).value().preview);
    }
    EXPECT_LT(errors[1], 0.9 * errors[0]);
    EXPECT_LT(errors[2], 0.95 * errors[1]);
}

double line_error(const LineTargets& line, const MsxPalette& palette) {
    Nearest nearest;
    find_nearest(line, palette, ALL_REGISTERS, nearest);
    return nearest.total;
}

TEST(QualityPalette, BestSwapIsTheBestOfEveryRegisterAndColour) {
    const RgbImage picture = generated_picture(PictureKind::Photo, 5, 48, 4);
    std::vector<float> rgb(picture.pixels.begin(), picture.pixels.begin() + 3 * 48);
    LineTargets line;
    set_targets(line, rgb, 48);
    std::mt19937 random(2);
    for (uint16_t changeable : {uint16_t{0x0006}, uint16_t{0x0888}, uint16_t{0x0060}, ALL_REGISTERS}) {
        // Registers taken from the line's own pixels, so that changing one moves
        // pixels to their second-nearest register; one register is random.
        MsxPalette palette;
        for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
            const size_t at = 3 * static_cast<size_t>(random() % 48);
            palette[reg] = {nearest_level(rgb[at]), nearest_level(rgb[at + 1]), nearest_level(rgb[at + 2])};
        }
        palette[15] = colour_of_index(static_cast<int>(random() % COLOUR_COUNT));
        palette[5] = palette[6];  // a duplicate: two registers share the pixels' nearest colour
        SCOPED_TRACE(changeable);
        double brute = line_error(line, palette);
        for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
            if (!(changeable >> reg & 1)) continue;
            for (int colour = 0; colour < COLOUR_COUNT; ++colour) {
                MsxPalette changed = palette;
                changed[reg] = colour_of_index(colour);
                brute = std::min(brute, line_error(line, changed));
            }
        }
        const Swap swap = best_swap(line, palette, ALL_REGISTERS, changeable);
        if (swap.reg < 0) {  // nothing lowers the error: neither may brute force
            EXPECT_GE(brute, line_error(line, palette) * (1 - 1e-6));
            continue;
        }
        EXPECT_TRUE(changeable >> swap.reg & 1);
        MsxPalette swapped = palette;
        swapped[swap.reg] = colour_of_index(swap.colour);
        EXPECT_NEAR(line_error(line, swapped), brute, 1e-3 * brute);
        EXPECT_NEAR(swap.error, brute, 1e-3 * brute);
    }
}

// A register's cost of changing it counts as the line's own error does: the
// swap found is the brute-force best of error plus cost, and a register
// costed out of reach is never taken.
TEST(QualityPalette, BestSwapAddsEachRegistersCostOfChanging) {
    const RgbImage picture = generated_picture(PictureKind::Photo, 7, 40, 4);
    std::vector<float> rgb(picture.pixels.begin(), picture.pixels.begin() + 3 * 40);
    LineTargets line;
    set_targets(line, rgb, 40);
    MsxPalette palette;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        const size_t at = 3 * static_cast<size_t>(reg * 2);
        palette[reg] = {nearest_level(rgb[at]), nearest_level(rgb[at + 1]), nearest_level(rgb[at + 2])};
    }
    const Swap free_swap = best_swap(line, palette, ALL_REGISTERS, 0x0FF0);
    ASSERT_GE(free_swap.reg, 0);
    RegisterCosts out_of_reach{};
    out_of_reach[static_cast<size_t>(free_swap.reg)] = 1e12;
    RegisterCosts rising{};
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) rising[static_cast<size_t>(reg)] = 40.0 * reg * reg;
    for (const RegisterCosts& costs : {out_of_reach, rising}) {
        double brute = line_error(line, palette);
        for (int reg = 4; reg < 12; ++reg)
            for (int colour = 0; colour < COLOUR_COUNT; ++colour) {
                MsxPalette changed = palette;
                changed[reg] = colour_of_index(colour);
                brute = std::min(brute, line_error(line, changed) + costs[static_cast<size_t>(reg)]);
            }
        const Swap swap = best_swap(line, palette, ALL_REGISTERS, 0x0FF0, costs);
        ASSERT_GE(swap.reg, 0);
        EXPECT_NE(costs[static_cast<size_t>(swap.reg)], 1e12);
        EXPECT_NEAR(swap.error, brute, 1e-3 * brute);
    }
}

// The next line brings two new colours and no longer shows three others. Leaving
// this line's two cheapest registers to it (each serves one pixel here, but the
// next line needs both) loses a colour of the next line; the plan gives it the
// two of the three it does not need that cost this line least.
TEST(QualityPalette, NextLinesChangesTakeTheRegistersItDoesNotNeed) {
    MsxPalette palette;
    for (int reg = 1; reg < MSX_REGISTER_COUNT; ++reg) palette[reg] = colour_of_index(reg * 33);
    const auto colour_line = [](const std::vector<int>& counts, const std::vector<MsxColour>& colours) {
        std::vector<float> rgb;
        for (size_t k = 0; k < counts.size(); ++k)
            for (int n = 0; n < counts[k]; ++n)
                for (uint8_t level : {colours[k].red, colours[k].green, colours[k].blue}) rgb.push_back(shown(level));
        LineTargets line;
        set_targets(line, rgb, static_cast<int>(rgb.size() / 3));
        return line;
    };
    std::vector<MsxColour> here_colours(palette.begin(), palette.end());
    std::vector<int> here_counts(MSX_REGISTER_COUNT, 6);
    here_counts[14] = here_counts[15] = 1;  // the cheapest to leave out
    here_counts[12] = here_counts[13] = 2;  // nearly as cheap, and of no use below
    const MsxColour new_colours[2] = {colour_of_index(500), colour_of_index(7)};
    // Registers 5, 12 and 13 are of no use below; 5 serves six pixels here.
    std::vector<MsxColour> next_colours(palette.begin(), palette.begin() + 5);
    next_colours.insert(next_colours.end(), palette.begin() + 6, palette.begin() + 12);
    next_colours.insert(next_colours.end(), {palette[14], palette[15], new_colours[0], new_colours[1]});
    const LineTargets here = colour_line(here_counts, here_colours);
    const LineTargets next = colour_line(std::vector<int>(next_colours.size(), 6), next_colours);

    MsxPalette next_palette = palette;
    const PlannedChanges plan = plan_next_changes(here, next, next_palette, CHANGES_PER_RECORD);
    EXPECT_EQ(plan.count, 2);
    EXPECT_EQ(plan.registers, (1u << 12) | (1u << 13));
    EXPECT_EQ(line_error(next, next_palette), 0.0);
    // The old way: the two cheapest registers of this line go to the next.
    const uint16_t kept = registers_to_use(here, palette);
    ASSERT_EQ(kept, ALL_REGISTERS & ~((1u << 14) | (1u << 15)));
    MsxPalette old_palette = palette;
    line_changes(next, old_palette, static_cast<uint16_t>(~kept), CHANGES_PER_RECORD);
    EXPECT_GT(line_error(next, old_palette), 0.0);

    // Applied as a record: the two changes, the palette moving to the plan's.
    MsxPalette applied = palette;
    const auto record = planned_changes(plan, applied, static_cast<uint16_t>(~registers_used(std::vector<uint8_t>{0})));
    EXPECT_EQ(applied, next_palette);
    for (const PaletteChange& change : record) EXPECT_TRUE(plan.registers >> change.reg & 1);
}

}  // namespace
