// The exact best single register change for a line. With e1 and e2 a pixel's
// nearest and second-nearest register distances and b its nearest register, the
// line's error after register r := c is
//   sum over all pixels of min(e1, d(c, p))
//   + sum over pixels with b = r of min(e2, d(c, p)) - min(e1, d(c, p)),
// so one pass over the line's pixels prices a colour against every register.
// Only the colours that may win are priced: what a colour keeps (the first
// sum) is the line's total less its gain (colour_gains) within a slack either
// way, and its change (the second) is summed over the changeable registers'
// pixels alone, to the bit. So the colours are first bounded, from the
// greatest gain down until a colour's keeping alone errs more than the least
// upper bound found; then priced in full from the least lower bound up until
// none left can beat the best error.
// Pixels are grouped by b and each group padded to whole vectors (padding has
// e1 = e2 = 0 and adds nothing), so the inner loops run on plain vectors.
#include <algorithm>
#include <cmath>
#include <limits>

#include "quality/swap_search.h"

namespace {

// Tables are plain floats, a whole number of vectors long; loads make no
// assumption on their alignment.
__attribute__((always_inline)) inline Lanes load(const float* at) {
    Lanes v;
    __builtin_memcpy(&v, at, sizeof v);
    return v;
}

__attribute__((always_inline)) inline float lane_sum(const Lanes& v) {
    float sum = 0;
    for (int lane = 0; lane < LANES; ++lane) sum += v[lane];
    return sum;
}

struct Grouped {
    int group_begin[MSX_REGISTER_COUNT + 1] = {};  // in vectors
    std::vector<float> e1, e2;
    std::array<std::vector<float>, 3> target;
    // The distance of each slot to each level, made when a colour first needs it.
    std::array<std::vector<float>, 3 * LEVELS> level_distance;
    uint32_t made = 0;             // one bit per level table made whole
    uint32_t made_changeable = 0;  // one bit per table made at least in the changeable registers' groups
};

typedef uint8_t Bytes __attribute__((vector_size(32)));
typedef uint64_t Words __attribute__((vector_size(32)));

// The sum of a vector's 32 bytes.
__attribute__((always_inline)) inline int byte_sum(const Bytes& bytes) {
    Words w = reinterpret_cast<Words>(bytes);
    w = (w & 0x00FF00FF00FF00FFu) + (w >> 8 & 0x00FF00FF00FF00FFu);
    w = (w & 0x0000FFFF0000FFFFu) + (w >> 16 & 0x0000FFFF0000FFFFu);
    w = (w & 0xFFFFFFFFu) + (w >> 32);
    return static_cast<int>(w[0] + w[1] + w[2] + w[3]);
}

// How many pixels name each register as their nearest: 32 pixels at a time,
// eight registers' matches tallied per byte (a byte counts at most 255 rounds
// before it is summed).
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void count_nearest(const uint8_t* best, size_t count, int (&counts)[MSX_REGISTER_COUNT]) {
    constexpr size_t AT_ONCE = sizeof(Bytes);
    const size_t whole = count / AT_ONCE * AT_ONCE;
    for (int first = 0; first < MSX_REGISTER_COUNT; first += 8)
        for (size_t p = 0; p < whole;) {
            Bytes tally[8] = {};
            for (int round = 0; round < 255 && p < whole; ++round, p += AT_ONCE) {
                Bytes v;
                __builtin_memcpy(&v, best + p, sizeof v);
                for (int k = 0; k < 8; ++k) tally[k] -= reinterpret_cast<Bytes>(v == static_cast<uint8_t>(first + k));
            }
            for (int k = 0; k < 8; ++k) counts[first + k] += byte_sum(tally[k]);
        }
    for (size_t p = whole; p < count; ++p) ++counts[best[p]];
}

// Pixels in the order of their nearest register, each group padded to a whole vector.
void group_pixels(const LineTargets& line, const Nearest& nearest, Grouped& grouped) {
    int counts[MSX_REGISTER_COUNT] = {};
    count_nearest(nearest.best.data(), static_cast<size_t>(line.count), counts);
    int slot_begin[MSX_REGISTER_COUNT];
    int vectors = 0;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        grouped.group_begin[reg] = vectors;
        slot_begin[reg] = vectors * LANES;
        vectors += (counts[reg] + LANES - 1) / LANES;
    }
    grouped.group_begin[MSX_REGISTER_COUNT] = vectors;
    const auto size = static_cast<size_t>(vectors) * LANES;
    grouped.e1.resize(size);
    grouped.e2.resize(size);
    for (auto& channel : grouped.target) channel.resize(size);
    // Each group's last vector cleared first, so that its padding is left with
    // e1 = e2 = 0; the pixels then fill every other slot.
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        if (counts[reg] % LANES == 0) continue;
        const auto last = static_cast<size_t>(grouped.group_begin[reg + 1] - 1) * LANES;
        const Lanes zero = {};
        __builtin_memcpy(&grouped.e1[last], &zero, sizeof zero);
        __builtin_memcpy(&grouped.e2[last], &zero, sizeof zero);
        for (auto& channel : grouped.target) __builtin_memcpy(&channel[last], &zero, sizeof zero);
    }
    for (int p = 0; p < line.count; ++p) {
        const auto slot = static_cast<size_t>(slot_begin[nearest.best[p]]++);
        grouped.e1[slot] = nearest.e1[p];
        grouped.e2[slot] = nearest.e2[p];
        for (size_t c = 0; c < 3; ++c) grouped.target[c][slot] = line.target[3 * static_cast<size_t>(p) + c];
    }
    grouped.made = grouped.made_changeable = 0;
}

