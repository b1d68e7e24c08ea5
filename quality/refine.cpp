// The refinement after the dither: the palette schedule stays, and each pixel's
// register is chosen again among those its line may use, pass after pass, so
// that the blurred error (what the eye sees of a dither), the blurred difference
// between the fields (flicker) and the plain error, weighted, fall together.
// The error filtered by the blur against itself is kept, so that a trial reads
// one value of it per pixel and a change updates a 9 x 9 patch of it.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <utility>

#include "quality/lanes.h"
#include "quality/output.h"
#include "quality/steps.h"

namespace {

constexpr int RADIUS = 2;                  // the blur of sigma 1 to 2 sigma: 99% of its weight, at half the cost of 3
constexpr int SPAN = 2 * RADIUS + 1;
constexpr int REACH = 2 * RADIUS;          // the blur against itself: how far one pixel's error reaches another's gradient
constexpr int WIDE = 2 * REACH + 1;
typedef float Quad __attribute__((vector_size(16)));  // a pixel's red, green and blue, and a lane unused
constexpr int ROW = 3 * WIDE;              // one row of red, green, blue
// An update's row of the plane in whole vectors at their natural alignment:
// its first value is one of PHASES lanes into the first vector.
constexpr int PHASES = LANES;
constexpr int PATCH_LANES = (PHASES - 1 + ROW + LANES - 1) / LANES * LANES;
constexpr float BARRED = 1e30f;            // the change of a register a pixel may not take
constexpr int CHOICES = 5;                 // a pixel's own register and at most four others
constexpr int TILE = 8;                    // pixels are looked at again only near a change
// The plain error's weight per share of the error not diffused: 0.2 at the
// field dither's 0.7, where PSNR holds at the dither's own (see README).
constexpr float PLAIN_PER_STRENGTH = 2.0f / 3.0f;

// The blur B, and B's transpose times B: the squared sum of a blurred error
// image is e . (K e) with K = B'B, so that the kept K e gives each pixel's
// gradient at once. K is separable: the 1-D blur against itself.
struct Kernel {
    float weight[SPAN];          // one dimension, summing to 1
    float overlap[WIDE];         // the 1-D blur against itself, at offsets -REACH..REACH
    // The 2-D K, each weight repeated for the three channels, a row starting
    // `phase` lanes into its first vector, zeros before and after it.
    float row[PHASES][WIDE][PATCH_LANES];
    float squares = 0;           // K at offset 0: the sum of the squared 2-D weights
};

Kernel gaussian_kernel() {
    Kernel kernel{};
    double sum = 0;
    for (int k = 0; k < SPAN; ++k) sum += std::exp(-(k - RADIUS) * (k - RADIUS) / 2.0);
    for (int k = 0; k < SPAN; ++k) kernel.weight[k] = static_cast<float>(std::exp(-(k - RADIUS) * (k - RADIUS) / 2.0) / sum);
    for (int d = -REACH; d <= REACH; ++d) {
        float s = 0;
        for (int k = 0; k < SPAN; ++k)
            if (k + d >= 0 && k + d < SPAN) s += kernel.weight[k] * kernel.weight[k + d];
        kernel.overlap[d + REACH] = s;
    }
    for (int b = 0; b < WIDE; ++b)
        for (int a = 0; a < WIDE; ++a)
            for (int c = 0; c < 3; ++c)
                for (int phase = 0; phase < PHASES; ++phase) kernel.row[phase][b][phase + 3 * a + c] = kernel.overlap[b] * kernel.overlap[a];
    kernel.squares = kernel.overlap[REACH] * kernel.overlap[REACH];
    return kernel;
}

// Floats left as they come, for an image whose every value is then set:
// new without an initializer does not clear them (std::make_unique_for_overwrite,
// not in the page's library).
std::unique_ptr<float[]> unset_floats(size_t count) { return std::unique_ptr<float[]>(new float[count]); }

// An error image filtered by K, red, green and blue interleaved, with a margin
// of REACH all round so that an update never leaves it (the error outside the
// picture is zero; what the blur spills past the edge counts in K). Each row
// starts on a whole vector (`origin`, `stride`), so that an update reads and
// writes whole aligned vectors: the next pixel's update and figures then meet
// the same vectors its stores left, and the processor hands them on instead of
// waiting for them to reach the cache.
struct Filtered {
    int32_t width = 0, height = 0;  // with the margins
    size_t origin = 0, stride = 0;  // floats to the first row, floats a row
    std::unique_ptr<float[]> v;
    float* at(int32_t x, int32_t y) { return &v[origin + static_cast<size_t>(y) * stride + 3 * static_cast<size_t>(x)]; }
    const float* inside(int32_t x, int32_t y) const {
        return &v[origin + static_cast<size_t>(y + REACH) * stride + 3 * static_cast<size_t>(x + REACH)];
    }
};

// Room before the first row to align it, and a row past the last: an
// update's whole vectors reach at most PATCH_LANES - ROW floats past a row's
// end, and its pointer steps a row past its last. All but the inside is set
// to zero here: no figure reads it back (updates spill into it, a pixel's
// unused fourth lane reads it), and zeros keep that arithmetic off NaNs and
// slow subnormals. filter_plane sets the inside, every value of it, so that
// the plane is written once rather than cleared first.
Filtered filtered_plane(int32_t width, int32_t height) {
    Filtered plane{width + 2 * REACH, height + 2 * REACH, 0, 0, {}};
    plane.stride = (3 * static_cast<size_t>(plane.width) + LANES - 1) / LANES * LANES;
    const size_t size = LANES + static_cast<size_t>(plane.height + 1) * plane.stride;
    plane.v = unset_floats(size);
    const auto address = reinterpret_cast<uintptr_t>(plane.v.get()) / sizeof(float);
    plane.origin = (LANES - address % LANES) % LANES;
    float* const v = plane.v.get();
    size_t zeros_from = 0;  // from the end of one row's inside to the start of the next
    for (int32_t y = 0; y < height; ++y) {
        const size_t start = static_cast<size_t>(plane.inside(0, y) - v);
        std::fill(v + zeros_from, v + start, 0.0f);
        zeros_from = start + 3 * static_cast<size_t>(width);
    }
    std::fill(v + zeros_from, v + size, 0.0f);
    return plane;
}

// Adds `sign` x K times one error value at (x, y) of the unpadded picture, a
// row of the patch in whole vectors: about it the weights are zero, and
// adding zero to a value of the plane (never -0: each is a sum that started
// at zero) leaves it as it was.
[[gnu::always_inline]] inline void add_times(float* row, const float* weights, const Lanes& value) {
    Lanes sum, weight;
    __builtin_memcpy(&sum, row, sizeof sum);
    __builtin_memcpy(&weight, weights, sizeof weight);
    sum += weight * value;
    __builtin_memcpy(row, &sum, sizeof sum);
}

[[gnu::always_inline]] inline void spread(Filtered& plane, const Kernel& kernel, int32_t x, int32_t y, const float (&d)[3], float sign) {
    // The row's values, red, green and blue over and over from the channel of
    // the vectors' first lane, made by shuffles within registers rather than
    // stored one by one and read back as vectors (which waits on the stores).
    // Eight lanes move the channel on by two: the vectors start on channels
    // s, s + 2, s + 1, s, s + 2. A row reaches the fifth vector only from the
    // last two phases.
    static_assert(ROW == 27 && PATCH_LANES == 5 * LANES && LANES == 8);
    const int phase = 3 * x % PHASES, s = (3 - phase % 3) % 3;
    const bool fifth = phase + ROW > 4 * LANES;
    const float value[3] = {sign * d[0], sign * d[1], sign * d[2]};
    const Lanes rgb = {value[s], value[(s + 1) % 3], value[(s + 2) % 3], 0, 0, 0, 0, 0};
    const Lanes first = LANE_SHUFFLE(rgb, 0, 1, 2, 0, 1, 2, 0, 1), second = LANE_SHUFFLE(rgb, 2, 0, 1, 2, 0, 1, 2, 0),
                third = LANE_SHUFFLE(rgb, 1, 2, 0, 1, 2, 0, 1, 2);
    float* row = plane.at(x, y) - phase;
    for (int b = 0; b < WIDE; ++b, row += plane.stride) {
        const float* weights = kernel.row[phase][b];
        add_times(row, weights, first);
        add_times(row + LANES, weights + LANES, second);
        add_times(row + 2 * LANES, weights + 2 * LANES, third);
        add_times(row + 3 * LANES, weights + 3 * LANES, first);
        if (fifth) add_times(row + 4 * LANES, weights + 4 * LANES, second);
    }
}

// One row of the 1-D kernel: out[i] = the sum over k of w_k in_k[i], taken in
// the order of k from zero, eight values at a time.
[[gnu::always_inline]] inline void filter_row(float* out, const float* const (&in)[WIDE], const float (&w)[WIDE], size_t count) {
    size_t i = 0;
    for (; i + LANES <= count; i += LANES) {
        Lanes sum = {};
        for (int k = 0; k < WIDE; ++k) {
            Lanes value;
            __builtin_memcpy(&value, in[k] + i, sizeof value);
            sum += w[k] * value;
        }
        __builtin_memcpy(out + i, &sum, sizeof sum);
    }
    for (; i < count; ++i) {
        float sum = 0;
        for (int k = 0; k < WIDE; ++k) sum += w[k] * in[k][i];
        out[i] = sum;
    }
}

// The rows of an error image (3 x width values each): row y starts at
// `first + y * stride`, less the same of `minus` where it is given (the
// difference of the fields, worked out as it is read instead of kept).
struct ErrorRows {
    const float* first;
    const float* minus;
    size_t stride;
};

void error_row(const ErrorRows& rows, int32_t y, size_t count, float* out) {
    const float* a = rows.first + static_cast<size_t>(y) * rows.stride;
    if (!rows.minus) {
        std::copy_n(a, count, out);
        return;
    }
    const float* b = rows.minus + static_cast<size_t>(y) * rows.stride;
    for (size_t k = 0; k < count; ++k) out[k] = a[k] - b[k];
}

// K times a whole error image (3 x width x height values), as two passes of
// the 1-D kernel, the rows across kept only while the pass down needs them:
// the inside of the plane is set, its margins left at zero. Past the edges a
// row of zeros stands in: a sum that starts at zero never reaches -0, so that
// adding zero leaves every value as the sum without it.
// Built, as the passes are, for AVX-512 and AVX2 too: whole vectors of eight
// where the plain build splits each in two.
#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void filter_plane(Filtered& plane, const Kernel& kernel, const ErrorRows& values, int32_t width, int32_t height) {
    const size_t row = 3 * static_cast<size_t>(width);
    std::vector<float> across(WIDE * row), padded(row + 6 * REACH, 0.0f), zeros(row, 0.0f);  // padded: REACH zeros each side
    const auto filter_across = [&](int32_t y) {
        error_row(values, y, row, &padded[3 * REACH]);
        const float* in[WIDE];
        for (int k = 0; k < WIDE; ++k) in[k] = &padded[3 * static_cast<size_t>(k)];
        filter_row(&across[static_cast<size_t>(y % WIDE) * row], in, kernel.overlap, row);
    };
    for (int32_t y = 0; y < std::min(REACH, height); ++y) filter_across(y);
    for (int32_t y = 0; y < height; ++y) {
        if (y + REACH < height) filter_across(y + REACH);
        const float* in[WIDE];
        for (int k = 0; k < WIDE; ++k) {
            const int32_t line = y - REACH + k;
            in[k] = line >= 0 && line < height ? &across[static_cast<size_t>(line % WIDE) * row] : zeros.data();
        }
        filter_row(plane.at(REACH, y + REACH), in, kernel.overlap, row);
    }
}

