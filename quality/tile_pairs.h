// The pairs of colours a tile row may take, eight to a vector: shared by the
// row dither (tile_rows.cpp) and the row refinement after it (tile_refine.cpp),
// which both try every pair of a line at once.
#pragma once

#include <cstdint>

#include "quality/lanes.h"
#include "quality/steps.h"

constexpr int MOST_TILE_PAIRS = 16 * 17 / 2;
constexpr int MOST_PAIR_GROUPS = (MOST_TILE_PAIRS + LANES - 1) / LANES;

// Every pair of the allowed colours (one colour twice when only one is
// allowed), eight to a group; a short last group repeats its first pair.
struct TilePairs {
    int count = 0;
    uint8_t first[MOST_PAIR_GROUPS * LANES], second[MOST_PAIR_GROUPS * LANES];
    Lanes a[MOST_PAIR_GROUPS][3], b[MOST_PAIR_GROUPS][3];
    int groups() const { return (count + LANES - 1) / LANES; }
};

inline void make_tile_pairs(const TileColours& colours, uint16_t allowed, TilePairs& pairs) {
    int candidates[16], count = 0;
    for (int v = 0; v < 16; ++v)
        if (allowed >> v & 1) candidates[count++] = v;
    if (count == 0) candidates[count++] = 0;
    pairs.count = 0;
    for (int i = 0; i < count; ++i)
        for (int j = i + (count > 1 ? 1 : 0); j < count; ++j) {
            pairs.first[pairs.count] = static_cast<uint8_t>(candidates[i]);
            pairs.second[pairs.count++] = static_cast<uint8_t>(candidates[j]);
        }
    const int groups = pairs.groups();
    for (int k = pairs.count; k < groups * LANES; ++k) pairs.first[k] = pairs.first[0], pairs.second[k] = pairs.second[0];
    for (int g = 0; g < groups; ++g)
        for (int lane = 0; lane < LANES; ++lane)
            for (size_t c = 0; c < 3; ++c) {
                pairs.a[g][c][lane] = colours.shown[pairs.first[g * LANES + lane]][c];
                pairs.b[g][c][lane] = colours.shown[pairs.second[g * LANES + lane]][c];
            }
}
