// The register change search as it was before its pruning, every useful colour
// priced against every changeable register: the reference the pruned search
// must equal to the last bit (the same swap, ties included, and the same error).
#include <algorithm>
#include <limits>

#include "plain_best_swap.h"

// The vector helpers are internal to this file and inlined into the kernel, so
// their calling convention never crosses a compiled boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

typedef float Lanes __attribute__((vector_size(32)));
constexpr int WIDTH = 8;

// Tables are plain floats, a whole number of vectors long; loads make no
// assumption on their alignment.
__attribute__((always_inline)) inline Lanes load(const float* at) {
    Lanes v;
    __builtin_memcpy(&v, at, sizeof v);
    return v;
}

struct Grouped {
    int group_begin[MSX_REGISTER_COUNT + 1] = {};  // in vectors
    std::vector<float> e1, e2;
    std::array<std::vector<float>, 3 * LEVELS> level_distance;
};

// Pixels in the order of their nearest register, each group padded to a whole
// vector; the level tables are then made afresh in that order.
void group_pixels(const LineTargets& line, const Nearest& nearest, Grouped& grouped) {
    int counts[MSX_REGISTER_COUNT] = {};
    for (int p = 0; p < line.count; ++p) ++counts[nearest.best[p]];
    int slot_begin[MSX_REGISTER_COUNT];
    int vectors = 0;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        grouped.group_begin[reg] = vectors;
        slot_begin[reg] = vectors * WIDTH;
        vectors += (counts[reg] + WIDTH - 1) / WIDTH;
    }
    grouped.group_begin[MSX_REGISTER_COUNT] = vectors;
    const auto size = static_cast<size_t>(vectors) * WIDTH;
    grouped.e1.assign(size, 0.0f);
    grouped.e2.assign(size, 0.0f);
    thread_local std::vector<float> target[3];
    for (auto& channel : target) channel.assign(size, 0.0f);
    for (int p = 0; p < line.count; ++p) {
        const auto slot = static_cast<size_t>(slot_begin[nearest.best[p]]++);
        grouped.e1[slot] = nearest.e1[p];
        grouped.e2[slot] = nearest.e2[p];
        for (int c = 0; c < 3; ++c) target[c][slot] = line.target[3 * static_cast<size_t>(p) + static_cast<size_t>(c)];
    }
    for (int c = 0; c < 3; ++c) {
        for (uint8_t level = 0; level < LEVELS; ++level) {
            std::vector<float>& table = grouped.level_distance[c * LEVELS + level];
            table.resize(size);
            const float value = shown(level);
            for (size_t k = 0; k < size; ++k) table[k] = (value - target[c][k]) * (value - target[c][k]);
        }
    }
}

__attribute__((always_inline)) inline float lane_sum(const Lanes& v) {
    float sum = 0;
    for (int lane = 0; lane < WIDTH; ++lane) sum += v[lane];
    return sum;
}

// For N colours that differ only in blue (their red+green distances in
// `red_green`, each blue level's in `blue[n]`): the sum of min(e1, d) over all
// pixels and, per changeable register, its group's sum of min(e2, d) - min(e1, d).
// Pricing several blues together reads each pixel's e1, e2 and red+green once.
constexpr int BLUES_AT_ONCE = 4;

template <int N>
__attribute__((always_inline)) inline void price_blues(const Grouped& g, const float* red_green,
                                                       const float* const* blue, uint16_t changeable, double* kept,
                                                       float (*group_change)[MSX_REGISTER_COUNT]) {
    Lanes all[N] = {};
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        Lanes change[N] = {};
        const bool priced = changeable >> reg & 1;
        for (int v = g.group_begin[reg]; v < g.group_begin[reg + 1]; ++v) {
            const size_t at = static_cast<size_t>(v) * WIDTH;
            const Lanes rg = load(red_green + at), e1 = load(g.e1.data() + at);
            if (priced) {
                const Lanes e2 = load(g.e2.data() + at);
                for (int n = 0; n < N; ++n) {
                    const Lanes d = rg + load(blue[n] + at);
                    const Lanes m1 = e1 < d ? e1 : d;
                    all[n] += m1;
                    change[n] += (e2 < d ? e2 : d) - m1;
                }
            } else {
                for (int n = 0; n < N; ++n) {
                    const Lanes d = rg + load(blue[n] + at);
                    all[n] += e1 < d ? e1 : d;
                }
            }
        }
        for (int n = 0; n < N; ++n) group_change[n][reg] = priced ? lane_sum(change[n]) : 0.0f;
    }
    for (int n = 0; n < N; ++n) kept[n] = lane_sum(all[n]);
}

