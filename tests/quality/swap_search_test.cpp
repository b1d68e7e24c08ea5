// The pruned register change search against the exhaustive one it replaces:
// on small lines of every kind the same swap to the bit (register, colour,
// error), ties included, so that the converter's bytes stay as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "pictures.h"
#include "plain_best_swap.h"

namespace {

enum class Targets { Random, OnLevels, FewColours, Photo };
enum class Registers { FromPixels, Random, LineExactly, AllBlack };

struct SearchCase {
    const char* name;
    Targets targets;
    Registers registers;
    int count;
    uint16_t allowed, changeable;
    bool costs;
};

std::vector<float> line_of(Targets kind, int count, std::mt19937& random) {
    std::vector<float> rgb(3 * static_cast<size_t>(count));
    if (kind == Targets::Photo) {
        const RgbImage picture = generated_picture(PictureKind::Photo, static_cast<uint32_t>(random()), count, 2);
        for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = picture.pixels[k];
        return rgb;
    }
    const int few[3][3] = {{10, 200, 40}, {250, 250, 250}, {90, 30, 160}};
    for (int p = 0; p < count; ++p)
        for (int c = 0; c < 3; ++c) {
            float& v = rgb[3 * static_cast<size_t>(p) + static_cast<size_t>(c)];
            switch (kind) {
                case Targets::Random: v = static_cast<float>(random() % 256); break;
                // Exactly on shown levels: many colours err alike, so ties decide.
                case Targets::OnLevels: v = shown(static_cast<uint8_t>(random() % LEVELS)); break;
                default: v = static_cast<float>(few[random() % 3][c]); break;
            }
        }
    return rgb;
}

void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

MsxPalette palette_of(Registers kind, const std::vector<float>& rgb, int count, std::mt19937& random) {
    MsxPalette palette{};
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        const size_t at = 3 * static_cast<size_t>(kind == Registers::LineExactly ? reg % count : static_cast<int>(random() % static_cast<unsigned>(count)));
        if (kind == Registers::Random)
            palette[reg] = colour_of_index(static_cast<int>(random() % COLOUR_COUNT));
        else if (kind != Registers::AllBlack)
            palette[reg] = {nearest_level(rgb[at]), nearest_level(rgb[at + 1]), nearest_level(rgb[at + 2])};
    }
    if (kind == Registers::FromPixels) palette[5] = palette[6];  // two registers share the pixels' colour
    return palette;
}

const SearchCase CASES[] = {
    {"random_targets", Targets::Random, Registers::FromPixels, 61, ALL_REGISTERS, CHANGEABLE_REGISTERS, false},
    {"random_registers", Targets::Random, Registers::Random, 40, ALL_REGISTERS, 0x0FF0, false},
    {"on_levels", Targets::OnLevels, Registers::FromPixels, 64, ALL_REGISTERS, CHANGEABLE_REGISTERS, false},
    {"on_levels_random", Targets::OnLevels, Registers::Random, 29, ALL_REGISTERS, 0x0006, false},
    {"few_colours", Targets::FewColours, Registers::FromPixels, 50, ALL_REGISTERS, 0x0888, false},
    {"shown_exactly", Targets::OnLevels, Registers::LineExactly, 12, ALL_REGISTERS, CHANGEABLE_REGISTERS, false},
    {"all_black", Targets::Random, Registers::AllBlack, 33, ALL_REGISTERS, CHANGEABLE_REGISTERS, false},
    {"photo", Targets::Photo, Registers::FromPixels, 96, ALL_REGISTERS, CHANGEABLE_REGISTERS, false},
    {"photo_costed", Targets::Photo, Registers::FromPixels, 80, ALL_REGISTERS, 0x0FF0, true},
    {"few_allowed", Targets::Random, Registers::FromPixels, 45, 0x000F, 0x000E, false},
    {"one_pixel", Targets::Random, Registers::Random, 1, ALL_REGISTERS, CHANGEABLE_REGISTERS, false},
    {"costed_on_levels", Targets::OnLevels, Registers::Random, 37, ALL_REGISTERS, CHANGEABLE_REGISTERS, true},
};

class SwapSearch : public testing::TestWithParam<SearchCase> {};

