// The tile rows chosen again after the dither: each 8-pixel row in turn takes
// the pair of colours and the pattern that lower the error after a blur of
// sigma 1 (what the eye sees of a dither) plus a weight times the plain error,
// the rest of the picture as it stands; pass after pass, while that pays.
// As in refine.cpp the error filtered by the blur against itself is kept, so
// that a row's trial reads its eight values of it and a move updates a patch.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "quality/output.h"
#include "quality/tile_pairs.h"
#include "quality/tiles.h"

namespace {

constexpr int RADIUS = 2;  // the blur of sigma 1 to 2 sigma, as refine.cpp's (3 gains nothing)
constexpr int SPAN = 2 * RADIUS + 1;
constexpr int REACH = 2 * RADIUS;  // the blur against itself: how far one pixel's error reaches another's
constexpr int WIDE = 2 * REACH + 1;
constexpr int PATCH = TILE_SIDE + 2 * REACH;  // the columns a row's move changes in the kept image
constexpr float LEAST_GAIN = 1e-3f;  // a gain too small to be more than rounding is no change

// A blur of sigma 1 as the figures take it (bench/, tools/metrics.cpp): the
// picture's edge pixels repeated beyond it. Its matrix B along one dimension
// of n pixels, and B'B, which is what the squared sum of a blurred error image
// needs: e . (K e) with K the product of the two dimensions' B'B. Kept per
// pixel as its row of B'B at offsets -REACH..REACH (zero beyond the edges).
std::vector<std::array<float, WIDE>> blur_square(int32_t n) {
    double weight[SPAN], sum = 0;
    for (int k = 0; k < SPAN; ++k) sum += weight[k] = std::exp(-(k - RADIUS) * (k - RADIUS) / 2.0);
    for (double& w : weight) w /= sum;
    std::vector<std::array<float, WIDE>> square(static_cast<size_t>(n));
    for (int32_t out = 0; out < n; ++out) {
        // Row `out` of B: the pixels it reads, edges repeated.
        int32_t from[SPAN];
        for (int k = 0; k < SPAN; ++k) from[k] = std::clamp(out + k - RADIUS, 0, n - 1);
        for (int k = 0; k < SPAN; ++k)
            for (int l = 0; l < SPAN; ++l) {
                const int32_t d = from[l] - from[k];
                square[static_cast<size_t>(from[k])][static_cast<size_t>(d + REACH)] += static_cast<float>(weight[k] * weight[l]);
            }
    }
    return square;
}

// B'B along a line between the pixels of one row (zero beyond REACH).
struct RowKernel {
    float k[TILE_SIDE][TILE_SIDE];
};

struct State {
    int32_t width = 0, height = 0, rows = 0;  // rows: 8-pixel rows a line
    std::vector<std::array<float, WIDE>> across, down;  // blur_square of the width and of the height
    std::vector<RowKernel> within;  // per row of a line
    std::vector<float> source, error;  // 3 x width x height; error: shown minus source
    // K times the error, with REACH zeros all round so that a move's patch never leaves it.
    int32_t padded = 0;
    std::vector<float> filtered;
    std::vector<uint8_t> changed, changed_before;  // per row of each line, in this pass and the last
    float plain = 0;
    double change = 0;
    bool exact = false;  // each pair's best of all patterns, not its pattern pixel by pixel

    size_t at(int32_t x, int32_t y) const { return 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)); }
    float* kept(int32_t x, int32_t y) {
        return &filtered[3 * (static_cast<size_t>(y + REACH) * static_cast<size_t>(padded) + static_cast<size_t>(x + REACH))];
    }
    size_t row_at(int r, int32_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(rows) + static_cast<size_t>(r); }
};

// K times the whole error image, a dimension at a time.
void filter_error(State& state) {
    const int32_t width = state.width, height = state.height;
    const size_t line = 3 * static_cast<size_t>(width);
    std::vector<float> across(state.error.size(), 0.0f);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int32_t k = std::max(x - REACH, 0); k <= std::min(x + REACH, width - 1); ++k) {
                const float w = state.across[static_cast<size_t>(x)][static_cast<size_t>(k - x + REACH)];
                for (size_t c = 0; c < 3; ++c) across[state.at(x, y) + c] += w * state.error[state.at(k, y) + c];
            }
    for (int32_t y = 0; y < height; ++y) {
        float* out = state.kept(0, y);
        for (int32_t k = std::max(y - REACH, 0); k <= std::min(y + REACH, height - 1); ++k) {
            const float w = state.down[static_cast<size_t>(y)][static_cast<size_t>(k - y + REACH)];
            const float* in = &across[static_cast<size_t>(k) * line];
            for (size_t i = 0; i < line; ++i) out[i] += w * in[i];
        }
    }
}