// Per channel, the levels worth trying. A level below the lowest target's
// bracket is farther from every pixel than the level above it, and likewise at
// the top, so a colour using it never beats the colour one level inward.
struct LevelRange {
    int low[3];
    int high[3];
};

LevelRange useful_levels(const LineTargets& line) {
    LevelRange range;
    for (int c = 0; c < 3; ++c) {
        float lowest = 255, highest = 0;
        for (int p = 0; p < line.count; ++p) {
            const float v = line.target[3 * static_cast<size_t>(p) + static_cast<size_t>(c)];
            lowest = std::min(lowest, v);
            highest = std::max(highest, v);
        }
        range.low[c] = 0;
        while (range.low[c] + 1 < LEVELS && shown(static_cast<uint8_t>(range.low[c] + 1)) <= lowest) ++range.low[c];
        range.high[c] = LEVELS - 1;
        while (range.high[c] > 0 && shown(static_cast<uint8_t>(range.high[c] - 1)) >= highest) --range.high[c];
        range.high[c] = std::max(range.high[c], range.low[c]);
    }
    return range;
}

// Every useful colour priced against every changeable register; the best that beats `best`.
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void price_all_colours(const Grouped& grouped, const LevelRange& levels, uint16_t changeable, double threshold,
                       const RegisterCosts& costs, Swap& best) {
    const auto floats = static_cast<size_t>(grouped.group_begin[MSX_REGISTER_COUNT]) * WIDTH;
    thread_local std::vector<float> red_green;
    red_green.resize(floats);
    for (int red = levels.low[0]; red <= levels.high[0]; ++red) {
        for (int green = levels.low[1]; green <= levels.high[1]; ++green) {
            const float* r = grouped.level_distance[red].data();
            const float* gr = grouped.level_distance[LEVELS + green].data();
            // A red and green that alone are no nearer to any pixel than its
            // nearest register cannot lower the error with any blue: not priced.
            int nearer = 0;
            for (size_t k = 0; k < floats; ++k) {
                red_green[k] = r[k] + gr[k];
                nearer |= red_green[k] < grouped.e1[k];
            }
            if (!nearer) continue;
            for (int first = levels.low[2]; first <= levels.high[2]; first += BLUES_AT_ONCE) {
                const int count = std::min(BLUES_AT_ONCE, levels.high[2] - first + 1);
                const float* blue[BLUES_AT_ONCE];
                for (int n = 0; n < count; ++n) blue[n] = grouped.level_distance[2 * LEVELS + first + n].data();
                double kept[BLUES_AT_ONCE];
                float group_change[BLUES_AT_ONCE][MSX_REGISTER_COUNT];
                switch (count) {
                    case 1: price_blues<1>(grouped, red_green.data(), blue, changeable, kept, group_change); break;
                    case 2: price_blues<2>(grouped, red_green.data(), blue, changeable, kept, group_change); break;
                    case 3: price_blues<3>(grouped, red_green.data(), blue, changeable, kept, group_change); break;
                    default: price_blues<4>(grouped, red_green.data(), blue, changeable, kept, group_change); break;
                }
                for (int n = 0; n < count; ++n) {
                    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
                        if (!(changeable >> reg & 1)) continue;
                        const double error = kept[n] + group_change[n][reg] + costs[static_cast<size_t>(reg)];
                        if (error < threshold && error < best.error) best = {reg, red * 64 + green * 8 + first + n, error};
                    }
                }
            }
        }
    }
}

}  // namespace

Swap plain_best_swap(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, uint16_t changeable,
               const RegisterCosts& costs) {
    changeable &= allowed;
    Nearest nearest;
    find_nearest(line, palette, allowed, nearest);
    Swap best{-1, 0, nearest.total};
    if (changeable == 0 || line.count == 0) return best;
    thread_local Grouped grouped;
    group_pixels(line, nearest, grouped);
    // Far below the error's own rounding, so that ties keep the current palette.
    const double threshold = nearest.total - 1e-3 - nearest.total * 1e-6;
    price_all_colours(grouped, useful_levels(line), changeable, threshold, costs, best);
    return best;
}
