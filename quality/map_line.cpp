// A line's pixels to register numbers: the nearest allowed register, or
// Floyd-Steinberg in serpentine order (7/16 along the line, 3/16, 5/16 and 1/16
// to the line that receives the down error), each share scaled by the strength.
// When dithering, a register is chosen with the squared brightness error added
// to the squared RGB error (the eye, and SSIM, see brightness noise far more
// than noise in hue alone), and
// between the two nearest registers by a look one pixel ahead: the one whose
// error leaves the next pixel nearer to a register wins.
#include <algorithm>

#include "quality/lanes.h"
#include "quality/steps.h"

namespace {

constexpr float LUMA_WEIGHT = 1.0f;  // extra weight of the brightness error when dithering
// The dither's distance leaves out the product by the weight: x * 1 is x.
static_assert(LUMA_WEIGHT == 1.0f);

constexpr float FAR = 1e6f;

// A pixel's red, green and blue in one vector (the fourth lane zero): the
// steps of the three channels are the same, lane by lane.
typedef float Rgb __attribute__((vector_size(16)));

__attribute__((always_inline)) inline Rgb rgb_at(const float* p) { return Rgb{p[0], p[1], p[2], 0.0f}; }

__attribute__((always_inline)) inline void put_rgb(float* p, Rgb v) {
    p[0] = v[0];
    p[1] = v[1];
    p[2] = v[2];
}

// The palette as rows of shown levels; registers a line may not use sit far
// outside the cube, so that the search needs no test. The same levels as one
// vector a register, for the lookups of one register's colour.
struct Choices {
    Lanes level[3][2];
    Rgb colour[MSX_REGISTER_COUNT];
};

Choices choices_of(const MsxPalette& palette, uint16_t allowed) {
    Choices choices;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        const bool usable = allowed >> reg & 1;
        choices.colour[reg] = usable ? Rgb{shown(palette[reg].red), shown(palette[reg].green), shown(palette[reg].blue), 0}
                                     : Rgb{FAR, FAR, FAR, 0};
        for (int c = 0; c < 3; ++c) choices.level[c][reg / LANES][reg % LANES] = choices.colour[reg][c];
    }
    return choices;
}

// Every register's distance to a target, in the dither's measure (the
// brightness error weighed in) or in the plain one. The differences are taken
// target minus level: the same squares to the bit (rounding is symmetric), and
// the levels are read straight from memory into the subtraction.
template <bool LUMA>
__attribute__((always_inline)) inline void distances(Rgb rgb, const Choices& choices, Lanes (&distance)[2]) {
    for (int half = 0; half < 2; ++half) {
        const Lanes r = rgb[0] - choices.level[0][half], g = rgb[1] - choices.level[1][half],
                    b = rgb[2] - choices.level[2][half];
        if constexpr (LUMA) {
            const Lanes luma = 0.299f * r + 0.587f * g + 0.114f * b;
            distance[half] = r * r + g * g + b * b + luma * luma;
        } else {
            distance[half] = r * r + g * g + b * b;
        }
    }
}

// Targets may overshoot the screen's range a little, so that an error near
// black or white is still passed on; the bound keeps runaway sums out. The
// same comparisons as std::clamp, lane by lane: x86's max and min are those
// very tests (the first operand when its test holds, else the second), which
// GCC does not see in the vector selects.
__attribute__((always_inline)) inline Rgb bounded(Rgb v) {
    const Rgb low = {-64.0f, -64.0f, -64.0f, -64.0f}, high = {319.0f, 319.0f, 319.0f, 319.0f};
#if defined(__x86_64__) && !defined(__clang__)
    return __builtin_ia32_minps(high, __builtin_ia32_maxps(low, v));
#else
    const Rgb raised = v < low ? low : v;
    return high < raised ? high : raised;
#endif
}

// The line below as it takes this line's errors: 1/16 from the pixel before,
// 5/16 from the one above, 3/16 from the one after, added in that order (the
// order of the pixels). Each pixel's sums stay in a register until the third
// has come, so that the line is read and written once.
struct Below {
    float* line;
    Rgb behind, under;  // at x - STEP and at x
};

template <int STEP, bool BEHIND, bool AHEAD>
__attribute__((always_inline)) inline void pass_down(Below& below, Rgb error, int x) {
    if constexpr (BEHIND) put_rgb(below.line + 3 * (x - STEP), below.behind + error * (3.0f / 16));
    below.behind = below.under + error * (5.0f / 16);
    if constexpr (AHEAD) below.under = rgb_at(below.line + 3 * (x + STEP)) + error * (1.0f / 16);
}

// The state carried from one pixel to the next: its target (the error along
// the line added) and its two nearest registers with their distances, found
// by the look-ahead that chose the pixel before, so that the chain from one
// pixel to the next holds no search after the choice.
struct Carried {
    Rgb target;
    NearestTwo near;
};

// The next pixel after taking `candidate` here: its target and its two
// nearest registers; `error` gets this pixel's error with `candidate`.
__attribute__((always_inline)) inline void look_ahead(const Carried& at, Rgb next_rgb, const Choices& choices,
                                                      float strength, int candidate, Rgb& error, Carried& next) {
    error = (at.target - choices.colour[candidate]) * strength;
    next.target = bounded(next_rgb + error * (7.0f / 16));
    Lanes distance[2];
    distances<true>(next.target, choices, distance);
    next.near = nearest_two(distance);
}