struct ErrorSums {
    double blurred = 0, plain = 0;
};

ErrorSums error_sums(State& state) {
    ErrorSums sums;
    for (int32_t y = 0; y < state.height; ++y)
        for (int32_t x = 0; x < state.width; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const double e = state.error[state.at(x, y) + c];
                sums.blurred += e * state.kept(x, y)[c];
                sums.plain += e * e;
            }
    return sums;
}

double weighted_sum(State& state) {
    const ErrorSums sums = error_sums(state);
    return sums.blurred + state.plain * sums.plain;
}

// With the balance, the plain weight follows the two errors' ratio as they
// stand: a share of each is a dB of each, so the weight trades the same dB as
// the errors fall; the ratio at the start holds the dither's errors, not the
// refinement's. The weighted sum at the new weight.
double balance_weight(State& state, const TileWeights& weights) {
    const ErrorSums sums = error_sums(state);
    if (weights.balance && sums.plain > 0) state.plain = static_cast<float>(weights.plain * sums.blurred / sums.plain);
    return sums.blurred + state.plain * sums.plain;
}

// Whether anything a row's choice depends on moved since the last pass began.
bool worth_a_look(const State& state, int r, int32_t y) {
    for (int32_t j = std::max(y - REACH, 0); j <= std::min(y + REACH, state.height - 1); ++j)
        for (int i = std::max(r - 1, 0); i <= std::min(r + 1, state.rows - 1); ++i)
            if (state.changed[state.row_at(i, j)] || state.changed_before[state.row_at(i, j)]) return true;
    return false;
}

// A row as its trials see it: each pixel's source, its error now, the kept
// image without the row's own share (what the rest of the picture asks of
// it), K between the row's pixels (times two off the diagonal, as each pair
// counts twice) and each pixel's own weight, K's diagonal plus the plain one.
struct RowView {
    float source[TILE_SIDE][3], now[TILE_SIDE][3], rest[TILE_SIDE][3];
    float couple[TILE_SIDE][TILE_SIDE];
    float own[TILE_SIDE];
};

RowView view_row(State& state, int r, int32_t y) {
    RowView row;
    const int32_t x0 = r * TILE_SIDE;
    const float vertical = state.down[static_cast<size_t>(y)][REACH];
    const RowKernel& within = state.within[static_cast<size_t>(r)];
    for (int i = 0; i < TILE_SIDE; ++i) {
        for (int j = 0; j < TILE_SIDE; ++j) row.couple[i][j] = (i == j ? 1.0f : 2.0f) * within.k[i][j] * vertical;
        row.own[i] = row.couple[i][i] + state.plain;
        for (size_t c = 0; c < 3; ++c) {
            row.source[i][c] = state.source[state.at(x0 + i, y) + c];
            row.now[i][c] = state.error[state.at(x0 + i, y) + c];
        }
    }
    for (int i = 0; i < TILE_SIDE; ++i) {
        float own[3] = {0, 0, 0};
        for (int j = 0; j < TILE_SIDE; ++j)
            for (int c = 0; c < 3; ++c) own[c] += within.k[i][j] * row.now[j][c];
        const float* kept = state.kept(x0 + i, y);
        for (int c = 0; c < 3; ++c) row.rest[i][c] = kept[c] - vertical * own[c];
    }
    return row;
}

// The row's share of the weighted sum with errors `e`.
float row_cost(const RowView& row, const float (&e)[TILE_SIDE][3]) {
    float sum = 0;
    for (int i = 0; i < TILE_SIDE; ++i)
        for (int c = 0; c < 3; ++c) {
            sum += e[i][c] * (2 * row.rest[i][c] + row.own[i] * e[i][c]);
            for (int j = i + 1; j < TILE_SIDE; ++j) sum += row.couple[i][j] * e[i][c] * e[j][c];
        }
    return sum;
}