TEST_P(SwapSearch, EqualsThePlainSearchToTheBit) {
    const SearchCase& c = GetParam();
    std::mt19937 random(static_cast<uint32_t>(c.count * 7919 + static_cast<int>(c.targets) * 31 + static_cast<int>(c.registers)));
    int swaps = 0;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const std::vector<float> rgb = line_of(c.targets, c.count, random);
        LineTargets line;
        set_targets(line, rgb, c.count);
        MsxPalette palette = palette_of(c.registers, rgb, c.count, random);
        RegisterCosts costs{};
        if (c.costs)
            for (double& cost : costs) cost = static_cast<double>(random() % 4000);
        // Searched again after each swap, as line_changes does: the line's
        // gains are then brought up to date rather than made afresh.
        for (int search = 0; search < 3; ++search) {
            SCOPED_TRACE(search);
            const Swap plain = plain_best_swap(line, palette, c.allowed, c.changeable, costs);
            const Swap pruned = best_swap(line, palette, c.allowed, c.changeable, costs);
            EXPECT_EQ(pruned.reg, plain.reg);
            EXPECT_EQ(pruned.colour, plain.colour);
            EXPECT_EQ(std::memcmp(&pruned.error, &plain.error, sizeof plain.error), 0) << pruned.error << " " << plain.error;
            swaps += plain.reg >= 0;
            if (plain.reg < 0) break;
            palette[plain.reg] = colour_of_index(plain.colour);
        }
    }
    // The lines shown exactly have no swap to find; every other kind must have some.
    if (c.registers == Registers::LineExactly)
        EXPECT_EQ(swaps, 0);
    else
        EXPECT_GT(swaps, 0);
}

// A line whose float sum of e1 falls below its total: one grey pixel far from
// every register and, in its lane of the sums, sixty nearly black ones whose
// tiny e1 the grey one's size rounds away. Register 1 set to its own black then
// prices below the threshold; both searches must find that no-op the same.
TEST(SwapSearchRounding, AColourNearerToNoPixelIsFoundWhereTheSumRoundsDown) {
    constexpr int WIDTH = 8;  // floats to a vector of the pricing: pixels k x 8 share its lane 0
    const int count = 61 * WIDTH;
    std::vector<float> rgb(3 * static_cast<size_t>(count), 0.0f);
    for (int c = 0; c < 3; ++c) rgb[static_cast<size_t>(c)] = 127;
    for (int k = 1; k <= 60; ++k) rgb[3 * static_cast<size_t>(k * WIDTH)] = 0.04f;
    LineTargets line;
    set_targets(line, rgb, count);
    MsxPalette palette;
    for (auto& colour : palette) colour = {7, 7, 7};
    palette[1] = {0, 0, 0};
    const Swap plain = plain_best_swap(line, palette, ALL_REGISTERS, 0x0002);
    ASSERT_EQ(plain.reg, 1) << "the fixture: the no-op swap prices below the threshold";
    ASSERT_EQ(plain.colour, 0);
    const Swap pruned = best_swap(line, palette, ALL_REGISTERS, 0x0002);
    EXPECT_EQ(pruned.reg, plain.reg);
    EXPECT_EQ(pruned.colour, plain.colour);
    EXPECT_EQ(pruned.error, plain.error);
}

// Each pixel's nearest two registers among `allowed`, one register at a time.
Nearest plain_nearest(const LineTargets& line, const MsxPalette& palette, uint16_t allowed) {
    Nearest nearest;
    for (int p = 0; p < line.count; ++p) {
        float first = std::numeric_limits<float>::max(), second = first;
        int best = 0;
        for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
            if (!(allowed >> reg & 1)) continue;
            const auto at = static_cast<size_t>(p);
            const float d = line.level_distance[palette[reg].red][at] + line.level_distance[LEVELS + palette[reg].green][at] +
                            line.level_distance[2 * LEVELS + palette[reg].blue][at];
            if (d < first) second = first, first = d, best = reg;
            else if (d < second) second = d;
        }
        nearest.e1.push_back(first), nearest.e2.push_back(second), nearest.best.push_back(static_cast<uint8_t>(best));
    }
    return nearest;
}

// Searches that follow one another on the same line, differing in one thing
// each (the registers allowed, one register's colour, one pixel, the line's
// length): each is answered as if it came alone.
TEST(SwapSearchNearest, EachSearchIsAnsweredAsIfAlone) {
    std::mt19937 random(11);
    std::vector<float> rgb = line_of(Targets::Random, 45, random);
    MsxPalette palette = palette_of(Registers::FromPixels, rgb, 45, random);
    LineTargets line;
    set_targets(line, rgb, 45);
    const auto check = [&](uint16_t allowed) {
        Nearest nearest;
        find_nearest(line, palette, allowed, nearest);
        const Nearest plain = plain_nearest(line, palette, allowed);
        EXPECT_EQ(nearest.e1, plain.e1);
        EXPECT_EQ(nearest.e2, plain.e2);
        EXPECT_EQ(nearest.best, plain.best);
    };
    check(ALL_REGISTERS);
    check(ALL_REGISTERS);
    check(0x7FFF);
    palette[3] = colour_of_index(static_cast<int>(random() % COLOUR_COUNT));
    check(0x7FFF);
    rgb[3 * 20 + 1] = 255 - rgb[3 * 20 + 1];
    set_targets(line, rgb, 45);
    check(0x7FFF);
    set_targets(line, rgb, 44);
    check(0x7FFF);
}