struct State {
    const RefineFrame& frame;
    const RefineWeights& weights;
    Kernel kernel = gaussian_kernel();
    std::vector<float> shown;     // per line, 16 registers x 3 shown values, and one float unused (for Quad reads)
    std::vector<float> by_level;  // per line, the same as rows of red, green and blue, and a row barring registers
    std::unique_ptr<float[]> error;  // 3 x width x height: shown minus source, and one float unused (for Quad reads)
    Filtered frame_filtered;      // K times the error over the frame
    Filtered field_filtered;      // K times field 0's error minus field 1's (two fields only)
    int32_t tiles_across = 0, tiles_down = 0;
    std::vector<uint8_t> changed;  // per tile, in this pass
    std::vector<uint8_t> looked;   // per tile: it or one beside it changed in the last pass or so far in this one
    double change = 0;            // what the moves so far have added to the sum (below 0)
    int choices = std::clamp(weights.others, 1, CHOICES - 1) + 1;  // registers tried per pixel, its own among them

    // Without the blurred terms the filtered images are neither kept nor read.
    bool blurring = weights.blurred != 0 || (frame.fields == 2 && weights.shimmer != 0);
    float shimmer = frame.fields == 2 ? weights.shimmer : 0.0f;  // the weight of flicker, none with one field
    float own = kernel.squares * (weights.blurred + shimmer) + weights.plain;  // q, of a pixel's own step

