// A line of a tile screen (SCREEN 2 and 4): each row of 8 pixels shows two
// colours. For every pair of allowed colours the row is dithered as map_line
// dithers (Floyd-Steinberg along the line, each pixel the nearer of the two by
// the squared RGB error plus, when dithering, the squared brightness error),
// from the targets as the error has reached them; the pair whose row has the
// least error is kept, and its error goes on to the next row and down. Eight
// pairs are tried at once, one in each lane of a vector.
#include <algorithm>
#include <limits>

#include "quality/tile_pairs.h"

namespace {

constexpr float LUMA_WEIGHT = 1.0f;  // as map_line's

inline float bounded(float v) { return std::clamp(v, -64.0f, 319.0f); }

__attribute__((always_inline)) inline Lanes bounded(Lanes v) {
    const Lanes low = Lanes{} - 64.0f, high = Lanes{} + 319.0f;
    v = v < low ? low : v;
    return v > high ? high : v;
}

inline float distance(const float* target, const float* colour, float luma_weight) {
    const float dr = colour[0] - target[0], dg = colour[1] - target[1], db = colour[2] - target[2];
    const float luma = 0.299f * dr + 0.587f * dg + 0.114f * db;
    return dr * dr + dg * dg + db * db + luma_weight * luma * luma;
}

__attribute__((always_inline)) inline Lanes distance(const Lanes (&target)[3], const Lanes (&colour)[3], float luma_weight) {
    const Lanes dr = colour[0] - target[0], dg = colour[1] - target[1], db = colour[2] - target[2];
    const Lanes luma = 0.299f * dr + 0.587f * dg + 0.114f * db;
    return dr * dr + dg * dg + db * db + luma_weight * luma * luma;
}

struct Row {
    int first = 0;  // the row's first pixel in the order it is worked
    int step = 1;
};

// The pair (an index into `pairs`) whose row, from the error `along` carried in, has the least error.
__attribute__((always_inline)) inline int best_pair(std::span<const float> rgb, const Row& row, const TilePairs& pairs,
                                                    const float (&along)[3], float strength, float luma_weight) {
    const float share = strength * (7.0f / 16);
    float best = std::numeric_limits<float>::max();
    int chosen = 0;
    for (int g = 0; g * LANES < pairs.count; ++g) {
        Lanes carried[3] = {Lanes{} + along[0], Lanes{} + along[1], Lanes{} + along[2]};
        Lanes total = Lanes{};
        for (int k = 0; k < TILE_SIDE; ++k) {
            const size_t at = 3 * static_cast<size_t>(row.first + k * row.step);
            Lanes target[3];
            for (int c = 0; c < 3; ++c) target[c] = bounded(rgb[at + static_cast<size_t>(c)] + carried[c]);
            const Lanes da = distance(target, pairs.a[g], luma_weight), db = distance(target, pairs.b[g], luma_weight);
            const auto second = db < da;
            total += second ? db : da;
            for (int c = 0; c < 3; ++c) carried[c] = (target[c] - (second ? pairs.b[g][c] : pairs.a[g][c])) * share;
        }
        for (int lane = 0; lane < LANES && g * LANES + lane < pairs.count; ++lane)
            if (total[lane] < best) best = total[lane], chosen = g * LANES + lane;
    }
    return chosen;
}

}  // namespace

TileColours tile_colours(const MsxPalette& palette) {
    TileColours colours;
    for (size_t reg = 0; reg < palette.size(); ++reg)
        colours.shown[reg] = {shown(palette[reg].red), shown(palette[reg].green), shown(palette[reg].blue)};
    return colours;
}

TileColours tms_tile_colours() {
    TileColours colours;
    for (uint8_t code = 0; code < 16; ++code) {
        const ShownColour c = tms_colour(code);
        colours.shown[code] = {float(c[0]), float(c[1]), float(c[2])};
    }
    return colours;
}

#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void map_tile_line(std::span<const float> rgb, const TileColours& colours, uint16_t allowed, float strength,
                   bool right_to_left, std::span<uint8_t> values, std::span<float> below) {
    const float luma_weight = strength > 0 ? LUMA_WEIGHT : 0.0f;
    thread_local TilePairs pairs;
    make_tile_pairs(colours, allowed, pairs);
    const int width = static_cast<int>(values.size());
    const int rows = width / TILE_SIDE;
    const int step = right_to_left ? -1 : 1;
    const bool down = below.size() >= 3 * values.size();
    float along[3] = {0, 0, 0};
    for (int r = 0; r < rows; ++r) {
        const int tile = right_to_left ? rows - 1 - r : r;
        const Row row{right_to_left ? tile * TILE_SIDE + TILE_SIDE - 1 : tile * TILE_SIDE, step};
        const int pair = best_pair(rgb, row, pairs, along, strength, luma_weight);
        const int a = pairs.first[pair], b = pairs.second[pair];
        // The row again with that pair, each pixel's error passed on as map_line does.
        for (int k = 0; k < TILE_SIDE; ++k) {
            const int x = row.first + k * step;
            float target[3];
            for (int c = 0; c < 3; ++c) target[c] = bounded(rgb[3 * static_cast<size_t>(x) + static_cast<size_t>(c)] + along[c]);
            const float cost_a = distance(target, colours.shown[a].data(), luma_weight);
            const float cost_b = distance(target, colours.shown[b].data(), luma_weight);
            const int pick = cost_b < cost_a ? b : a;
            values[static_cast<size_t>(x)] = static_cast<uint8_t>(pick);
            for (int c = 0; c < 3; ++c) {
                const float error = (target[c] - colours.shown[pick][static_cast<size_t>(c)]) * strength;
                diffuse_error(error, static_cast<size_t>(c), x, step, width, down, along[c], below);
            }
        }
    }
}
