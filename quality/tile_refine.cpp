// The tile rows chosen again after the dither: each 8-pixel row in turn takes
// the pair of colours and the pattern that lower the error after a blur of
// sigma 1 (what the eye sees of a dither) plus a weight times the plain error,
// the rest of the picture as it stands; pass after pass, while that pays.
// As in refine.cpp the error filtered by the blur against itself is kept, so
// that a row's trial reads its eight values of it and a move updates a patch.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <stdexcept>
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

// The 1-D blur against itself; the 2-D one (B'B) is the product of two.
struct Kernel {
    float overlap[WIDE];
    float along[TILE_SIDE];  // the 2-D kernel at (k, 0), zero beyond REACH
};

Kernel blur_kernel() {
    Kernel kernel{};
    double weight[SPAN], sum = 0;
    for (int k = 0; k < SPAN; ++k) sum += weight[k] = std::exp(-(k - RADIUS) * (k - RADIUS) / 2.0);
    for (double& w : weight) w /= sum;
    for (int d = -REACH; d <= REACH; ++d) {
        double s = 0;
        for (int k = 0; k < SPAN; ++k)
            if (k + d >= 0 && k + d < SPAN) s += weight[k] * weight[k + d];
        kernel.overlap[d + REACH] = static_cast<float>(s);
    }
    for (int k = 0; k < TILE_SIDE; ++k) kernel.along[k] = k <= REACH ? kernel.overlap[REACH] * kernel.overlap[REACH + k] : 0.0f;
    return kernel;
}

struct State {
    int32_t width = 0, height = 0, rows = 0;  // rows: 8-pixel rows a line
    Kernel kernel = blur_kernel();
    std::vector<float> source, error;  // 3 x width x height; error: shown minus source
    // K times the error, with REACH zeros all round so that a move's patch never leaves it.
    int32_t padded = 0;
    std::vector<float> filtered;
    std::vector<uint8_t> changed, changed_before;  // per row of each line, in this pass and the last
    float plain = 0;
    double change = 0;

    size_t at(int32_t x, int32_t y) const { return 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)); }
    float* kept(int32_t x, int32_t y) {
        return &filtered[3 * (static_cast<size_t>(y + REACH) * static_cast<size_t>(padded) + static_cast<size_t>(x + REACH))];
    }
    size_t row_at(int r, int32_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(rows) + static_cast<size_t>(r); }
};

// K times the whole error image, as two passes of the 1-D kernel.
void filter_error(State& state) {
    const int32_t width = state.width, height = state.height;
    const size_t line = 3 * static_cast<size_t>(width);
    std::vector<float> across(state.error.size(), 0.0f);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            for (int k = -REACH; k <= REACH; ++k) {
                if (x + k < 0 || x + k >= width) continue;
                const float w = state.kernel.overlap[k + REACH];
                for (size_t c = 0; c < 3; ++c) across[state.at(x, y) + c] += w * state.error[state.at(x + k, y) + c];
            }
    for (int32_t y = 0; y < height; ++y) {
        float* out = state.kept(0, y);
        for (int32_t k = std::max(y - REACH, 0); k <= std::min(y + REACH, height - 1); ++k) {
            const float w = state.kernel.overlap[k - y + REACH];
            const float* in = &across[static_cast<size_t>(k) * line];
            for (size_t i = 0; i < line; ++i) out[i] += w * in[i];
        }
    }
}

double weighted_sum(State& state) {
    double blurred = 0, plain = 0;
    for (int32_t y = 0; y < state.height; ++y)
        for (int32_t x = 0; x < state.width; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const double e = state.error[state.at(x, y) + c];
                blurred += e * state.kept(x, y)[c];
                plain += e * e;
            }
    return blurred + state.plain * plain;
}

// Whether anything a row's choice depends on moved since the last pass began.
bool worth_a_look(const State& state, int r, int32_t y) {
    for (int32_t j = std::max(y - REACH, 0); j <= std::min(y + REACH, state.height - 1); ++j)
        for (int i = std::max(r - 1, 0); i <= std::min(r + 1, state.rows - 1); ++i)
            if (state.changed[state.row_at(i, j)] || state.changed_before[state.row_at(i, j)]) return true;
    return false;
}

// A row as its trials see it: each pixel's source, its error now, and the kept
// image without the row's own share (what the rest of the picture asks of it).
struct RowView {
    float source[TILE_SIDE][3], now[TILE_SIDE][3], rest[TILE_SIDE][3];
};

