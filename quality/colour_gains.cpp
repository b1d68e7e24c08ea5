// Each colour's gain over a line's nearest registers, from the few colours
// near each pixel: the bound by which best_swap prices only colours that may win.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "quality/swap_search.h"

namespace {

// Per channel, the levels worth trying. A level below the lowest target's
// bracket is farther from every pixel than the level above it, and likewise at
// the top, so a colour using it never beats the colour one level inward.
struct LevelRange {
    int low[3];
    int high[3];
};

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

// A pixel's squared distance to each of the eight levels (`value`, as shown)
// of one channel, as set_targets computes them.
__attribute__((always_inline)) inline Lanes level_distances(const Lanes& value, float target) {
    const Lanes d = value - target;
    return d * d;
}

struct GainTables;
#if defined(__x86_64__) && !defined(__clang__)
// Declared before lane_bits: GCC declares its AVX builtins only once a
// function for AVX is declared.
__attribute__((target("avx2"))) void gains_with_avx2(const LineTargets& line, const Nearest& nearest, GainTables& tables,
                                                     ColourGains& gains);
#endif

// The lanes of a comparison as bits, lane k as bit k, within `range` (bits):
// with AVX one instruction (only ever inlined into gains_with_avx2), else
// folded by shuffles.
template <bool AVX>
__attribute__((always_inline)) inline unsigned lane_bits(const Ints& is, unsigned range) {
#if defined(__x86_64__) && !defined(__clang__)
    if constexpr (AVX) return static_cast<unsigned>(__builtin_ia32_movmskps256(reinterpret_cast<Lanes>(is))) & range;
#endif
    Ints bits = is & Ints{1, 2, 4, 8, 16, 32, 64, 128};
    bits |= LANE_SHUFFLE(bits, 4, 5, 6, 7, 0, 1, 2, 3);
    bits |= LANE_SHUFFLE(bits, 2, 3, 0, 1, 6, 7, 4, 5);
    bits |= LANE_SHUFFLE(bits, 1, 0, 3, 2, 5, 4, 7, 6);
    int32_t all[LANES];
    __builtin_memcpy(all, &bits, sizeof all);
    return static_cast<unsigned>(all[0]) & range;
}

// One line's gains, kept from one search to the next: a search of the same
// targets (line_changes searches a line two or three times, one register
// changed in between) redoes only the pixels whose e1 changed.
struct PairGains {
    Lanes gain;      // one lane per blue
    Ints count;      // the pixels nearer than e1: a gain is 0 exactly when there are none
    int pixels = 0;  // the pixels nearer than e1 in red and green alone
};
struct GainTables {
    std::vector<float> target, e1;  // the line and each pixel's e1 the tables hold
    LevelRange levels;              // the line's useful levels
    PairGains pair[LEVELS * LEVELS];  // per red and green
    double mass = 0;        // the sum of the sizes of all terms added or taken
    double operations = 0;  // the terms added or taken, at most, per entry
};

// Adds (SIGN 1) or takes back (SIGN -1) one pixel's gains. The distances are
// summed as the pricing sums them, so a count of 0 means no pixel nearer to the bit.
template <int SIGN, bool AVX>
__attribute__((always_inline)) inline void add_pixel_gains(const Lanes& value, const float* target, float e1,
                                                           const unsigned (&range)[2], GainTables& tables) {
    const Lanes red = level_distances(value, target[0]);
    // Green's distance only adds to red's: a red no nearer than e1 alone is out.
    unsigned reds = lane_bits<AVX>(red < e1, range[0]);
    if (reds == 0) return;
    const Lanes green = level_distances(value, target[1]), blue = level_distances(value, target[2]);
    const Lanes zero = {};
    for (; reds != 0; reds &= reds - 1) {
        const int r = __builtin_ctz(reds);
        const Lanes red_green = red[r] + green;
        PairGains* const pairs = tables.pair + r * LEVELS;  // the pairs of this red, by green
        for (unsigned greens = lane_bits<AVX>(red_green < e1, range[1]); greens != 0; greens &= greens - 1) {
            const int g = __builtin_ctz(greens);
            const Lanes d = red_green[g] + blue;
            const Ints nearer = d < e1;  // -1 where nearer
            const Lanes term = nearer ? e1 - d : zero;
            PairGains& gains = pairs[g];
            if (SIGN > 0) {
                gains.gain += term;
                gains.count -= nearer;
                ++gains.pixels;
            } else {
                gains.gain -= term;
                gains.count += nearer;
                --gains.pixels;
            }
        }
    }
}

// The bits of the levels from low to high of a channel.
unsigned level_bits(const LevelRange& levels, int channel) {
    return (2u << levels.high[channel]) - (1u << levels.low[channel]);
}

// The tables made afresh for the line (its useful levels with them), or
// brought up to its pixels' e1 now.
template <bool AVX>
__attribute__((always_inline)) inline void update_tables(const LineTargets& line, const Nearest& nearest, GainTables& tables) {
    Lanes value;
    for (int level = 0; level < LEVELS; ++level) value[level] = shown(static_cast<uint8_t>(level));
    const auto count = static_cast<size_t>(line.count);
    // Bit for bit: a target that differs only as -0 from 0 is made afresh, as any other.
    const bool same = tables.target.size() == 3 * count && tables.e1.size() == count &&
                      (count == 0 || std::memcmp(tables.target.data(), line.target.data(), 3 * count * sizeof(float)) == 0);
    if (!same) {
        tables.levels = useful_levels(line);
        const unsigned range[2] = {level_bits(tables.levels, 0), level_bits(tables.levels, 1)};
        tables.target.assign(line.target.begin(), line.target.begin() + static_cast<std::ptrdiff_t>(3 * count));
        tables.e1.assign(nearest.e1.begin(), nearest.e1.begin() + static_cast<std::ptrdiff_t>(count));
        for (PairGains& pair : tables.pair) pair.gain = Lanes{}, pair.count = Ints{}, pair.pixels = 0;
        for (size_t p = 0; p < count; ++p) add_pixel_gains<1, AVX>(value, &line.target[3 * p], nearest.e1[p], range, tables);
        tables.mass = nearest.total;  // the sum of e1
        tables.operations = static_cast<double>(count);
        return;
    }
    const unsigned range[2] = {level_bits(tables.levels, 0), level_bits(tables.levels, 1)};
    for (size_t p = 0; p < count; p += LANES) {
        // Most pixels keep their e1: eight of them passed by at once.
        if (p + LANES <= count) {
            Lanes before, now;
            __builtin_memcpy(&before, &tables.e1[p], sizeof before);
            __builtin_memcpy(&now, &nearest.e1[p], sizeof now);
            if (!any_lane(before != now)) continue;
        }
        for (size_t q = p; q < p + LANES && q < count; ++q) {
            const float before = tables.e1[q], now = nearest.e1[q];
            if (before == now) continue;
            add_pixel_gains<-1, AVX>(value, &line.target[3 * q], before, range, tables);
            add_pixel_gains<1, AVX>(value, &line.target[3 * q], now, range, tables);
            tables.e1[q] = now;
            tables.mass += static_cast<double>(before) + now;
            tables.operations += 2;
        }
    }
}

// The gains brought up to date and listed.
template <bool AVX>
__attribute__((always_inline)) inline void gains_of_line(const LineTargets& line, const Nearest& nearest, GainTables& tables,
                                                         ColourGains& gains) {
    update_tables<AVX>(line, nearest, tables);
    const LevelRange& levels = tables.levels;
    const unsigned blues = level_bits(levels, 2);
    // Each term rounds by at most its size x 2^-24, and each sum of them by the
    // sizes summed so far: a float gain is within this of the exact one.
    gains.error = (tables.operations + 2) * std::ldexp(1.0, -24) * tables.mass;
    // Taking terms back leaves rounding behind: made afresh before it grows far.
    if (tables.operations > 8.0 * line.count) tables.target.clear();
    gains.nearer.clear();
    std::fill(std::begin(gains.far), std::end(gains.far), uint8_t{0});
    for (int r = levels.low[0]; r <= levels.high[0]; ++r)
        for (int g = levels.low[1]; g <= levels.high[1]; ++g) {
            const int pair = r * LEVELS + g;
            if (tables.pair[pair].pixels == 0) continue;
            // The pair's eight colours in a row, their gains stored at once.
            const Lanes gain = tables.pair[pair].gain, zero = {};
            const Lanes positive = gain > zero ? gain : zero;
            __builtin_memcpy(&gains.gain[pair * LEVELS], &positive, sizeof positive);
            const unsigned nearer = lane_bits<AVX>(tables.pair[pair].count > 0, blues);
            for (unsigned bits = nearer; bits != 0; bits &= bits - 1) gains.nearer.push_back(pair * LEVELS + __builtin_ctz(bits));
            gains.far[pair] = static_cast<uint8_t>(blues & ~nearer);
        }
}

#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target("avx2"))) void gains_with_avx2(const LineTargets& line, const Nearest& nearest, GainTables& tables,
                                                     ColourGains& gains) {
    gains_of_line<true>(line, nearest, tables, gains);
}
#endif

void plain_gains(const LineTargets& line, const Nearest& nearest, GainTables& tables, ColourGains& gains) {
    gains_of_line<false>(line, nearest, tables, gains);
}

}  // namespace

// The AVX2 copy where the machine runs it (as target_clones would pick, but
// with the lanes' bits in one instruction), else the portable one.
void colour_gains(const LineTargets& line, const Nearest& nearest, ColourGains& gains) {
    thread_local GainTables tables;
#if defined(__x86_64__) && !defined(__clang__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) return gains_with_avx2(line, nearest, tables, gains);
#endif
    plain_gains(line, nearest, tables, gains);
}