// A level's distances from the slots `begin` to `end`.
__attribute__((always_inline)) inline void fill_level(const std::vector<float>& target, float value, size_t begin, size_t end,
                                                      float* row) {
    // Groups begin and end on whole vectors.
    for (size_t k = begin; k < end; k += LANES) {
        const Lanes d = value - load(target.data() + k);
        const Lanes square = d * d;
        __builtin_memcpy(row + k, &square, sizeof square);
    }
}

// A level's table made, whole or (`changeable` given) only in the groups of
// the registers in it: what pricing a colour in full, or its change alone, reads.
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void make_level_table(Grouped& grouped, int table, uint16_t changeable) {
    std::vector<float>& row = grouped.level_distance[static_cast<size_t>(table)];
    const std::vector<float>& target = grouped.target[static_cast<size_t>(table / LEVELS)];
    row.resize(target.size());
    const float value = shown(static_cast<uint8_t>(table % LEVELS));
    if (changeable == 0) {
        fill_level(target, value, 0, target.size(), row.data());
        grouped.made |= 1u << table;
    } else {
        for (unsigned regs = changeable; regs != 0; regs &= regs - 1) {
            const int reg = __builtin_ctz(regs);
            fill_level(target, value, static_cast<size_t>(grouped.group_begin[reg]) * LANES,
                       static_cast<size_t>(grouped.group_begin[reg + 1]) * LANES, row.data());
        }
    }
    grouped.made_changeable |= 1u << table;
}

// A colour's three level tables, made when first needed.
__attribute__((always_inline)) inline void colour_tables(Grouped& grouped, int colour, uint16_t changeable,
                                                         const float* (&level)[3]) {
    for (int c = 0; c < 3; ++c) {
        const int table = c * LEVELS + (colour >> (6 - 3 * c) & 7);
        if (!((changeable != 0 ? grouped.made_changeable : grouped.made) >> table & 1))
            make_level_table(grouped, table, changeable);
        level[c] = grouped.level_distance[static_cast<size_t>(table)].data();
    }
}

__attribute__((always_inline)) inline Lanes distance_at(const float* const (&level)[3], size_t at) {
    return load(level[0] + at) + load(level[1] + at) + load(level[2] + at);
}

// What a slot of a register's group adds to its change when the register
// goes: min(e2, d) - min(e1, d), with m1 = min(e1, d).
__attribute__((always_inline)) inline Lanes change_at(const Lanes& e2, const Lanes& d, const Lanes& m1) {
    return (e2 < d ? e2 : d) - m1;
}

// For N colours (the distance tables of each one's red, green and blue): the
// sum of min(e1, d) over all pixels and, per changeable register, its group's
// sum of min(e2, d) - min(e1, d). Several colours at once read each pixel's e1
// and e2 once. Each colour's sums run in the same order whatever its company.
constexpr int COLOURS_AT_ONCE = 4;

template <int N>
__attribute__((always_inline)) inline void price_colours(const Grouped& g, const float* const (*level)[3],
                                                         uint16_t changeable, double* kept,
                                                         float (*group_change)[MSX_REGISTER_COUNT]) {
    Lanes all[N] = {};
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        Lanes change[N] = {};
        const bool priced = changeable >> reg & 1;
        for (int v = g.group_begin[reg]; v < g.group_begin[reg + 1]; ++v) {
            const size_t at = static_cast<size_t>(v) * LANES;
            const Lanes e1 = load(g.e1.data() + at);
            if (priced) {
                const Lanes e2 = load(g.e2.data() + at);
                for (int n = 0; n < N; ++n) {
                    const Lanes d = distance_at(level[n], at);
                    const Lanes m1 = e1 < d ? e1 : d;
                    all[n] += m1;
                    change[n] += change_at(e2, d, m1);
                }
            } else {
                for (int n = 0; n < N; ++n) {
                    const Lanes d = distance_at(level[n], at);
                    all[n] += e1 < d ? e1 : d;
                }
            }
        }
        for (int n = 0; n < N; ++n) group_change[n][reg] = priced ? lane_sum(change[n]) : 0.0f;
    }
    for (int n = 0; n < N; ++n) kept[n] = lane_sum(all[n]);
}