    State(const RefineFrame& picture, const RefineWeights& sums) : frame(picture), weights(sums) {}

    const float* colour(int32_t y, int reg) const { return &shown[(static_cast<size_t>(y) * MSX_REGISTER_COUNT + static_cast<size_t>(reg)) * 3]; }
    const float* levels(int32_t y) const { return &by_level[static_cast<size_t>(y) * 4 * MSX_REGISTER_COUNT]; }
    size_t pixel(int32_t x, int32_t y) const { return static_cast<size_t>(y) * static_cast<size_t>(frame.width) + static_cast<size_t>(x); }
};

// The error's rows, and field 0's error minus field 1's line by line of the fields.
ErrorRows frame_rows(const State& state) { return {state.error.get(), nullptr, 3 * static_cast<size_t>(state.frame.width)}; }

ErrorRows field_difference(const State& state) {
    const size_t row = 3 * static_cast<size_t>(state.frame.width);
    return {state.error.get(), state.error.get() + row, 2 * row};
}

// The three sums of the weighted sum: e . e, e . (K e) over the frame and
// the same of the fields' difference D, D . (K D).
struct Sums {
    double error = 0, frame = 0, field = 0;
};

// Each sum is taken in its own order, pixel after pixel, row after row, but
// the three side by side (a field line with the frame's first row of it), so
// that their additions overlap instead of each waiting on the one before.
// Four values at a time are widened and multiplied at once, then added one
// by one in their order: each product of two floats is exact in a double,
// so every sum is the one taken a value at a time.
typedef double Doubles __attribute__((vector_size(32)));

template <bool FRAME, bool FIELD>
void row_sums(const float* e, const float* f, const float* next, const float* g, size_t count, Sums& sums) {
    double error = sums.error, frame = sums.frame, field = sums.field;
    size_t k = 0;
    for (; k + 4 <= count; k += 4) {
        Quad value, filtered = {}, other = {}, between = {};
        __builtin_memcpy(&value, e + k, sizeof value);
        if (FRAME) __builtin_memcpy(&filtered, f + k, sizeof filtered);
        if (FIELD) __builtin_memcpy(&other, next + k, sizeof other), __builtin_memcpy(&between, g + k, sizeof between);
        const Doubles wide = __builtin_convertvector(value, Doubles);
        const Doubles squares = wide * wide, frame_terms = wide * __builtin_convertvector(filtered, Doubles),
                      field_terms = __builtin_convertvector(value - other, Doubles) * __builtin_convertvector(between, Doubles);
        for (int i = 0; i < 4; ++i) {
            error += squares[i];
            if (FRAME) frame += frame_terms[i];
            if (FIELD) field += field_terms[i];
        }
    }
    for (; k < count; ++k) {
        error += static_cast<double>(e[k]) * e[k];
        if (FRAME) frame += static_cast<double>(e[k]) * f[k];
        if (FIELD) field += static_cast<double>(e[k] - next[k]) * g[k];
    }
    sums.error = error, sums.frame = frame, sums.field = field;
}

Sums error_sums(const State& state) {
    const RefineFrame& frame = state.frame;
    const size_t row = 3 * static_cast<size_t>(frame.width);
    const bool fields = state.blurring && frame.fields == 2;
    Sums sums;
    for (int32_t y = 0; y < frame.height; ++y) {
        const float* e = &state.error[static_cast<size_t>(y) * row];
        if (!state.blurring) {
            row_sums<false, false>(e, nullptr, nullptr, nullptr, row, sums);
            continue;
        }
        const float* f = state.frame_filtered.inside(0, y);
        if (!fields || y % 2 != 0) {
            row_sums<true, false>(e, f, nullptr, nullptr, row, sums);
            continue;
        }
        // With the other field's line.
        row_sums<true, true>(e, f, e + row, state.field_filtered.inside(0, y / 2), row, sums);
    }
    return sums;
}

// The weighted sum: the squared blur of an image e is e . (K e).
double total(const State& state) {
    const Sums sums = error_sums(state);
    double sum = state.weights.plain * sums.error;
    if (!state.blurring) return sum;
    sum += state.weights.blurred * sums.frame;
    if (state.frame.fields != 2) return sum;
    return sum + state.weights.shimmer * sums.field;
}

