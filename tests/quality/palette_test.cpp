// Pictures whose best palettes are known: few colours a line come out exact, a
// gradient's error falls with every change a line may make, and the best single
// swap is the best of all register and colour pairs.
#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