// The swap chosen is the least error below the threshold, the first of equals
// in the order colour, then register: what pricing every colour in that order
// with `<` would keep, whatever order the colours are priced in.
struct Choice {
    Swap best;
    double threshold;
};

void consider(Choice& choice, int reg, int colour, double error) {
    if (!(error < choice.threshold)) return;
    Swap& best = choice.best;
    if (best.reg < 0 || error < best.error ||
        (error == best.error && (colour < best.colour || (colour == best.colour && reg < best.reg))))
        best = {reg, colour, error};
}

// Prices up to COLOURS_AT_ONCE colours and considers each (register, colour).
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void price_batch(const Grouped& grouped, const float* const (*level)[3], const int* colours, int count,
                 uint16_t changeable, const RegisterCosts& costs, Choice& choice) {
    double kept[COLOURS_AT_ONCE];
    float group_change[COLOURS_AT_ONCE][MSX_REGISTER_COUNT];
    switch (count) {
        case 1: price_colours<1>(grouped, level, changeable, kept, group_change); break;
        case 2: price_colours<2>(grouped, level, changeable, kept, group_change); break;
        case 3: price_colours<3>(grouped, level, changeable, kept, group_change); break;
        default: price_colours<4>(grouped, level, changeable, kept, group_change); break;
    }
    for (int n = 0; n < count; ++n)
        for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg)
            if (changeable >> reg & 1)
                consider(choice, reg, colours[n], kept[n] + group_change[n][reg] + costs[static_cast<size_t>(reg)]);
}

// Prices the colours of `list` in batches.
void price_list(Grouped& grouped, std::span<const int> list, uint16_t changeable, const RegisterCosts& costs,
                Choice& choice) {
    for (size_t next = 0; next < list.size();) {
        int colours[COLOURS_AT_ONCE];
        const float* level[COLOURS_AT_ONCE][3];
        int count = 0;
        for (; count < COLOURS_AT_ONCE && next < list.size(); ++next, ++count) {
            colours[count] = list[next];
            colour_tables(grouped, list[next], 0, level[count]);
        }
        price_batch(grouped, level, colours, count, changeable, costs, choice);
    }
}

// The least a colour's swap adds to the line's error beyond what it keeps:
// over the changeable registers, the change of its group (as price_colours
// sums it, to the bit) plus its cost.
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
double least_change(const Grouped& g, const float* const (&level)[3], uint16_t changeable, const RegisterCosts& costs) {
    double least = std::numeric_limits<double>::infinity();
    for (unsigned regs = changeable; regs != 0; regs &= regs - 1) {
        const int reg = __builtin_ctz(regs);
        Lanes change = {};
        for (int v = g.group_begin[reg]; v < g.group_begin[reg + 1]; ++v) {
            const size_t at = static_cast<size_t>(v) * LANES;
            const Lanes e1 = load(g.e1.data() + at), d = distance_at(level, at);
            change += change_at(load(g.e2.data() + at), d, e1 < d ? e1 : d);
        }
        least = std::min(least, static_cast<double>(lane_sum(change)) + costs[static_cast<size_t>(reg)]);
    }
    return least;
}

// A colour that may win, and the least its swaps can err.
struct Candidate {
    double low;
    int colour;
};

// The colours of `order` (the greatest gain first) that may win. What a colour
// keeps is its line's total less its gain within `slack` either way, so its
// error lies within slack of that plus its least change: once a colour's
// keeping alone errs more than the least upper bound found, none after can win.
void bound_colours(Grouped& grouped, const ColourGains& gains, std::span<const int> order, double total, double slack,
                   uint16_t changeable, const RegisterCosts& costs, double threshold, std::vector<Candidate>& found) {
    found.clear();
    double least_high = std::numeric_limits<double>::infinity();
    for (const int colour : order) {
        const double keeps = total - gains.gain[colour];
        if (keeps - slack >= threshold || keeps - slack > least_high) break;
        const float* level[3];
        colour_tables(grouped, colour, changeable, level);
        const double change = least_change(grouped, level, changeable, costs);
        const double low = keeps - slack + change;
        least_high = std::min(least_high, keeps + slack + change);
        if (low < threshold && low <= least_high) found.push_back({low, colour});
    }
}