RowView view_row(State& state, int r, int32_t y) {
    RowView row;
    const int32_t x0 = r * TILE_SIDE;
    for (int i = 0; i < TILE_SIDE; ++i)
        for (size_t c = 0; c < 3; ++c) {
            row.source[i][c] = state.source[state.at(x0 + i, y) + c];
            row.now[i][c] = state.error[state.at(x0 + i, y) + c];
        }
    for (int i = 0; i < TILE_SIDE; ++i)
        for (size_t c = 0; c < 3; ++c) {
            float own = 0;
            for (int j = 0; j < TILE_SIDE; ++j) own += state.kernel.along[std::abs(i - j)] * row.now[j][c];
            row.rest[i][c] = state.kept(x0 + i, y)[c] - own;
        }
    return row;
}

// The row's share of the weighted sum with errors `e`.
float row_cost(const State& state, const RowView& row, const float (&e)[TILE_SIDE][3]) {
    const float q = state.kernel.along[0] + state.plain;
    float sum = 0;
    for (int i = 0; i < TILE_SIDE; ++i)
        for (int c = 0; c < 3; ++c) {
            sum += e[i][c] * (2 * row.rest[i][c] + q * e[i][c]);
            for (int j = i + 1; j < TILE_SIDE; ++j) sum += 2 * state.kernel.along[j - i] * e[i][c] * e[j][c];
        }
    return sum;
}

// For each pair at once, the row's cost with each pixel, in turn, taking the
// colour of the two that costs less given the pixels before it.
__attribute__((always_inline)) inline Lanes pair_costs(const State& state, const RowView& row, const TilePairs& pairs,
                                                       int g, bool backwards) {
    const float q = state.kernel.along[0] + state.plain;
    Lanes ask[TILE_SIDE][3];
    for (int i = 0; i < TILE_SIDE; ++i)
        for (int c = 0; c < 3; ++c) ask[i][c] = Lanes{} + 2 * row.rest[i][c];
    Lanes total = Lanes{};
    for (int k = 0; k < TILE_SIDE; ++k) {
        const int i = backwards ? TILE_SIDE - 1 - k : k;
        Lanes ea[3], eb[3], ca = Lanes{}, cb = Lanes{};
        for (int c = 0; c < 3; ++c) {
            ea[c] = pairs.a[g][c] - row.source[i][c];
            eb[c] = pairs.b[g][c] - row.source[i][c];
            ca += ea[c] * (ask[i][c] + q * ea[c]);
            cb += eb[c] * (ask[i][c] + q * eb[c]);
        }
        const auto second = cb < ca;
        total += second ? cb : ca;
        for (int m = 1; m <= REACH; ++m) {
            const int j = backwards ? i - m : i + m;
            if (j < 0 || j >= TILE_SIDE) break;
            const float w = 2 * state.kernel.along[m];
            for (int c = 0; c < 3; ++c) ask[j][c] += w * (second ? eb[c] : ea[c]);
        }
    }
    return total;
}