#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
Status check_frame(const RefineFrame& frame, std::span<const uint8_t> registers) {
    constexpr int32_t LARGEST = 1 << 15;  // far beyond any screen; keeps every index and margin in range
    if (frame.width < 1 || frame.height < 1 || frame.width > LARGEST || frame.height > LARGEST ||
        (frame.fields != 1 && frame.fields != 2) || (frame.fields == 2 && frame.height % 2 != 0))
        return Failure{"refine", "no picture, or fields that do not fit its height"};
    const size_t width = static_cast<size_t>(frame.width), count = width * static_cast<size_t>(frame.height);
    if (frame.source.size() != 3 * count || registers.size() != count ||
        frame.palettes.size() != static_cast<size_t>(frame.height) || frame.allowed.size() != static_cast<size_t>(frame.height))
        return Failure{"refine", "the sizes of the picture, palettes and registers do not match"};
    // A line at a time, the registers its pixels name gathered as bits (any
    // beyond 15 as bit 16, which no line allows) and set against its rule:
    // a loop without a branch, eight pixels at once in the AVX2 build.
    for (size_t y = 0; y < static_cast<size_t>(frame.height); ++y) {
        uint32_t named = 0;
        for (const uint8_t reg : registers.subspan(y * width, width)) named |= 1u << std::min(reg, uint8_t{16});
        if (named & ~uint32_t{frame.allowed[y]}) return Failure{"refine", "a pixel's register is not one its line may use"};
    }
    return {};
}

// The error, shown minus source, every value of it set (so it is not cleared
// first): a pixel's red, green and blue at once, against its line's source
// widened to floats beforehand, a fourth lane read past them (the next
// colour's, the next pixel's or a zero) and written over by the next pixel or
// into the float to spare.
#if defined(__x86_64__) && !defined(__clang__)  // bytes widened to floats eight at a time
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void error_image(State& state, std::span<const uint8_t> registers) {
    const size_t width = static_cast<size_t>(state.frame.width), row = 3 * width;
    state.error = unset_floats(3 * registers.size() + 1);
    std::vector<float> source(row + 1, 0.0f);
    for (int32_t y = 0; y < state.frame.height; ++y) {
        const size_t first = static_cast<size_t>(y) * width;
        const uint8_t* bytes = &state.frame.source[3 * first];
        for (size_t k = 0; k < row; ++k) source[k] = bytes[k];
        float* const error = &state.error[3 * first];
        for (size_t x = 0; x < width; ++x) {
            Quad shown, level;
            __builtin_memcpy(&shown, state.colour(y, registers[first + x]), sizeof shown);
            __builtin_memcpy(&level, &source[3 * x], sizeof level);
            const Quad value = shown - level;
            __builtin_memcpy(error + 3 * x, &value, sizeof value);
        }
    }
}

// Sets up the kept images and returns the weighted sum.
double start_state(State& state, std::span<const uint8_t> registers) {
    const RefineFrame& frame = state.frame;
    state.shown.resize(static_cast<size_t>(frame.height) * MSX_REGISTER_COUNT * 3 + 1);
    for (int32_t y = 0; y < frame.height; ++y)
        for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
            const MsxColour colour = frame.palettes[static_cast<size_t>(y)][static_cast<size_t>(reg)];
            float* at = &state.shown[(static_cast<size_t>(y) * MSX_REGISTER_COUNT + static_cast<size_t>(reg)) * 3];
            at[0] = shown_level(colour.red), at[1] = shown_level(colour.green), at[2] = shown_level(colour.blue);
        }
    state.by_level.resize(static_cast<size_t>(frame.height) * 4 * MSX_REGISTER_COUNT);
    for (int32_t y = 0; y < frame.height; ++y)
        for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
            float* row = &state.by_level[static_cast<size_t>(y) * 4 * MSX_REGISTER_COUNT + static_cast<size_t>(reg)];
            for (int c = 0; c < 3; ++c) row[16 * c] = state.colour(y, reg)[c];
            row[48] = frame.allowed[static_cast<size_t>(y)] >> reg & 1 ? 0.0f : BARRED;
        }
    error_image(state, registers);
    if (state.blurring) {
        state.frame_filtered = filtered_plane(frame.width, frame.height);
        if (frame.fields == 2) state.field_filtered = filtered_plane(frame.width, frame.height / 2);
        filter_plane(state.frame_filtered, state.kernel, frame_rows(state), frame.width, frame.height);
        if (frame.fields == 2) filter_plane(state.field_filtered, state.kernel, field_difference(state), frame.width, frame.height / 2);
    }
    state.tiles_across = (frame.width + TILE - 1) / TILE;
    state.tiles_down = (frame.height + TILE - 1) / TILE;
    state.changed.assign(static_cast<size_t>(state.tiles_across) * static_cast<size_t>(state.tiles_down), 1);
    return total(state);
}

// Per tile of a line's row of tiles, whether it or one beside it changed since
// the last pass began: elsewhere nothing a pixel's choice depends on has
// moved. A pair of pixels always shares its tile (both lie at an even
// coordinate and the next, TILE is even).
static_assert(TILE % 2 == 0);
const uint8_t* tiles_looked(const State& state, int32_t y) {
    return &state.looked[static_cast<size_t>(y / TILE) * static_cast<size_t>(state.tiles_across)];
}

[[gnu::always_inline]] inline bool worth_a_look(const uint8_t* looked, int32_t x) { return looked[static_cast<uint32_t>(x) / TILE]; }

// Marks a tile and those beside it, its own `changed` for the next pass.
void mark_near(std::vector<uint8_t>& tiles, const State& state, int32_t tx, int32_t ty) {
    for (int32_t j = std::max(ty - 1, 0); j <= std::min(ty + 1, state.tiles_down - 1); ++j)
        for (int32_t i = std::max(tx - 1, 0); i <= std::min(tx + 1, state.tiles_across - 1); ++i)
            tiles[static_cast<size_t>(j) * static_cast<size_t>(state.tiles_across) + static_cast<size_t>(i)] = 1;
}