// For each pair at once, the row's cost with each pixel, in turn, taking the
// colour of the two that costs less given the pixels before it.
template <bool BACKWARDS>
__attribute__((always_inline)) inline Lanes pair_costs(const RowView& row, const TilePairs& pairs, int g) {
    Lanes ask[TILE_SIDE][3];
    for (int i = 0; i < TILE_SIDE; ++i)
        for (int c = 0; c < 3; ++c) ask[i][c] = Lanes{} + 2 * row.rest[i][c];
    Lanes total = Lanes{};
#pragma GCC unroll 8
    for (int k = 0; k < TILE_SIDE; ++k) {
        const int i = BACKWARDS ? TILE_SIDE - 1 - k : k;
        Lanes ea[3], eb[3], ca = Lanes{}, cb = Lanes{};
        for (int c = 0; c < 3; ++c) {
            ea[c] = pairs.a[g][c] - row.source[i][c];
            eb[c] = pairs.b[g][c] - row.source[i][c];
            ca += ea[c] * (ask[i][c] + row.own[i] * ea[c]);
            cb += eb[c] * (ask[i][c] + row.own[i] * eb[c]);
        }
        const auto second = cb < ca;
        total += second ? cb : ca;
#pragma GCC unroll 4
        for (int m = 1; m <= REACH; ++m) {
            const int j = BACKWARDS ? i - m : i + m;
            if (j < 0 || j >= TILE_SIDE) continue;
            for (int c = 0; c < 3; ++c) ask[j][c] += row.couple[i][j] * (second ? eb[c] : ea[c]);
        }
    }
    return total;
}

// For each pair at once, the least cost of the row over all 256 patterns and
// the pattern that has it. A pixel's error reaches only the REACH pixels on
// either side, so the cost is a sum of each pixel's own term and its terms with
// the REACH pixels before it: a walk along the row keeping, for each choice of
// the last REACH pixels, the cheapest pattern so far finds the least exactly.
struct ExactCosts {
    Lanes cost;
    Ints pattern;  // bit i: pixel i takes the second colour
};

constexpr int KEPT_STATES = 1 << REACH;  // the choices of the last REACH pixels, bit 0 the latest

__attribute__((always_inline)) inline ExactCosts exact_costs(const RowView& row, const TilePairs& pairs, int g) {
    Lanes e[TILE_SIDE][2][3], own[TILE_SIDE][2];
    for (int i = 0; i < TILE_SIDE; ++i)
        for (int b = 0; b < 2; ++b) {
            own[i][b] = Lanes{};
            for (int c = 0; c < 3; ++c) {
                e[i][b][c] = (b ? pairs.b : pairs.a)[g][c] - row.source[i][c];
                own[i][b] += e[i][b][c] * (2 * row.rest[i][c] + row.own[i] * e[i][b][c]);
            }
        }
    constexpr float NONE = std::numeric_limits<float>::infinity();
    Lanes cost[KEPT_STATES];
    Ints pattern[KEPT_STATES];
    for (int s = 0; s < KEPT_STATES; ++s) cost[s] = Lanes{} + (s < 2 ? 0.0f : NONE), pattern[s] = Ints{} + s;
    for (int b = 0; b < 2; ++b) cost[b] = own[0][b];
    for (int i = 1; i < TILE_SIDE; ++i) {
        Lanes next[KEPT_STATES];
        Ints next_pattern[KEPT_STATES];
        for (int s = 0; s < KEPT_STATES; ++s) {
            const int b = s & 1;
            Lanes term = own[i][b], far[2];
            for (int m = 1; m < REACH && i - m >= 0; ++m)
                for (int c = 0; c < 3; ++c) term += row.couple[i - m][i] * e[i - m][s >> m & 1][c] * e[i][b][c];
            // The pixel REACH back leaves the kept choices here: both of its choices lead to s.
            for (int d = 0; d < 2; ++d) {
                far[d] = cost[(s >> 1) | d << (REACH - 1)];
                if (i - REACH >= 0)
                    for (int c = 0; c < 3; ++c) far[d] += row.couple[i - REACH][i] * e[i - REACH][d][c] * e[i][b][c];
            }
            const auto second = far[1] < far[0];
            next[s] = term + (second ? far[1] : far[0]);
            next_pattern[s] = (second ? pattern[(s >> 1) | 1 << (REACH - 1)] : pattern[s >> 1]) | (Ints{} + (b << i));
        }
        for (int s = 0; s < KEPT_STATES; ++s) cost[s] = next[s], pattern[s] = next_pattern[s];
    }
    ExactCosts best{cost[0], pattern[0]};
    for (int s = 1; s < KEPT_STATES; ++s) {
        const auto lower = cost[s] < best.cost;
        best.cost = lower ? cost[s] : best.cost;
        best.pattern = lower ? pattern[s] : best.pattern;
    }
    return best;
}