// The pattern of one pair as pair_costs makes it, then each pixel chosen again
// with all the others as they stand, until none changes.
void pair_pattern(const State& state, const RowView& row, const float* a, const float* b, bool backwards,
                  bool (&second)[TILE_SIDE]) {
    const float q = state.kernel.along[0] + state.plain;
    float e[TILE_SIDE][3] = {};
    bool set[TILE_SIDE] = {};
    const auto better_second = [&](int i) {
        float ca = 0, cb = 0;
        for (int c = 0; c < 3; ++c) {
            float ask = 2 * row.rest[i][c];
            for (int j = 0; j < TILE_SIDE; ++j)
                if (j != i && set[j]) ask += 2 * state.kernel.along[std::abs(i - j)] * e[j][c];
            const float ea = a[c] - row.source[i][c], eb = b[c] - row.source[i][c];
            ca += ea * (ask + q * ea);
            cb += eb * (ask + q * eb);
        }
        return cb < ca;
    };
    const auto take = [&](int i, bool pick) {
        second[i] = pick, set[i] = true;
        for (int c = 0; c < 3; ++c) e[i][c] = (pick ? b[c] : a[c]) - row.source[i][c];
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
void move_row(State& state, const float* colours, int r, int32_t y, std::span<uint8_t> line, const uint8_t (&values)[TILE_SIDE]) {
    const int32_t x0 = r * TILE_SIDE;
    float step[TILE_SIDE][3], spread[PATCH][3] = {};
    for (int i = 0; i < TILE_SIDE; ++i) {
        const size_t x = static_cast<size_t>(x0 + i);
        for (size_t c = 0; c < 3; ++c) {
            step[i][c] = colours[3 * values[i] + c] - colours[3 * line[x] + c];
            state.error[state.at(x0 + i, y) + c] += step[i][c];
        }
        line[x] = values[i];
    }
    for (int i = 0; i < TILE_SIDE; ++i)
        for (int m = 0; m < WIDE; ++m)
            for (int c = 0; c < 3; ++c) spread[i + m][c] += state.kernel.overlap[m] * step[i][c];
    for (int d = -REACH; d <= REACH; ++d) {
        float* out = state.kept(x0 - REACH, y + d);
        const float w = state.kernel.overlap[d + REACH];
        for (int k = 0; k < PATCH; ++k)
            for (int c = 0; c < 3; ++c) out[3 * k + c] += w * spread[k][c];
    }
}

// The best pair and pattern for row r of line y; whether the row moved.
__attribute__((always_inline)) inline bool refine_row(State& state, const TilePairs& pairs, const float* colours, int r,
                                                      int32_t y, std::span<uint8_t> line, bool backwards) {
    const RowView row = view_row(state, r, y);
    const float before = row_cost(state, row, row.now);
    float best = before - LEAST_GAIN;
    int chosen = -1;
    for (int g = 0; g < pairs.groups(); ++g) {
        const Lanes costs = pair_costs(state, row, pairs, g, backwards);
        for (int lane = 0; lane < LANES && g * LANES + lane < pairs.count; ++lane)
            if (costs[lane] < best) best = costs[lane], chosen = g * LANES + lane;
    }
    static const bool full = std::getenv("TILE_FULL") != nullptr;
    if (full) {
        chosen = -1; best = before - LEAST_GAIN;
        for (int k = 0; k < pairs.count; ++k) {
            bool sec[TILE_SIDE]; float ee[TILE_SIDE][3];
            const int pa = pairs.first[k], pb = pairs.second[k];
            for (int dir = 0; dir < 2; ++dir) {
            pair_pattern(state, row, &colours[3 * pa], &colours[3 * pb], dir, sec);
            for (int i = 0; i < TILE_SIDE; ++i) for (int c = 0; c < 3; ++c) ee[i][c] = colours[3 * (sec[i] ? pb : pa) + c] - row.source[i][c];
            const float cost = row_cost(state, row, ee);
            if (cost < best) best = cost, chosen = k, backwards = dir;
            }
        }
    }
    if (chosen < 0) return false;
    const int a = pairs.first[chosen], b = pairs.second[chosen];
    bool second[TILE_SIDE];
    pair_pattern(state, row, &colours[3 * a], &colours[3 * b], backwards, second);
    uint8_t values[TILE_SIDE];
    float e[TILE_SIDE][3];
    for (int i = 0; i < TILE_SIDE; ++i) {
        values[i] = static_cast<uint8_t>(second[i] ? b : a);
        for (int c = 0; c < 3; ++c) e[i][c] = colours[3 * values[i] + static_cast<size_t>(c)] - row.source[i][c];
    }
    const float after = row_cost(state, row, e);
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
    thread_local TilePairs pairs;
    for (int32_t y = 0; y < state.height; ++y) {
        const TileColours& colours = frame.colours[static_cast<size_t>(y)];
        if (y == 0 || !(frame.colours[static_cast<size_t>(y)].shown == frame.colours[static_cast<size_t>(y - 1)].shown) ||
            frame.allowed[static_cast<size_t>(y)] != frame.allowed[static_cast<size_t>(y - 1)])
            make_tile_pairs(colours, frame.allowed[static_cast<size_t>(y)], pairs);
        const std::span<uint8_t> line = values.subspan(static_cast<size_t>(y) * static_cast<size_t>(state.width),
                                                       static_cast<size_t>(state.width));
        const bool backwards = ((y + pass) & 1) != 0;
        for (int r = 0; r < state.rows; ++r) {
            if (!worth_a_look(state, r, y)) continue;
            if (refine_row(state, pairs, colours.shown[0].data(), r, y, line, backwards)) state.changed[state.row_at(r, y)] = 1;
        }
    }
}

void check_frame(const TileFrame& frame, std::span<const uint8_t> values) {
    constexpr int32_t LARGEST = 1 << 15;
    if (frame.width < TILE_SIDE || frame.width % TILE_SIDE != 0 || frame.width > LARGEST || frame.height < 1 ||
        frame.height > LARGEST)
        throw std::invalid_argument("tile refinement: a width that is no multiple of 8, or no picture");
    const size_t count = static_cast<size_t>(frame.width) * static_cast<size_t>(frame.height);
    if (frame.source.size() != 3 * count || values.size() != count || frame.colours.size() != static_cast<size_t>(frame.height) ||
        frame.allowed.size() != static_cast<size_t>(frame.height))
        throw std::invalid_argument("tile refinement: the sizes of the picture, colours and values do not match");
    for (size_t p = 0; p < count; ++p)
        if (values[p] > 15 || !(frame.allowed[p / static_cast<size_t>(frame.width)] >> values[p] & 1))
            throw std::invalid_argument("tile refinement: a pixel's colour is not one its line may use");
}

}  // namespace

int refine_tile_rows(const TileFrame& frame, const TileWeights& weights, std::span<uint8_t> values) {
    check_frame(frame, values);
    if (weights.max_passes <= 0) return 0;
    State state;
    state.width = frame.width, state.height = frame.height, state.rows = frame.width / TILE_SIDE;
    state.source.assign(frame.source.begin(), frame.source.end());
    state.error.resize(state.source.size());
    for (int32_t y = 0; y < frame.height; ++y)
        for (int32_t x = 0; x < frame.width; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const uint8_t v = values[static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x)];
                state.error[state.at(x, y) + c] = frame.colours[static_cast<size_t>(y)].shown[v][c] - state.source[state.at(x, y) + c];
            }
    state.padded = frame.width + 2 * REACH;
    state.filtered.assign(3 * static_cast<size_t>(state.padded) * static_cast<size_t>(frame.height + 2 * REACH), 0.0f);
    filter_error(state);
    // The plain error weighed against the blurred one as the start has them, so
    // that a weight trades the same share of each (the same dB) on any picture.
    state.plain = 0;
    double blurred_sum = weighted_sum(state), plain_sum = 0;
    for (float e : state.error) plain_sum += static_cast<double>(e) * e;
    state.plain = static_cast<float>(weights.plain * (weights.balance && plain_sum > 0 ? blurred_sum / plain_sum : 1.0));
    double before = weighted_sum(state);
    state.changed.assign(static_cast<size_t>(state.rows) * static_cast<size_t>(frame.height), 1);
    state.changed_before.assign(state.changed.size(), 1);
    int passes = 0;
    const float full = state.plain;
    int ramp = 0;
    if (const char* v = std::getenv("TILE_RAMP")) ramp = std::atoi(v);
    while (passes < weights.max_passes) {
        if (std::getenv("TILE_REBAL") && passes > 0 && weights.balance) {
            const float was = state.plain;
            state.plain = 0;
            const double bl = weighted_sum(state);
            double pl = 0;
            for (float e : state.error) pl += static_cast<double>(e) * e;
            state.plain = static_cast<float>(weights.plain * bl / pl);
            before = weighted_sum(state);
            if (std::getenv("TILE_DEBUG")) fprintf(stderr, "pass %d plain %g -> %g\n", passes, was, state.plain);
        }
        if (ramp > 0) {
            state.plain = full * std::min(1.0f, float(passes + 1) / float(ramp));
            before = weighted_sum(state);
            if (passes < ramp) std::fill(state.changed.begin(), state.changed.end(), 1);
        }
        state.change = 0;
        refine_pass(state, frame, values, passes);
        ++passes;
        if (-state.change <= weights.enough_gain * before) break;
        before += state.change;
    }
    return passes;
}