// Every register's change of the sum for one pixel, if it alone moved, the one
// it has and those its line may not use at BARRED; and whether no move of it,
// alone or with its partner's, can gain. The sum's change for a step d of the
// shown colour is g . d + q |d|^2; with a partner's step e the pair adds
// 2 c d . e, never below -|c| (|d|^2 + |e|^2), so that with `loose` = q - |c|
// the smallest g . d + loose |d|^2 of each pixel bounds every pair from below.
// Most pixels after the dither are settled by that bound, and the search for
// their most promising registers is skipped.
struct PixelChanges {
    float g[3];        // the sum's gradient at the pixel's shown colour
    Lanes slope[2];    // g . d for each register's step d, kept for the trials
    float bound;       // the smallest g . d + loose |d|^2 but the pixel's own, less what rounding may reach
};

// What a float's rounding may move a figure by, per unit of its largest term
// (2^-24 an operation, a few operations), with room to spare: 2^-16 of it.
constexpr float ROUNDING = 1.0f / 65536;

constexpr Ints LANE_INDEX[2] = {{0, 1, 2, 3, 4, 5, 6, 7}, {8, 9, 10, 11, 12, 13, 14, 15}};
constexpr Lanes ALL_BARRED = {BARRED, BARRED, BARRED, BARRED, BARRED, BARRED, BARRED, BARRED};

// A pixel's step to every register of its line at once, red, green and blue.
struct Steps {
    Lanes red[2], green[2], blue[2], bar[2];
};

[[gnu::always_inline]] inline Steps register_steps(const State& state, int32_t y, uint8_t reg) {
    const float* now = state.colour(y, reg);
    const float* levels = state.levels(y);  // red, green, blue rows of 16, then each register's bar
    Steps steps;
    for (int half = 0; half < 2; ++half) {
        __builtin_memcpy(&steps.red[half], levels + LANES * half, sizeof steps.red[half]);
        __builtin_memcpy(&steps.green[half], levels + 16 + LANES * half, sizeof steps.green[half]);
        __builtin_memcpy(&steps.blue[half], levels + 32 + LANES * half, sizeof steps.blue[half]);
        __builtin_memcpy(&steps.bar[half], levels + 48 + LANES * half, sizeof steps.bar[half]);
        steps.red[half] -= now[0], steps.green[half] -= now[1], steps.blue[half] -= now[2];
    }
    return steps;
}

// The steps from one register of a line to every other, with the part of each
// change that does not hang on the gradient: weight |d|^2, or BARRED for the
// register itself and those the line may not use. Within a line the steps
// depend only on the register a pixel has, so a line's sixteen are worked out
// once per pass and phase rather than once per pixel. Adding BARRED to a
// term of a picture's size gives BARRED, and adding +0 changes no figure but
// -0, which compares as 0: every change is the one worked out per pixel.
struct StepTable {
    Lanes red[2], green[2], blue[2];
    Lanes loose[2];  // weight `loose`: the bound of a pair
    Lanes own[2];    // weight q: the change if the pixel alone moves
};

struct LineSteps {
    StepTable from[MSX_REGISTER_COUNT];
};

[[gnu::always_inline]] inline void line_steps(const State& state, int32_t y, float loose, LineSteps& out) {
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        const Steps steps = register_steps(state, y, static_cast<uint8_t>(reg));
        StepTable& table = out.from[reg];
        for (int half = 0; half < 2; ++half) {
            const Lanes dr = steps.red[half], dg = steps.green[half], db = steps.blue[half];
            const Lanes square = dr * dr + dg * dg + db * db;
            table.red[half] = dr, table.green[half] = dg, table.blue[half] = db;
            table.loose[half] = LANE_INDEX[half] == reg ? ALL_BARRED : loose * square + steps.bar[half];
            table.own[half] = LANE_INDEX[half] == reg ? ALL_BARRED : state.own * square + steps.bar[half];
        }
    }
}

// Every register's g . d; a term added to it (weight |d|^2 and its bar, the
// pixel's own barred) gives the same figure as the sum of all four at once,
// which adds them in this order.
[[gnu::always_inline]] inline void slopes(const StepTable& table, const float (&g)[3], Lanes (&out)[2]) {
    for (int half = 0; half < 2; ++half) out[half] = g[0] * table.red[half] + g[1] * table.green[half] + g[2] * table.blue[half];
}

// Where a line's figures start, found once a line rather than once a pixel:
// the filtered planes' (or a row of zeros, `step` 0, where none is kept) and
// the error's, and the line's sign in the fields' difference.
struct PixelRow {
    const float* blurred;
    const float* between;
    size_t blurred_step, between_step;
    const float* error;
    float sign;
};

PixelRow pixel_row(const State& state, int32_t y) {
    // A fourth value past a pixel's three is read and left unused.
    static constexpr float NONE[4] = {0, 0, 0, 0};
    const bool two_fields = state.blurring && state.frame.fields == 2;
    PixelRow row{NONE, NONE, 0, 0, &state.error[3 * state.pixel(0, y)], y % 2 == 0 ? 1.0f : -1.0f};
    if (state.blurring) row.blurred = state.frame_filtered.inside(0, y), row.blurred_step = 3;
    if (two_fields) row.between = state.field_filtered.inside(0, y / 2), row.between_step = 3;
    return row;
}

[[gnu::always_inline]] inline PixelChanges pixel_changes(const State& state, const StepTable& table, const Lanes (&term)[2],
                                                        const PixelRow& row, int32_t x, float reach) {
    // Red, green and blue at once, a fourth lane read past them and unused:
    // the planes have margins and the error a float to spare.
    const size_t at = static_cast<size_t>(x);
    const float blur = state.weights.blurred, shimmer = state.shimmer, plain = state.weights.plain;
    Quad frame_part, field_part, error;
    __builtin_memcpy(&frame_part, row.blurred + row.blurred_step * at, sizeof frame_part);
    __builtin_memcpy(&field_part, row.between + row.between_step * at, sizeof field_part);
    __builtin_memcpy(&error, row.error + 3 * at, sizeof error);
    const Quad g = 2.0f * (blur * frame_part + shimmer * row.sign * field_part + plain * error);
    PixelChanges out;
    for (int c = 0; c < 3; ++c) out.g[c] = g[c];
    slopes(table, out.g, out.slope);
    const Lanes low[2] = {out.slope[0] + term[0], out.slope[1] + term[1]};
    // The largest term a step can reach (a channel steps by at most 255) sets
    // how far rounding may take the figures; `reach` is its part that does not
    // hang on g, the pair's coupling included.
    const float largest = (std::fabs(out.g[0]) + std::fabs(out.g[1]) + std::fabs(out.g[2])) * 255;
    out.bound = smallest_value(low) - ROUNDING * largest - reach;
    return out;
}