// One pixel that has a next one: the nearest register, or the second nearest
// when its gap is less than what the nearest leaves of the next pixel, and it
// leaves enough less. Both are measured, so that the line's one long chain of
// steps does not wait on a guess at which way that goes.
template <int STEP, bool DOWN, bool BEHIND>
__attribute__((always_inline)) inline void dither_pixel(Carried& at, const float* rgb, const Choices& choices,
                                                        float strength, int x, uint8_t* registers, Below& below) {
    const int reg = at.near.reg, second = at.near.second;
    const Rgb next_rgb = rgb_at(rgb + 3 * (x + STEP));
    Carried first_next, second_next;
    Rgb first_error, second_error;
    look_ahead(at, next_rgb, choices, strength, reg, first_error, first_next);
    look_ahead(at, next_rgb, choices, strength, second, second_error, second_next);
    const float gap = at.near.second_nearest - at.near.nearest;
    const float first_left = first_next.near.nearest;
    const bool take_second = gap < first_left && gap + second_next.near.nearest < first_left;
    registers[x] = static_cast<uint8_t>(take_second ? second : reg);
    typedef int32_t RgbInts __attribute__((vector_size(16)));
    const RgbInts pick_rgb = take_second ? RgbInts{} - 1 : RgbInts{};
    const Rgb error = pick_rgb != 0 ? second_error : first_error;
    at.target = pick_rgb != 0 ? second_next.target : first_next.target;
    at.near = take_second ? second_next.near : first_next.near;
    if constexpr (DOWN) pass_down<STEP, BEHIND, true>(below, error, x);
}

// Floyd-Steinberg along a line of `count` >= 1 pixels in the direction STEP:
// the first and last pixels outside the loop, so that it needs no checks.
// Inlined, as the other steps here, into each of map_line's copies per target.
template <int STEP, bool DOWN>
__attribute__((always_inline)) inline void dither_line(const float* rgb, const Choices& choices, float strength,
                                                       int count, uint8_t* registers, float* below_line) {
    const int first = STEP > 0 ? 0 : count - 1, last = STEP > 0 ? count - 1 : 0;
    Carried at;
    at.target = bounded(rgb_at(rgb + 3 * first) + 0.0f);  // as with no error carried
    Lanes distance[2];
    distances<true>(at.target, choices, distance);
    at.near = nearest_two(distance);
    Below below{below_line, Rgb{}, DOWN ? rgb_at(below_line + 3 * first) : Rgb{}};
    if (count > 1) {
        dither_pixel<STEP, DOWN, false>(at, rgb, choices, strength, first, registers, below);
        for (int x = first + STEP; x != last; x += STEP)
            dither_pixel<STEP, DOWN, true>(at, rgb, choices, strength, x, registers, below);
    }
    const int reg = at.near.reg;
    registers[last] = static_cast<uint8_t>(reg);
    const Rgb error = (at.target - choices.colour[reg]) * strength;
    if constexpr (DOWN) {
        if (count > 1)
            pass_down<STEP, true, false>(below, error, last);
        else
            pass_down<STEP, false, false>(below, error, last);
        put_rgb(below_line + 3 * last, below.behind);
    }
}

// Without the dither (strength 0): each pixel's nearest register in the plain
// measure; the errors are still passed on, as a strength below zero asks.
__attribute__((always_inline)) inline void nearest_line(std::span<const float> rgb, const Choices& choices,
                                                        float strength, bool right_to_left,
                                                        std::span<uint8_t> registers, std::span<float> below) {
    const int count = static_cast<int>(registers.size());
    const int step = right_to_left ? -1 : 1;
    const bool down = below.size() >= 3 * registers.size();
    float along[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const int x = right_to_left ? count - 1 - k : k;
        const float* pixel = &rgb[3 * static_cast<size_t>(x)];
        const Rgb target = bounded(Rgb{pixel[0] + along[0], pixel[1] + along[1], pixel[2] + along[2], 0});
        Lanes distance[2];
        distances<false>(target, choices, distance);
        const int reg = index_of(distance, smallest_value(distance));
        registers[x] = static_cast<uint8_t>(reg);
        for (int c = 0; c < 3; ++c) {
            const float error = (target[c] - choices.colour[reg][c]) * strength;
            diffuse_error(error, static_cast<size_t>(c), x, step, count, down, along[c], below);
        }
    }
}

}  // namespace

#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX-512 or AVX2 copy at load time
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void map_line(std::span<const float> rgb, const MsxPalette& palette, uint16_t allowed, float strength,
              bool right_to_left, std::span<uint8_t> registers, std::span<float> below) {
    const int count = static_cast<int>(registers.size());
    if (count == 0 || rgb.size() < 3 * registers.size()) return;  // nothing to map, or too few targets
    const Choices choices = choices_of(palette, allowed);
    if (!(strength > 0)) return nearest_line(rgb, choices, strength, right_to_left, registers, below);
    const bool down = below.size() >= 3 * registers.size();
    if (right_to_left && down) return dither_line<-1, true>(rgb.data(), choices, strength, count, registers.data(), below.data());
    if (right_to_left) return dither_line<-1, false>(rgb.data(), choices, strength, count, registers.data(), nullptr);
    if (down) return dither_line<1, true>(rgb.data(), choices, strength, count, registers.data(), below.data());
    dither_line<1, false>(rgb.data(), choices, strength, count, registers.data(), nullptr);
}

uint16_t registers_used(std::span<const uint8_t> registers) {
    uint16_t used = 0;
    for (uint8_t reg : registers) used = static_cast<uint16_t>(used | 1u << (reg & 15));
    return used;
}