namespace {

TileWeights tile_weights(const QualityOptions& options) {
    TileWeights weights;
    if (options.dither == Dither::None) return weights;
    weights.max_passes = 6;
    weights.enough_gain = 0.002;
    weights.plain = 1.0f - options.strength;
    if (const char* v = std::getenv("TILE_PLAIN")) weights.plain = std::strtof(v, nullptr);
    if (const char* v = std::getenv("TILE_PASSES")) weights.max_passes = std::atoi(v);
    if (const char* v = std::getenv("TILE_BALANCE")) weights.balance = std::atoi(v) != 0;
    return weights;
}

}  // namespace

void refine_tile_field(FieldWork& field, const ScreenMode& mode, const RgbImage& picture, const QualityOptions& options) {
    const TileWeights weights = tile_weights(options);
    if (weights.max_passes <= 0) return;
    const int32_t height = picture.height;
    std::vector<TileColours> colours(static_cast<size_t>(height));
    std::vector<uint16_t> allowed(static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const auto i = static_cast<size_t>(y);
        if (mode.tms_colours) {
            colours[i] = tms_tile_colours();
            allowed[i] = static_cast<uint16_t>(0xFFFF & ~(1u << TMS_TRANSPARENT));
        } else {
            colours[i] = tile_colours(field.palettes[i]);
            const uint16_t kept = y + 1 < height ? registers_kept(field.palettes[i], field.palettes[i + 1]) : ALL_REGISTERS;
            allowed[i] = static_cast<uint16_t>(kept & usable_registers(mode));
        }
    }
    const TileFrame frame{picture.width, height, picture.pixels, colours, allowed};
    refine_tile_rows(frame, weights, field.registers);
}