// What rounding may reach of q |d|^2 and of a pair's coupling: the part of a
// pixel's margin that is the same for every pixel of a pass.
float rounding_reach(float q, float loose) { return ROUNDING * (2 * q - loose) * (3 * 255 * 255); }

// One pixel's most promising registers: the one it has (no change) first,
// then up to RefineWeights::others more (CHOICES - 1 at most, a Quad's lanes),
// each with the sum's change if it alone moved and its step, red, green and
// blue apart, so that a pair's moves are weighed four at a time. Lanes past
// the others found hold BARRED changes and zero steps, which no move beats;
// registers past them are left unset.
static_assert(CHOICES - 1 == 4);
struct Trials {
    int count = 1;  // its own register and count - 1 others
    int reg[CHOICES];
    Quad change = {BARRED, BARRED, BARRED, BARRED};
    Quad step[3] = {};
};

// Another register's step, from the lanes of the trials.
[[gnu::always_inline]] inline void other_step(const Trials& trials, int other, float (&step)[3]) {
    for (int c = 0; c < 3; ++c) step[c] = trials.step[c][other];
}

// The step to one register, as the table holds it: read from memory, where a
// lane picked at run time would have the vectors stored first.
[[gnu::always_inline]] inline void step_to(const StepTable& table, int reg, float (&step)[3]) {
    const size_t at = sizeof(float) * static_cast<size_t>(reg);
    __builtin_memcpy(&step[0], reinterpret_cast<const char*>(table.red) + at, sizeof(float));
    __builtin_memcpy(&step[1], reinterpret_cast<const char*>(table.green) + at, sizeof(float));
    __builtin_memcpy(&step[2], reinterpret_cast<const char*>(table.blue) + at, sizeof(float));
}

// A pixel's trials as they are found, and the changes of the registers not
// yet taken: a pair often needs no more than each pixel's most promising.
struct Picking {
    Trials trials;
    Lanes left[2];
};

// The next most promising register into lane k of the trials, if any is left.
[[gnu::always_inline]] inline bool pick(const StepTable& table, int k, Picking& picking) {
    const float value = smallest_value(picking.left);
    if (value >= BARRED) return false;
    const int best = index_of(picking.left, value);
    for (int half = 0; half < 2; ++half) picking.left[half] = LANE_INDEX[half] == best ? ALL_BARRED : picking.left[half];
    float step[3];
    step_to(table, best, step);
    Trials& trials = picking.trials;
    trials.reg[k + 1] = best, trials.change[k] = value;
    for (int c = 0; c < 3; ++c) trials.step[c][k] = step[c];
    trials.count = k + 2;
    return true;
}

// The most promising other register (there is room for one: state.choices >= 2).
[[gnu::always_inline]] inline Picking first_pick(const StepTable& table, const PixelChanges& pixel, uint8_t reg) {
    Picking picking;  // its registers past the first left unset, not cleared (a memset in WebAssembly, a rep stos here)
    picking.trials.reg[0] = reg;
    for (int half = 0; half < 2; ++half) picking.left[half] = pixel.slope[half] + table.own[half];
    pick(table, 0, picking);
    return picking;
}

// The rest, unrolled so that each lane is set in a register rather than through memory.
[[gnu::always_inline]] inline const Trials& more_picks(const State& state, const StepTable& table, Picking& picking) {
#pragma GCC unroll 3
    for (int k = 1; k < CHOICES - 1; ++k) {
        if (k + 1 >= state.choices || picking.trials.count != k + 1 || !pick(table, k, picking)) break;
    }
    return picking.trials;
}

[[gnu::always_inline]] inline Trials pixel_trials(const State& state, const StepTable& table, const PixelChanges& pixel,
                                                  uint8_t reg) {
    Picking picking = first_pick(table, pixel, reg);
    return more_picks(state, table, picking);
}

[[gnu::always_inline]] inline void move_pixel(State& state, int32_t x, int32_t y, const float (&step)[3]) {
    const size_t at = state.pixel(x, y);
    for (int c = 0; c < 3; ++c) state.error[3 * at + static_cast<size_t>(c)] += step[c];
    if (!state.blurring) return;
    spread(state.frame_filtered, state.kernel, x, y, step, 1.0f);
    if (state.frame.fields == 2) spread(state.field_filtered, state.kernel, x, y / 2, step, y % 2 == 0 ? 1.0f : -1.0f);
}

// A gain too small to be more than rounding is no change.
constexpr float LEAST_GAIN = 1e-3f;

// A pixel's best move alone, if it gains: its register and the sum change.
[[gnu::always_inline]] inline bool move_alone(State& state, const Trials& trials, int32_t x, int32_t y, uint8_t& reg) {
    if (!(trials.change[0] < -LEAST_GAIN)) return false;
    reg = static_cast<uint8_t>(trials.reg[1]);
    float step[3];
    other_step(trials, 0, step);
    move_pixel(state, x, y, step);
    state.change += trials.change[0];
    return true;
}

// The best register for a pixel of a line that has no partner below.
[[gnu::always_inline]] inline bool refine_pixel(State& state, const LineSteps& line, const PixelRow& row, int32_t x,
                                                int32_t y, uint8_t& reg) {
    const StepTable& table = line.from[reg];
    const PixelChanges changes = pixel_changes(state, table, table.own, row, x, rounding_reach(state.own, state.own));
    if (changes.bound >= 0) return false;
    return move_alone(state, pixel_trials(state, table, changes, reg), x, y, reg);
}