// The candidates priced in full from the least bound up, until no bound left
// can beat the choice.
void price_candidates(Grouped& grouped, std::vector<Candidate>& found, uint16_t changeable, const RegisterCosts& costs,
                      Choice& choice) {
    std::sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
        return a.low < b.low || (a.low == b.low && a.colour < b.colour);
    });
    for (const Candidate& candidate : found) {
        if (candidate.low >= choice.threshold || (choice.best.reg >= 0 && candidate.low > choice.best.error)) break;
        const float* level[1][3];
        colour_tables(grouped, candidate.colour, 0, level[0]);
        price_batch(grouped, level, &candidate.colour, 1, changeable, costs, choice);
    }
}

// The float sum of e1 in the pricing's own order: what a colour that is no
// nearer than e1 to any pixel keeps, to the last bit.
double kept_by_far_colours(const Grouped& grouped) {
    Lanes all = {};
    for (int v = 0; v < grouped.group_begin[MSX_REGISTER_COUNT]; ++v) all += load(grouped.e1.data() + static_cast<size_t>(v) * LANES);
    return lane_sum(all);
}

// A colour nearer to no pixel than e1 errs at least kept + cost (the change is
// a sum of terms >= 0, and rounding keeps that order); none of them can win
// when that reaches the threshold for every changeable register.
bool far_colours_can_win(const Grouped& grouped, uint16_t changeable, const RegisterCosts& costs, double threshold) {
    const double kept = kept_by_far_colours(grouped);
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg)
        if ((changeable >> reg & 1) && kept + costs[static_cast<size_t>(reg)] < threshold) return true;
    return false;
}

// The colours with a gain that bound_colours may reach, the greatest first
// (their bounds then rise along the list). The colour of the greatest gain is
// bounded first: its upper bound is one that bound_colours finds, so a colour
// whose keeping alone errs more is left out before the sort, which orders the
// rest as integers (a positive float's bits rising with it).
std::span<const int> by_gain(Grouped& grouped, ColourGains& gains, double total, double slack, uint16_t changeable,
                             const RegisterCosts& costs) {
    if (gains.nearer.empty()) return {};
    int top = gains.nearer[0];
    for (const int colour : gains.nearer) top = gains.gain[colour] > gains.gain[top] ? colour : top;
    const float* level[3];
    colour_tables(grouped, top, changeable, level);
    const double reach = (total - gains.gain[top]) + slack + least_change(grouped, level, changeable, costs);
    thread_local std::vector<uint64_t> keys;
    keys.clear();
    for (const int colour : gains.nearer) {
        const double keeps = total - gains.gain[colour];
        if (keeps - slack > reach) continue;
        uint32_t bits;
        __builtin_memcpy(&bits, &gains.gain[colour], sizeof bits);
        keys.push_back(static_cast<uint64_t>(~bits) << 32 | static_cast<uint32_t>(colour));
    }
    std::sort(keys.begin(), keys.end());
    for (size_t k = 0; k < keys.size(); ++k) gains.nearer[k] = static_cast<int>(keys[k] & 0xFFFF);
    return std::span<const int>(gains.nearer).first(keys.size());
}

void price_all_colours(const LineTargets& line, const Nearest& nearest, uint16_t changeable, const RegisterCosts& costs,
                       Choice& choice) {
    thread_local Grouped grouped;
    group_pixels(line, nearest, grouped);
    thread_local ColourGains gains;
    colour_gains(line, nearest, gains);
    // How far the pricing's float sums may fall below the exact ones (their
    // chains are the vectors and the lanes long), and the gains' own rounding, twice over.
    const double vectors = grouped.group_begin[MSX_REGISTER_COUNT];
    const double slack = 2 * ((vectors + 2 * LANES) * std::ldexp(1.0, -24) * nearest.total + gains.error) + 1e-3;
    thread_local std::vector<Candidate> found;
    bound_colours(grouped, gains, by_gain(grouped, gains, nearest.total, slack, changeable, costs), nearest.total, slack,
                  changeable, costs, choice.threshold, found);
    price_candidates(grouped, found, changeable, costs, choice);
    if (far_colours_can_win(grouped, changeable, costs, choice.threshold)) {
        thread_local std::vector<int> far;
        far.clear();
        for (int pair = 0; pair < LEVELS * LEVELS; ++pair)
            for (unsigned blues = gains.far[pair]; blues != 0; blues &= blues - 1) far.push_back(pair * LEVELS + __builtin_ctz(blues));
        price_list(grouped, far, changeable, costs, choice);
    }
}

}  // namespace

Swap best_swap(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, uint16_t changeable,
               const RegisterCosts& costs) {
    changeable &= allowed;
    const Nearest& nearest = nearest_of(line, palette, allowed);
    // Far below the error's own rounding, so that ties keep the current palette.
    Choice choice{{-1, 0, nearest.total}, nearest.total - 1e-3 - nearest.total * 1e-6};
    if (changeable == 0 || line.count == 0) return choice.best;
    price_all_colours(line, nearest, changeable, costs, choice);
    return choice.best;
}
