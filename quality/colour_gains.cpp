// Each colour's gain over a line's nearest registers, from the few colours
// near each pixel: the bound by which best_swap prices only colours that may win.
#include <algorithm>

#include "quality/swap_search.h"

namespace {

// Each channel's lowest and highest target. Eight pixels are three vectors,
// lane k of vector j holding channel (8 j + k) mod 3.
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void target_bounds(const LineTargets& line, float (&lowest)[3], float (&highest)[3]) {
    Lanes low[3], high[3];
    for (int j = 0; j < 3; ++j)
        for (int lane = 0; lane < LANES; ++lane) low[j][lane] = 255, high[j][lane] = 0;
    const auto floats = 3 * static_cast<size_t>(line.count);
    size_t at = 0;
    for (; at + 3 * LANES <= floats; at += 3 * LANES)
        for (int j = 0; j < 3; ++j) {
            Lanes v;
            __builtin_memcpy(&v, &line.target[at + static_cast<size_t>(j) * LANES], sizeof v);
            low[j] = v < low[j] ? v : low[j];
            high[j] = v > high[j] ? v : high[j];
        }
    for (int c = 0; c < 3; ++c) lowest[c] = 255, highest[c] = 0;
    for (int j = 0; j < 3; ++j)
        for (int lane = 0; lane < LANES; ++lane) {
            const int c = (LANES * j + lane) % 3;
            lowest[c] = std::min(lowest[c], low[j][lane]);
            highest[c] = std::max(highest[c], high[j][lane]);
        }
    for (; at < floats; ++at) {
        const auto c = at % 3;
        lowest[c] = std::min(lowest[c], line.target[at]);
        highest[c] = std::max(highest[c], line.target[at]);
    }
}

}  // namespace

LevelRange useful_levels(const LineTargets& line) {
    float lowest[3], highest[3];
    target_bounds(line, lowest, highest);
    LevelRange range;
    for (int c = 0; c < 3; ++c) {
        range.low[c] = 0;
        while (range.low[c] + 1 < LEVELS && shown(static_cast<uint8_t>(range.low[c] + 1)) <= lowest[c]) ++range.low[c];
        range.high[c] = LEVELS - 1;
        while (range.high[c] > 0 && shown(static_cast<uint8_t>(range.high[c] - 1)) >= highest[c]) --range.high[c];
        range.high[c] = std::max(range.high[c], range.low[c]);
    }
    return range;
}

namespace {

// A pixel's squared distance to each of the eight levels (`value`, as shown)
// of one channel, as set_targets computes them.
__attribute__((always_inline)) inline Lanes level_distances(const Lanes& value, float target) {
    const Lanes d = value - target;
    return d * d;
}

// The lanes of a comparison as bits, lane k as bit k, within `range` (bits).
__attribute__((always_inline)) inline unsigned lane_bits(const Ints& is, unsigned range) {
    Ints bits = is & Ints{1, 2, 4, 8, 16, 32, 64, 128};
    bits |= LANE_SHUFFLE(bits, 4, 5, 6, 7, 0, 1, 2, 3);
    bits |= LANE_SHUFFLE(bits, 2, 3, 0, 1, 6, 7, 4, 5);
    bits |= LANE_SHUFFLE(bits, 1, 0, 3, 2, 5, 4, 7, 6);
    int32_t all[LANES];
    __builtin_memcpy(all, &bits, sizeof all);
    return static_cast<unsigned>(all[0]) & range;
}

// Adds one pixel's gains to `gain` (one vector of blues per red and green);
// marks the red and green pairs nearer than e1 alone. The distances are summed
// as the pricing sums them, so a gain of 0 means no pixel nearer to the bit.
__attribute__((always_inline)) inline void add_pixel_gains(const Lanes& value, const float* target, float e1,
                                                           const unsigned (&range)[2], Lanes (&gain)[LEVELS * LEVELS],
                                                           bool (&pair_nearer)[LEVELS * LEVELS]) {
    const Lanes red = level_distances(value, target[0]);
    // Green's distance only adds to red's: a red no nearer than e1 alone is out.
    unsigned reds = lane_bits(red < e1, range[0]);
    if (reds == 0) return;
    const Lanes green = level_distances(value, target[1]), blue = level_distances(value, target[2]);
    float red_of[LANES];
    __builtin_memcpy(red_of, &red, sizeof red_of);
    const Lanes zero = {};
    for (; reds != 0; reds &= reds - 1) {
        const int r = __builtin_ctz(reds);
        const Lanes red_green = red_of[r] + green;
        unsigned greens = lane_bits(red_green < e1, range[1]);
        if (greens == 0) continue;
        float rg_of[LANES];
        __builtin_memcpy(rg_of, &red_green, sizeof rg_of);
        for (; greens != 0; greens &= greens - 1) {
            const int g = __builtin_ctz(greens);
            pair_nearer[r * LEVELS + g] = true;
            const Lanes d = rg_of[g] + blue;
            gain[r * LEVELS + g] += d < e1 ? e1 - d : zero;
        }
    }
}

}  // namespace

#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void colour_gains(const LineTargets& line, const Nearest& nearest, const LevelRange& levels, ColourGains& gains) {
    Lanes value;
    for (int level = 0; level < LEVELS; ++level) value[level] = shown(static_cast<uint8_t>(level));
    unsigned range[2];
    for (int c = 0; c < 2; ++c) range[c] = (2u << levels.high[c]) - (1u << levels.low[c]);
    Lanes gain[LEVELS * LEVELS] = {};
    bool pair_nearer[LEVELS * LEVELS] = {};
    for (int p = 0; p < line.count; ++p)
        add_pixel_gains(value, &line.target[3 * static_cast<size_t>(p)], nearest.e1[static_cast<size_t>(p)], range, gain,
                        pair_nearer);
    gains.nearer.clear();
    gains.far.clear();
    for (int r = levels.low[0]; r <= levels.high[0]; ++r)
        for (int g = levels.low[1]; g <= levels.high[1]; ++g) {
            if (!pair_nearer[r * LEVELS + g]) continue;
            for (int b = levels.low[2]; b <= levels.high[2]; ++b) {
                const int colour = r * 64 + g * 8 + b;
                gains.gain[colour] = gain[r * LEVELS + g][b];
                (gains.gain[colour] > 0 ? gains.nearer : gains.far).push_back(colour);
            }
        }
}