// The sum's change beyond the two pixels' own when a pixel and the one below
// it (the other field on an interlaced screen) both move: 2 d1 . d2 times this.
// Moving both alike barely changes the difference between the fields, which
// lets a picture leave a dither that one pixel at a time could not.
// The 2-D kernel against itself one pixel on.
float kernel_overlap(const State& state) { return state.kernel.overlap[REACH] * state.kernel.overlap[REACH + 1]; }

float pair_coupling(const State& state) {
    return state.weights.blurred * kernel_overlap(state) - state.shimmer * state.kernel.squares;
}

// The best of a pair's moves, (x, y) and (x + dx, y + dy): one pixel moving
// alone, then both (only then do the steps interact), the first of equals
// kept, as one move at a time in this order would: for each of the top's
// others, the bottom's four at once.
[[gnu::always_inline]] inline bool weigh_pair(State& state, const Trials& top, const Trials& bottom, int32_t x, int32_t y,
                                              int32_t dx, int32_t dy, uint8_t& upper, uint8_t& lower, float coupling) {
    float best = -LEAST_GAIN;
    int pick_top = 0, pick_bottom = 0;
    for (int i = 0; i < CHOICES - 1; ++i)
        if (top.change[i] < best) best = top.change[i], pick_top = i + 1;
    for (int j = 0; j < CHOICES - 1; ++j)
        if (bottom.change[j] < best) best = bottom.change[j], pick_top = 0, pick_bottom = j + 1;
    const float twice = 2 * coupling;
    for (int i = 0; i + 1 < top.count; ++i) {
        const Quad dot = top.step[0][i] * bottom.step[0] + top.step[1][i] * bottom.step[1] + top.step[2][i] * bottom.step[2];
        const Quad change = (top.change[i] + bottom.change) + twice * dot;
        const float least = std::min(std::min(change[0], change[1]), std::min(change[2], change[3]));
        if (!(least < best)) continue;
        best = least, pick_top = i + 1;
        for (pick_bottom = 1; change[pick_bottom - 1] != least; ++pick_bottom) {}
    }
    if (pick_top == 0 && pick_bottom == 0) return false;
    upper = static_cast<uint8_t>(top.reg[pick_top]), lower = static_cast<uint8_t>(bottom.reg[pick_bottom]);
    // A pixel that keeps its register is left alone: its step of zero would
    // add nothing to any figure.
    float step[3];
    if (pick_top != 0) other_step(top, pick_top - 1, step), move_pixel(state, x, y, step);
    if (pick_bottom != 0) other_step(bottom, pick_bottom - 1, step), move_pixel(state, x + dx, y + dy, step);
    state.change += best;
    return true;
}

// The best pair of registers for (x, y) and (x + dx, y + dy) together.
// `first` and `second` are the step tables and rows of their lines.
// Every move of both lies at or above the sum of the two bounds (each is
// below its pixel's g . d + loose |d|^2 by more than rounding reaches, and the
// coupling takes no more than the loose weight leaves), and a settled pixel
// alone gains nothing. So where one is settled and the other's most
// promising move alone is already at or below that sum, a move of both,
// which must be lower to be taken, cannot be: the settled pixel's trials and
// the other's further ones are not needed. (With neither settled the sum is
// far below any move alone on photos: both are tried in full.)
[[gnu::always_inline]] inline bool refine_pair(State& state, const LineSteps& first, const LineSteps& second,
                                               const PixelRow& first_row, const PixelRow& second_row, int32_t x,
                                               int32_t y, int32_t dx, int32_t dy, uint8_t& upper, uint8_t& lower,
                                               float coupling, float reach) {
    const StepTable &one = first.from[upper], &other = second.from[lower];
    const PixelChanges above = pixel_changes(state, one, one.loose, first_row, x, reach),
                       beside = pixel_changes(state, other, other.loose, second_row, x + dx, reach);
    const bool top_settled = above.bound >= 0, bottom_settled = beside.bound >= 0;
    if (top_settled && bottom_settled) return false;
    const float floor = above.bound + beside.bound;
    if (top_settled) {
        Picking bottom = first_pick(other, beside, lower);
        if (floor >= std::min(bottom.trials.change[0], -LEAST_GAIN)) return move_alone(state, bottom.trials, x + dx, y + dy, lower);
        return weigh_pair(state, pixel_trials(state, one, above, upper), more_picks(state, other, bottom), x, y, dx, dy,
                          upper, lower, coupling);
    }
    Picking top = first_pick(one, above, upper);
    if (bottom_settled && floor >= std::min(top.trials.change[0], -LEAST_GAIN)) return move_alone(state, top.trials, x, y, upper);
    return weigh_pair(state, more_picks(state, one, top), pixel_trials(state, other, beside, lower), x, y, dx, dy, upper,
                      lower, coupling);
}

[[gnu::always_inline]] inline void mark_changed(State& state, int32_t x, int32_t y) {
    uint8_t& changed = state.changed[static_cast<size_t>(y / TILE) * static_cast<size_t>(state.tiles_across) + static_cast<size_t>(x / TILE)];
    if (changed) return;
    changed = 1;
    mark_near(state.looked, state, x / TILE, y / TILE);
}

// Each pixel with the one below it (on an interlaced screen, the other
// field's), a last line without a partner alone.
[[gnu::always_inline]] inline void refine_down(State& state, std::span<uint8_t> registers) {
    const float coupling = pair_coupling(state), loose = state.own - std::fabs(coupling);
    const float reach = rounding_reach(state.own, loose);
    const int32_t height = state.frame.height;
    LineSteps lines[2];
    for (int32_t y = 0; y < height; y += 2) {
        const bool last = y + 1 == height;
        line_steps(state, y, loose, lines[0]);
        if (!last) line_steps(state, y + 1, loose, lines[1]);
        const PixelRow upper = pixel_row(state, y), lower = last ? upper : pixel_row(state, y + 1);
        const uint8_t* looked = tiles_looked(state, y);
        uint8_t* const line = &registers[state.pixel(0, y)];
        uint8_t* const below = last ? line : &registers[state.pixel(0, y + 1)];
        for (int32_t x = 0; x < state.frame.width; ++x) {
            if (!worth_a_look(looked, x)) continue;
            const bool moved = last ? refine_pixel(state, lines[0], upper, x, y, line[x])
                                    : refine_pair(state, lines[0], lines[1], upper, lower, x, y, 0, 1, line[x], below[x],
                                                  coupling, reach);
            if (moved) mark_changed(state, x, y), mark_changed(state, x, last ? y : y + 1);
        }
    }
}