// The pattern of one pair as pair_costs makes it, then each pixel chosen again
// with all the others as they stand, until none changes.
void pair_pattern(const RowView& row, const float* a, const float* b, bool backwards, bool (&second)[TILE_SIDE]) {
    float ask[TILE_SIDE][3], e[TILE_SIDE][3] = {};
    for (int i = 0; i < TILE_SIDE; ++i)
        for (int c = 0; c < 3; ++c) ask[i][c] = 2 * row.rest[i][c];
    const auto better_second = [&](int i) {
        float ca = 0, cb = 0;
        for (int c = 0; c < 3; ++c) {
            const float ea = a[c] - row.source[i][c], eb = b[c] - row.source[i][c];
            ca += ea * (ask[i][c] + row.own[i] * ea);
            cb += eb * (ask[i][c] + row.own[i] * eb);
        }
        return cb < ca;
    };
    // A pixel's error moves to its new colour's; what it asks of the others follows.
    const auto take = [&](int i, bool pick) {
        second[i] = pick;
        for (int c = 0; c < 3; ++c) {
            const float now = (pick ? b[c] : a[c]) - row.source[i][c], step = now - e[i][c];
            e[i][c] = now;
            for (int j = 0; j < TILE_SIDE; ++j)
                if (j != i) ask[j][c] += row.couple[i][j] * step;
        }
    };
    for (int k = 0; k < TILE_SIDE; ++k) {
        const int i = backwards ? TILE_SIDE - 1 - k : k;
        take(i, better_second(i));
    }
    for (int sweep = 0; sweep < 4; ++sweep) {
        bool moved = false;
        for (int i = 0; i < TILE_SIDE; ++i)
            if (const bool pick = better_second(i); pick != second[i]) take(i, pick), moved = true;
        if (!moved) break;
    }
}

// Moves the row to `values`: the error and the kept image follow.
void move_row(State& state, const TileColours& colours, int r, int32_t y, std::span<uint8_t> line, const uint8_t (&values)[TILE_SIDE]) {
    const int32_t x0 = r * TILE_SIDE;
    float spread[PATCH][3] = {};  // the columns x0 - REACH on, along the line
    for (int i = 0; i < TILE_SIDE; ++i) {
        const size_t x = static_cast<size_t>(x0 + i);
        float step[3];
        for (size_t c = 0; c < 3; ++c) {
            step[c] = colours.shown[values[i]][c] - colours.shown[line[x]][c];
            state.error[state.at(x0 + i, y) + c] += step[c];
        }
        line[x] = values[i];
        for (int m = 0; m < WIDE; ++m)
            for (size_t c = 0; c < 3; ++c) spread[i + m][c] += state.across[x][static_cast<size_t>(m)] * step[c];
    }
    for (int d = -REACH; d <= REACH; ++d) {
        float* out = state.kept(x0 - REACH, y + d);
        const float w = state.down[static_cast<size_t>(y)][static_cast<size_t>(d + REACH)];
        for (int k = 0; k < PATCH; ++k)
            for (int c = 0; c < 3; ++c) out[3 * k + c] += w * spread[k][c];
    }
}

// The colours whose pairs a row tries: its own two, the two nearest to what
// its pixels ask for together, then those nearest to what each asks for alone
// (each pixel's wish: its error's least cost were it free of the row), at most
// TRIED_COLOURS. The pairs of them do as well on photos as all 105 of
// SCREEN 2's (the same figures to a hundredth of a dB) in a seventh of the trials.
constexpr int TRIED_COLOURS = 6;

// The line's colours sixteen at once, those it may not take infinitely far.
struct ColourLanes {
    Lanes shown[2][3];
    Lanes barred[2];
};

