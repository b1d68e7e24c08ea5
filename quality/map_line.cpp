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

#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX-512 or AVX2 copy at load time
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void map_line(std::span<const float> rgb, const MsxPalette& palette, uint16_t allowed, float strength,
              bool right_to_left, std::span<uint8_t> registers, std::span<float> below) {
    const bool dithering = strength > 0;
    const Choices choices = choices_of(palette, allowed, dithering ? LUMA_WEIGHT : 0.0f);
    const int count = static_cast<int>(registers.size());
    const int step = right_to_left ? -1 : 1;
    const bool down = below.size() >= 3 * registers.size();
    float along[3] = {0, 0, 0};
    // The look ahead of the register taken has already measured the next
    // pixel's target (the same sums in the same order): it is carried over.
    Lanes distance[2];
    float nearest = 0;
    bool measured = false;
    for (int k = 0; k < count; ++k) {
        const int x = right_to_left ? count - 1 - k : k;
        const size_t at = 3 * static_cast<size_t>(x);
        float target[3];
        for (int c = 0; c < 3; ++c) target[c] = bounded(rgb[at + c] + along[c]);
        if (!measured) {
            distances(target, choices, distance);
            nearest = smallest_value(distance);
        }
        measured = false;
        int reg = index_of(distance, nearest);
        const int next = x + step;
        if (dithering && next >= 0 && next < count) {
            // What is left of the next pixel's error after each candidate; the
            // second nearest register wins only when its gap is less than what
            // the nearest leaves of the next pixel, and it leaves enough less.
            // Both are measured, so that the line's one long chain of steps
            // does not wait on a guess at which way that goes.
            const auto ahead = [&](int candidate, Lanes (&next_distance)[2]) {
                float next_target[3];
                for (int c = 0; c < 3; ++c)
                    next_target[c] = bounded(rgb[3 * static_cast<size_t>(next) + c] +
                                             (target[c] - level_of(choices, c, candidate)) * strength * (7.0f / 16));
                distances(next_target, choices, next_distance);
                return smallest_value(next_distance);
            };
            constexpr float TAKEN = std::numeric_limits<float>::max();
            const Lanes taken = {TAKEN, TAKEN, TAKEN, TAKEN, TAKEN, TAKEN, TAKEN, TAKEN};
            const Ints index[2] = {{0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 15}};
            Lanes rest[2];
            for (int half = 0; half < 2; ++half) rest[half] = index[half] == reg ? taken : distance[half];
            const float second_nearest = smallest_value(rest);
            const int second = index_of(rest, second_nearest);
            Lanes after_first[2], after_second[2];
            const float left_first = ahead(reg, after_first), left_second = ahead(second, after_second);
            const float gap = second_nearest - nearest;
            const bool take_second = gap < left_first && gap + left_second < left_first;
            const Ints pick = take_second ? Ints{} - 1 : Ints{};
            for (int half = 0; half < 2; ++half) distance[half] = pick != 0 ? after_second[half] : after_first[half];
            reg = take_second ? second : reg;
            nearest = take_second ? left_second : left_first;
            measured = true;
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