// Two lines searched in turn, one register changed between one search of a
// line and its next (as the plan ahead does): its colour, often to another
// register's or to what a pixel shows exactly, so that ties decide, or whether
// it is allowed, down to a single register; on lines not a whole number of
// vectors long.
TEST(SwapSearchNearest, OneRegisterChangedAtATimeOnTwoLinesInTurn) {
    std::mt19937 random(23);
    const int counts[2] = {45, 29};
    const Targets kinds[2] = {Targets::OnLevels, Targets::Random};
    std::vector<float> rgb[2];
    LineTargets lines[2];
    MsxPalette palettes[2];
    uint16_t allowed_of[2] = {ALL_REGISTERS, 0x0003};
    for (int k = 0; k < 2; ++k) {
        rgb[k] = line_of(kinds[k], counts[k], random);
        set_targets(lines[k], rgb[k], counts[k]);
        palettes[k] = palette_of(Registers::FromPixels, rgb[k], counts[k], random);
    }
    for (int step = 0; step < 200; ++step) {
        SCOPED_TRACE(step);
        const int k = static_cast<int>(random() % 2);
        MsxPalette& palette = palettes[k];
        uint16_t& allowed = allowed_of[k];
        const int reg = static_cast<int>(random() % MSX_REGISTER_COUNT);
        switch (random() % 4) {
            case 0: palette[reg] = palette[random() % MSX_REGISTER_COUNT]; break;
            case 1: {
                const size_t at = 3 * (random() % static_cast<size_t>(counts[k]));
                palette[reg] = {nearest_level(rgb[k][at]), nearest_level(rgb[k][at + 1]), nearest_level(rgb[k][at + 2])};
                break;
            }
            case 2: palette[reg] = colour_of_index(static_cast<int>(random() % COLOUR_COUNT)); break;
            default:
                if ((allowed ^ 1u << reg) != 0) allowed = static_cast<uint16_t>(allowed ^ 1u << reg);
                break;
        }
        Nearest nearest;
        find_nearest(lines[k], palette, allowed, nearest);
        const Nearest plain = plain_nearest(lines[k], palette, allowed);
        EXPECT_EQ(nearest.e1, plain.e1);
        EXPECT_EQ(nearest.e2, plain.e2);
        EXPECT_EQ(nearest.best, plain.best);
        double total = 0;
        for (const float e1 : plain.e1) total += e1;
        EXPECT_EQ(nearest.total, total);
    }
}

// On a line of two whole vectors, a register change that touches only the
// first eight pixels (the others have two registers nearer than its colour,
// before and after), then one that touches none: the line's total follows the
// first and stays through the second, as the sum over the pixels gives it.
TEST(SwapSearchNearest, TheTotalFollowsAChangeOfTheFirstPixelsAlone) {
    constexpr int COUNT = 16;
    std::vector<float> rgb(3 * COUNT);
    for (size_t k = 0; k < rgb.size(); ++k) rgb[k] = k < 3 * 8 ? 40.0f : 200.0f;
    LineTargets line;
    set_targets(line, rgb, COUNT);
    MsxPalette palette;
    for (auto& colour : palette) colour = {0, 0, 7};
    palette[0] = {1, 1, 1};  // the first pixels' nearest
    palette[1] = {5, 5, 5};  // the last pixels' nearest
    palette[2] = {4, 4, 4};  // everyone's second
    const auto check = [&] {
        Nearest nearest;
        find_nearest(line, palette, ALL_REGISTERS, nearest);
        const Nearest plain = plain_nearest(line, palette, ALL_REGISTERS);
        EXPECT_EQ(nearest.e1, plain.e1);
        double total = 0;
        for (const float e1 : plain.e1) total += e1;
        EXPECT_EQ(nearest.total, total);
        return total;
    };
    const double before = check();
    palette[0] = {1, 1, 2};
    EXPECT_NE(check(), before) << "the fixture: the change moves the first pixels' e1";
    palette[5] = {0, 0, 6};
    check();
}

INSTANTIATE_TEST_SUITE_P(Lines, SwapSearch, testing::ValuesIn(CASES),
                         [](const testing::TestParamInfo<SearchCase>& param) { return std::string(param.param.name); });

}  // namespace