__attribute__((always_inline)) inline ColourLanes colour_lanes(const TileColours& colours, uint16_t allowed) {
    ColourLanes lanes;
    for (int v = 0; v < 16; ++v) {
        for (size_t c = 0; c < 3; ++c) lanes.shown[v / LANES][c][v % LANES] = colours.shown[static_cast<size_t>(v)][c];
        lanes.barred[v / LANES][v % LANES] = allowed >> v & 1 ? 0.0f : std::numeric_limits<float>::infinity();
    }
    return lanes;
}

// The allowed colour nearest to `wish`, and the next (the lower of equals first; -1 for none).
__attribute__((always_inline)) inline void two_nearest(const ColourLanes& lanes, const float (&wish)[3], int (&nearest)[2]) {
    Lanes d[2];
    for (int h = 0; h < 2; ++h) {
        d[h] = lanes.barred[h];
        for (int c = 0; c < 3; ++c) {
            const Lanes diff = lanes.shown[h][c] - wish[c];
            d[h] += diff * diff;
        }
    }
    for (int& n : nearest) {
        const float least = smallest_value(d);
        if (!(least < std::numeric_limits<float>::infinity())) {
            n = -1;
            continue;
        }
        n = index_of(d, least);
        d[n / LANES][n % LANES] = std::numeric_limits<float>::infinity();
    }
}

__attribute__((always_inline)) inline uint16_t colours_to_try(const RowView& row, const TileColours& colours, uint16_t allowed, const uint8_t* now) {
    int votes[16] = {};
    float mean[3] = {0, 0, 0};
    int nearest[2];
    const ColourLanes lanes = colour_lanes(colours, allowed);
    for (int i = 0; i < TILE_SIDE; ++i) {
        float wish[3];
        for (int c = 0; c < 3; ++c) wish[c] = row.source[i][c] - row.rest[i][c] / row.own[i], mean[c] += wish[c] / TILE_SIDE;
        two_nearest(lanes, wish, nearest);
        if (nearest[0] >= 0) votes[nearest[0]] += 2;
        if (nearest[1] >= 0) votes[nearest[1]] += 1;
    }
    two_nearest(lanes, mean, nearest);
    for (int v : nearest)
        if (v >= 0) votes[v] += 100;
    for (int i = 0; i < TILE_SIDE; ++i) votes[now[i] & 15] += 1000;
    uint16_t tried = 0;
    for (int k = 0; k < TRIED_COLOURS; ++k) {
        int top = -1;
        for (int v = 0; v < 16; ++v)
            if (votes[v] > 0 && !(tried >> v & 1) && (top < 0 || votes[v] > votes[top])) top = v;
        if (top < 0) break;
        tried = static_cast<uint16_t>(tried | 1u << top);
    }
    return tried;
}

// The index in `pairs` of the pair that holds the row's colours `now` (the
// first that holds its one colour when it shows one), 0 if none does.
int own_pair(const TilePairs& pairs, const uint8_t* now) {
    const uint8_t low = *std::min_element(now, now + TILE_SIDE), high = *std::max_element(now, now + TILE_SIDE);
    for (int k = 0; k < pairs.count; ++k)
        if ((pairs.first[k] == low || pairs.second[k] == low) && (pairs.first[k] == high || pairs.second[k] == high)) return k;
    return 0;
}