// Each pixel with the one beside it: two moving apart keep a line's mean.
[[gnu::always_inline]] inline void refine_along(State& state, std::span<uint8_t> registers) {
    const float coupling = (state.weights.blurred + state.shimmer) * kernel_overlap(state), loose = state.own - std::fabs(coupling);
    const float reach = rounding_reach(state.own, loose);
    LineSteps line;
    for (int32_t y = 0; y < state.frame.height; ++y) {
        line_steps(state, y, loose, line);
        const PixelRow row = pixel_row(state, y);
        const uint8_t* looked = tiles_looked(state, y);
        uint8_t* const regs = &registers[state.pixel(0, y)];
        for (int32_t x = 0; x + 1 < state.frame.width; x += 2) {
            if (!worth_a_look(looked, x)) continue;
            if (refine_pair(state, line, line, row, row, x, y, 1, 0, regs[x], regs[x + 1], coupling, reach))
                mark_changed(state, x, y), mark_changed(state, x + 1, y);
        }
    }
}

// The hot loops, with every step inlined, built for AVX-512 (its sixteen more
// registers) or AVX2 where the machine has them.
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX-512 or AVX2 copy at load time
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void refine_pass(State& state, std::span<uint8_t> registers) {
    state.looked.assign(state.changed.size(), 0);
    for (int32_t ty = 0; ty < state.tiles_down; ++ty)
        for (int32_t tx = 0; tx < state.tiles_across; ++tx)
            if (state.changed[static_cast<size_t>(ty) * static_cast<size_t>(state.tiles_across) + static_cast<size_t>(tx)])
                mark_near(state.looked, state, tx, ty);
    state.changed.assign(state.changed.size(), 0);
    refine_down(state, registers);
    refine_along(state, registers);
}

}  // namespace

Result<int> refine_registers(const RefineFrame& frame, const RefineWeights& weights, std::span<uint8_t> registers) {
    if (Status checked = check_frame(frame, registers); !checked.ok()) return checked.failure();
    if (weights.max_passes <= 0) return 0;
    State state(frame, weights);
    // The sum is taken whole once; each move's change is exact, so the sum
    // after a pass is that less what the pass gained.
    double before = start_state(state, registers);
    int passes = 0;
    while (passes < weights.max_passes) {
        state.change = 0;
        refine_pass(state, registers);
        ++passes;
        if (-state.change <= weights.enough_gain * before) break;
        before += state.change;
    }
    return passes;
}



uint16_t registers_kept(const MsxPalette& line, const MsxPalette& next) {
    uint16_t kept = ALL_REGISTERS;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg)
        if (!(line[static_cast<size_t>(reg)] == next[static_cast<size_t>(reg)])) kept = static_cast<uint16_t>(kept & ~(1u << reg));
    return kept;
}

namespace {

// Without dithering each pixel takes its nearest colour. With it, the plain
// error weighs less the more of it the dither is asked to pass on: at full
// strength only what the eye sees counts. Passes stop when one gains less than
// two percent, which the second or third does on photos (later ones gain a tenth of a dB).
// Where the plain error weighs in, two other registers a pixel do as well as
// four (0.01 dB blurred on photos) in two thirds of the time; without it (full
// strength) four gain 0.17 dB.
RefineWeights weights_for(const QualityOptions& options) {
    RefineWeights weights;
    if (!options.refine) return weights;
    weights.max_passes = 8;
    weights.enough_gain = 0.02;
    if (options.dither == Dither::None) {
        weights.blurred = 0, weights.plain = 1, weights.max_passes = 1;
        return weights;
    }
    weights.shimmer = options.shimmer >= 0.0f ? options.shimmer : default_shimmer(options.dither);
    weights.plain = PLAIN_PER_STRENGTH * (1.0f - options.strength);
    weights.others = weights.plain >= 0.1f ? 2 : 4;
    return weights;
}

}  // namespace

Status refine_fields(FieldWork (&fields)[2], int pages, uint16_t usable, const RgbImage& picture,
                     const QualityOptions& options) {
    const int32_t width = picture.width, lines = picture.height / pages, height = pages * lines;
    const size_t row = static_cast<size_t>(width);
    std::vector<MsxPalette> palettes(static_cast<size_t>(height));
    std::vector<uint16_t> allowed(static_cast<size_t>(height));
    std::vector<uint8_t> registers(row * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y) {
        const FieldWork& work = fields[y % pages];
        const auto i = static_cast<size_t>(y / pages);
        palettes[static_cast<size_t>(y)] = work.palettes[i];
        const uint16_t kept = y / pages + 1 < lines ? registers_kept(work.palettes[i], work.palettes[i + 1]) : ALL_REGISTERS;
        allowed[static_cast<size_t>(y)] = static_cast<uint16_t>(kept & usable);
        std::copy_n(work.registers.begin() + static_cast<std::ptrdiff_t>(i * row), row,
                    registers.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row));
    }
    const RefineFrame frame{width, height, pages, picture.pixels, palettes, allowed};
    if (Result<int> passes = refine_registers(frame, weights_for(options), registers); !passes.ok()) return passes.failure();
    for (int32_t y = 0; y < height; ++y)
        std::copy_n(registers.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y) * row), row,
                    fields[y % pages].registers.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(y / pages) * row));
    return {};
}
