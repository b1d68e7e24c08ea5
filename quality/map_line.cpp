// A line's pixels to register numbers: the nearest allowed register, or
// Floyd-Steinberg in serpentine order (7/16 along the line, 3/16, 5/16 and 1/16
// to the line that receives the down error), each share scaled by the strength.
// When dithering, a register is chosen with the squared brightness error added
// to the squared RGB error (the eye, and SSIM, see brightness noise far more
// than noise in hue alone), and
// between the two nearest registers by a look one pixel ahead: the one whose
// error leaves the next pixel nearer to a register wins.
#include <algorithm>
#include <limits>

#include "quality/lanes.h"
#include "quality/steps.h"

namespace {

constexpr float LUMA_WEIGHT = 1.0f;  // extra weight of the brightness error when dithering

constexpr float FAR = 1e6f;

// The palette as rows of shown levels; registers a line may not use sit far
// outside the cube, so that the search needs no test.
struct Choices {
    Lanes level[3][2];
    float luma_weight;
};

Choices choices_of(const MsxPalette& palette, uint16_t allowed, float luma_weight) {
    Choices choices;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        const bool usable = allowed >> reg & 1;
        choices.level[0][reg / LANES][reg % LANES] = usable ? shown(palette[reg].red) : FAR;
        choices.level[1][reg / LANES][reg % LANES] = usable ? shown(palette[reg].green) : FAR;
        choices.level[2][reg / LANES][reg % LANES] = usable ? shown(palette[reg].blue) : FAR;
    }
    choices.luma_weight = luma_weight;
    return choices;
}

__attribute__((always_inline)) inline float level_of(const Choices& choices, int channel, int reg) {
#if defined(__wasm__)  // clang 14 gets a variable lane of these vectors wrong in WebAssembly SIMD: read plain floats
    float row[2 * LANES];
    __builtin_memcpy(row, &choices.level[channel][0], sizeof row);
    return row[reg];
#else
    return choices.level[channel][reg / LANES][reg % LANES];
#endif
}

// Every register's distance to a target.
__attribute__((always_inline)) inline void distances(const float* rgb, const Choices& choices, Lanes (&distance)[2]) {
    for (int half = 0; half < 2; ++half) {
        const Lanes r = choices.level[0][half] - rgb[0], g = choices.level[1][half] - rgb[1],
                    b = choices.level[2][half] - rgb[2];
        const Lanes luma = 0.299f * r + 0.587f * g + 0.114f * b;
        distance[half] = r * r + g * g + b * b + choices.luma_weight * luma * luma;
    }
}

// Targets may overshoot the screen's range a little, so that an error near
// black or white is still passed on; the bound keeps runaway sums out.
__attribute__((always_inline)) inline float bounded(float v) { return std::clamp(v, -64.0f, 319.0f); }

}  // namespace

#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void map_line(std::span<const float> rgb, const MsxPalette& palette, uint16_t allowed, float strength,
              bool right_to_left, std::span<uint8_t> registers, std::span<float> below) {
    const bool dithering = strength > 0;
    const Choices choices = choices_of(palette, allowed, dithering ? LUMA_WEIGHT : 0.0f);
    const int count = static_cast<int>(registers.size());
    const int step = right_to_left ? -1 : 1;
    const bool down = below.size() >= 3 * registers.size();
    float along[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const int x = right_to_left ? count - 1 - k : k;
        const size_t at = 3 * static_cast<size_t>(x);
        float target[3];
        for (int c = 0; c < 3; ++c) target[c] = bounded(rgb[at + c] + along[c]);
        Lanes distance[2];
        distances(target, choices, distance);
        const float nearest = smallest_value(distance);
        int reg = index_of(distance, nearest);
        const int next = x + step;
        if (dithering && next >= 0 && next < count) {
            // What is left of the next pixel's error after each candidate; the
            // second nearest register is looked at only when it can still win.
            const auto ahead = [&](int candidate) {
                float next_target[3];
                for (int c = 0; c < 3; ++c)
                    next_target[c] = bounded(rgb[3 * static_cast<size_t>(next) + c] +
                                             (target[c] - level_of(choices, c, candidate)) * strength * (7.0f / 16));
                Lanes next_distance[2];
                distances(next_target, choices, next_distance);
                return smallest_value(next_distance);
            };
            const float after_first = ahead(reg);
            Lanes rest[2] = {distance[0], distance[1]};
            rest[reg / LANES][reg % LANES] = std::numeric_limits<float>::max();
            const float second_nearest = smallest_value(rest);
            const float gap = second_nearest - nearest;
            if (gap < after_first) {
                const int second = index_of(rest, second_nearest);
                if (gap + ahead(second) < after_first) reg = second;
            }
        }
        registers[x] = static_cast<uint8_t>(reg);
        for (int c = 0; c < 3; ++c) {
            const float error = (target[c] - level_of(choices, c, reg)) * strength;
            diffuse_error(error, static_cast<size_t>(c), x, step, count, down, along[c], below);
        }
    }
}

uint16_t registers_used(std::span<const uint8_t> registers) {
    uint16_t used = 0;
    for (uint8_t reg : registers) used = static_cast<uint16_t>(used | 1u << (reg & 15));
    return used;
}