// The best pair and pattern for row r of line y; whether the row moved.
__attribute__((always_inline)) inline bool refine_row(State& state, const TileColours& colours, uint16_t allowed, int r, int32_t y,
                                                      std::span<uint8_t> line, bool backwards) {
    const RowView row = view_row(state, r, y);
    const float before = row_cost(row, row.now);
    float best = before - LEAST_GAIN;
    int chosen = -1, pattern = 0;
    thread_local TilePairs pairs;
    make_tile_pairs(colours, colours_to_try(row, colours, allowed, &line[static_cast<size_t>(r * TILE_SIDE)]), pairs);
    for (int g = 0; g < pairs.groups(); ++g) {
        const Lanes costs = backwards ? pair_costs<true>(row, pairs, g) : pair_costs<false>(row, pairs, g);
        for (int lane = 0; lane < LANES && g * LANES + lane < pairs.count; ++lane)
            if (costs[lane] < best) best = costs[lane], chosen = g * LANES + lane;
    }
    if (state.exact) {
        // The chosen pair's group again (none chosen: the row's own pair's),
        // each pair at its best pattern.
        const int g = (chosen >= 0 ? chosen : own_pair(pairs, &line[static_cast<size_t>(r * TILE_SIDE)])) / LANES;
        const ExactCosts costs = exact_costs(row, pairs, g);
        best = before - LEAST_GAIN, chosen = -1;
        for (int lane = 0; lane < LANES && g * LANES + lane < pairs.count; ++lane)
            if (costs.cost[lane] < best) best = costs.cost[lane], chosen = g * LANES + lane, pattern = costs.pattern[lane];
    }
    if (chosen < 0) return false;
    const int a = pairs.first[chosen], b = pairs.second[chosen];
    if (!state.exact) {
        bool second[TILE_SIDE];
        pair_pattern(row, colours.shown[static_cast<size_t>(a)].data(), colours.shown[static_cast<size_t>(b)].data(), backwards, second);
        pattern = 0;
        for (int i = 0; i < TILE_SIDE; ++i) pattern |= second[i] << i;
    }
    uint8_t values[TILE_SIDE];
    float e[TILE_SIDE][3];
    for (int i = 0; i < TILE_SIDE; ++i) {
        values[i] = static_cast<uint8_t>(pattern >> i & 1 ? b : a);
        for (size_t c = 0; c < 3; ++c) e[i][c] = colours.shown[values[i]][c] - row.source[i][c];
    }
    const float after = row_cost(row, e);
    if (after >= before - LEAST_GAIN) return false;
    move_row(state, colours, r, y, line, values);
    state.change += after - before;
    return true;
}

#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void refine_pass(State& state, const TileFrame& frame, std::span<uint8_t> values, int pass) {
    state.changed_before.swap(state.changed);
    std::fill(state.changed.begin(), state.changed.end(), 0);
    for (int32_t y = 0; y < state.height; ++y) {
        const std::span<uint8_t> line = values.subspan(static_cast<size_t>(y) * static_cast<size_t>(state.width),
                                                       static_cast<size_t>(state.width));
        const bool backwards = ((y + pass) & 1) != 0;
        for (int r = 0; r < state.rows; ++r) {
            if (!worth_a_look(state, r, y)) continue;
            if (refine_row(state, frame.colours[static_cast<size_t>(y)], frame.allowed[static_cast<size_t>(y)], r, y, line, backwards)) state.changed[state.row_at(r, y)] = 1;
        }
    }
}

Status check_frame(const TileFrame& frame, std::span<const uint8_t> values) {
    constexpr int32_t LARGEST = 1 << 15;
    if (frame.width < TILE_SIDE || frame.width % TILE_SIDE != 0 || frame.width > LARGEST || frame.height < 1 ||
        frame.height > LARGEST)
        return Failure{"tile refinement", "a width that is no multiple of 8, or no picture"};
    const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    if (frame.source.size() != 3 * count || values.size() != count || frame.colours.size() != static_cast<size_t>(frame.height) ||
        frame.allowed.size() != static_cast<size_t>(frame.height))
        return Failure{"tile refinement", "the sizes of the picture, colours and values do not match"};
    for (size_t p = 0; p < count; ++p)
        if (values[p] > 15 || !(frame.allowed[p / static_cast<size_t>(frame.width)] >> values[p] & 1))
            return Failure{"tile refinement", "a pixel's colour is not one its line may use"};
    return {};
}

}  // namespace

