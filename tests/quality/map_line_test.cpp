// map_line against the dither written out plainly: every register's distance
// measured afresh, pixel by pixel, each share of the error bounds-checked. The
// fast loop carries values over, splits off the line's ends and keeps the line
// below in registers; it must give the same registers and the same sums to the
// bit, on every kind of line: both directions, with and without a line below,
// one pixel or many, ties between registers, registers left out.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <vector>

#include "quality/steps.h"

namespace {

struct Level {
    float rgb[3];
};

float plain_distance(const float* target, const Level& level, float luma_weight) {
    const float r = level.rgb[0] - target[0], g = level.rgb[1] - target[1], b = level.rgb[2] - target[2];
    const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
    return r * r + g * g + b * b + luma_weight * luma * luma;
}

// The nearest and second nearest register (lowest index on a tie), and the
// smallest distance of the next pixel for a target.
int nearest_of(const float* target, const std::vector<Level>& levels, float weight, int leave_out, float& distance) {
    int best = -1;
    for (int reg = 0; reg < 16; ++reg) {
        if (reg == leave_out) continue;
        const float d = plain_distance(target, levels[reg], weight);
        if (best < 0 || d < distance) best = reg, distance = d;
    }
    return best;
}

void plain_map_line(const std::vector<float>& rgb, const MsxPalette& palette, uint16_t allowed, float strength,
                    bool right_to_left, std::vector<uint8_t>& registers, std::vector<float>& below) {
    std::vector<Level> levels(16);
    for (int reg = 0; reg < 16; ++reg) {
        const bool usable = allowed >> reg & 1;
        levels[reg] = usable ? Level{{shown(palette[reg].red), shown(palette[reg].green), shown(palette[reg].blue)}}
                             : Level{{1e6f, 1e6f, 1e6f}};
    }
    const bool dithering = strength > 0;
    const float weight = dithering ? 1.0f : 0.0f;
    const int count = static_cast<int>(registers.size()), step = right_to_left ? -1 : 1;
    const bool down = !below.empty();
    float along[3] = {0, 0, 0};
    const auto bound = [](float v) { return std::clamp(v, -64.0f, 319.0f); };
    for (int k = 0; k < count; ++k) {
        const int x = right_to_left ? count - 1 - k : k, next = x + step;
        float target[3], nearest = 0;
        for (int c = 0; c < 3; ++c) target[c] = bound(rgb[3 * x + c] + along[c]);
        int reg = nearest_of(target, levels, weight, -1, nearest);
        if (dithering && next >= 0 && next < count) {
            float second_nearest = 0;
            const int second = nearest_of(target, levels, weight, reg, second_nearest);
            const auto left = [&](int candidate) {
                float next_target[3], d = 0;
                for (int c = 0; c < 3; ++c)
                    next_target[c] =
                        bound(rgb[3 * next + c] + (target[c] - levels[candidate].rgb[c]) * strength * (7.0f / 16));
                nearest_of(next_target, levels, weight, -1, d);
                return d;
            };
            const float left_first = left(reg), left_second = left(second), gap = second_nearest - nearest;
            if (gap < left_first && gap + left_second < left_first) reg = second;
        }
        registers[x] = static_cast<uint8_t>(reg);
        for (int c = 0; c < 3; ++c) {
            const float error = (target[c] - levels[reg].rgb[c]) * strength;
            diffuse_error(error, static_cast<size_t>(c), x, step, count, down, along[c], below);
        }
    }
}

// The floats as their bits: the sums must agree to the last bit, -0 told from 0.
std::vector<uint32_t> bits_of(const std::vector<float>& values) {
    std::vector<uint32_t> bits;
    for (float v : values) bits.push_back(std::bit_cast<uint32_t>(v));
    return bits;
}

struct LineCase {
    int width;
    float strength;
    uint16_t allowed;
    bool ties;  // registers sharing colours, so that choices tie
};

TEST(QualityMapLine, GivesThePlainDithersRegistersAndSumsToTheBit) {
    const LineCase cases[] = {
        {1, 0.7f, 0xFFFF, false}, {2, 0.7f, 0xFFFF, false}, {3, 1.0f, 0xFFFF, true},  {45, 0.7f, 0xFFFF, false},
        {45, 0.7f, 0x0F0F, true}, {45, 1.0f, 0x8001, false}, {45, 0.5f, 0x0020, false}, {45, 0.0f, 0xFFFF, true},
        {32, 0.7f, 0xFFFF, true}, {45, -0.5f, 0x0F0F, false},
    };
    std::mt19937 random(28);
    std::uniform_real_distribution<float> value(-40.0f, 300.0f), error(-30.0f, 30.0f);
    std::uniform_int_distribution<int> level(0, 7);
    for (const LineCase& c : cases) {
        MsxPalette palette;
        for (int reg = 0; reg < 16; ++reg)
            palette[reg] = c.ties && reg >= 8 ? palette[reg - 8 + (reg & 1)]
                                              : MsxColour{static_cast<uint8_t>(level(random)),
                                                          static_cast<uint8_t>(level(random)),
                                                          static_cast<uint8_t>(level(random))};
        std::vector<float> rgb(3 * static_cast<size_t>(c.width)), start_below(rgb.size());
        for (float& v : rgb) v = value(random);
        for (float& v : start_below) v = error(random);
        for (const bool right_to_left : {false, true}) {
            for (const bool down : {false, true}) {
                SCOPED_TRACE(testing::Message() << "width " << c.width << " strength " << c.strength << " allowed "
                                                << c.allowed << (right_to_left ? " right to left" : "")
                                                << (down ? " with a line below" : ""));
                std::vector<uint8_t> expected(static_cast<size_t>(c.width)), got(expected.size());
                std::vector<float> expected_below = down ? start_below : std::vector<float>{}, got_below = expected_below;
                plain_map_line(rgb, palette, c.allowed, c.strength, right_to_left, expected, expected_below);
                map_line(rgb, palette, c.allowed, c.strength, right_to_left, got, got_below);
                EXPECT_EQ(got, expected);
                EXPECT_EQ(bits_of(got_below), bits_of(expected_below));
            }
        }
    }
}

}  // namespace