namespace {

// The error of `values` as shown, the kernels, the kept image, and the plain
// weight as used: with the balance, weighed against the blurred error as the
// start has them, so that a weight trades the same share of each (the same dB)
// on any picture.
void start_state(State& state, const TileFrame& frame, const TileWeights& weights, std::span<const uint8_t> values) {
    state.width = frame.width, state.height = frame.height, state.rows = frame.width / TILE_SIDE;
    state.source.assign(frame.source.begin(), frame.source.end());
    state.error.resize(state.source.size());
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const uint8_t v = values[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)];
                state.error[state.at(x, y) + c] = frame.colours[static_cast<size_t>(y)].shown[v][c] - state.source[state.at(x, y) + c];
            }
    state.across = blur_square(frame.width), state.down = blur_square(frame.height);
    state.within.resize(static_cast<size_t>(state.rows));
    for (int r = 0; r < state.rows; ++r)
        for (int i = 0; i < TILE_SIDE; ++i)
            for (int j = 0; j < TILE_SIDE; ++j)
                state.within[static_cast<size_t>(r)].k[i][j] =
                    std::abs(j - i) <= REACH ? state.across[static_cast<size_t>(r * TILE_SIDE + i)][static_cast<size_t>(j - i + REACH)] : 0.0f;
    state.padded = frame.width + 2 * REACH;
    state.filtered.assign(3 * static_cast<size_t>(state.padded) * static_cast<size_t>(frame.height + 2 * REACH), 0.0f);
    filter_error(state);
    state.plain = 0;
    const double blurred = weighted_sum(state);
    double plain = 0;
    for (float e : state.error) plain += static_cast<double>(e) * e;
    state.plain = static_cast<float>(weights.plain * (weights.balance && plain > 0 ? blurred / plain : 1.0));
    state.changed.assign(static_cast<size_t>(state.rows) * static_cast<size_t>(frame.height), 1);
    state.changed_before.assign(state.changed.size(), 1);
}

}  // namespace

Result<TileRefinement> refine_tile_rows(const TileFrame& frame, const TileWeights& weights, std::span<uint8_t> values) {
    if (Status checked = check_frame(frame, values); !checked.ok()) return checked.failure();
    if (weights.max_passes <= 0) return TileRefinement{};
    State state;
    start_state(state, frame, weights, values);
    TileRefinement done;
    done.first_plain = state.plain;
    // The sum is taken whole once a pass; each move's change is exact, so the
    // sum after a pass is that less what the pass gained.
    double sum = done.start = weighted_sum(state);
    bool last = false;
    while (!last && done.passes < weights.max_passes) {
        state.change = 0;
        refine_pass(state, frame, values, done.passes);
        ++done.passes;
        sum += state.change;
        last = -state.change <= weights.enough_gain * (sum - state.change);
        if (!last) sum = balance_weight(state, weights);
    }
    // A last pass in which each row's pair takes its best pattern of all.
    state.exact = true;
    state.change = 0;
    refine_pass(state, frame, values, done.passes);
    ++done.passes;
    done.end = balance_weight(state, weights);
    done.plain = state.plain;
    return done;
}

namespace {

// The plain error's weight per share of the error the dither leaves where it
// is, (1 - strength) / strength: SCREEN 2's default 0.085 gives 7.2, where PSNR
// holds at the simplest conversion's (tuned on four of the photos, see README);
// at full strength only the blurred error counts. At 0 the dither's rows already
// have the least plain error and stay.
constexpr float PLAIN_PER_SHARE = 2.0f / 3.0f;
constexpr int MOST_PASSES = 6;
constexpr double ENOUGH_GAIN = 0.002;  // a pass that gains less: the next would gain hundredths of a dB

TileWeights tile_weights(const QualityOptions& options) {
    TileWeights weights;
    const float strength = options.dither == Dither::None ? 0.0f : options.strength;
    if (!(strength > 0.0f)) return weights;
    weights.max_passes = MOST_PASSES;
    weights.enough_gain = ENOUGH_GAIN;
    weights.plain = PLAIN_PER_SHARE * (1.0f - strength) / strength;
    return weights;
}

}  // namespace

// SCREEN 4 keeps its dither's rows: its figures meet both goals as they are,
// and on the photos the refinement cost it 0.2 to 1.3 dB of PSNR (plain
// weights 1.5 and 0.3 at its 0.7) for 1.3 to 2.5 dB blurred.
Status refine_tile_field(FieldWork& field, const ScreenMode& mode, const RgbImage& picture, const QualityOptions& options) {
    const TileWeights weights = tile_weights(options);
    if (!mode.tms_colours || weights.max_passes <= 0) return {};
    const auto height = static_cast<size_t>(picture.height);
    const std::vector<TileColours> colours(height, tms_tile_colours());
    const std::vector<uint16_t> allowed(height, static_cast<uint16_t>(0xFFFF & ~(1u << TMS_TRANSPARENT)));
    const TileFrame frame{picture.width, picture.height, picture.pixels, colours, allowed};
    return refine_tile_rows(frame, weights, field.registers).status();
}
