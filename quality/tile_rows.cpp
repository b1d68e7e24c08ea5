// A line of a tile screen (SCREEN 2 and 4): each row of 8 pixels shows two
// colours. For every pair of allowed colours the row is dithered as map_line
// dithers (Floyd-Steinberg along the line, each pixel the nearer of the two by
// the squared RGB error plus, when dithering, the squared brightness error),
// from the targets as the error has reached them; the pair whose row has the
// least error is kept, and its error goes on to the next row and down.
#include <algorithm>
#include <limits>

#include "quality/steps.h"

namespace {

constexpr float LUMA_WEIGHT = 1.0f;  // as map_line's

inline float bounded(float v) { return std::clamp(v, -64.0f, 319.0f); }

inline float distance(const float* target, const float* colour, float luma_weight) {
    const float dr = colour[0] - target[0], dg = colour[1] - target[1], db = colour[2] - target[2];
    const float luma = 0.299f * dr + 0.587f * dg + 0.114f * db;
    return dr * dr + dg * dg + db * db + luma_weight * luma * luma;
}

struct Row {
    int first = 0;      // the row's first pixel in the order it is worked
    int step = 1;
};

// The row's error with colours a and b, the error along the line carried in
// `along` (3 floats) and left there as it leaves the row; `chosen` gets each
// pixel's colour when given.
float row_error(std::span<const float> rgb, const Row& row, const TileColours& colours, int a, int b, float strength,
                float luma_weight, float* along, uint8_t* chosen) {
    float total = 0;
    for (int k = 0; k < TILE_SIDE; ++k) {
        const int x = row.first + k * row.step;
        float target[3];
        for (int c = 0; c < 3; ++c) target[c] = bounded(rgb[3 * static_cast<size_t>(x) + static_cast<size_t>(c)] + along[c]);
        const float da = distance(target, colours.shown[a].data(), luma_weight);
        const float db = distance(target, colours.shown[b].data(), luma_weight);
        const int pick = db < da ? b : a;
        total += std::min(da, db);
        for (int c = 0; c < 3; ++c) along[c] = (target[c] - colours.shown[pick][c]) * strength * (7.0f / 16);
        if (chosen != nullptr) chosen[k] = static_cast<uint8_t>(pick);
    }
    return total;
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

void map_tile_line(std::span<const float> rgb, const TileColours& colours, uint16_t allowed, float strength,
                   bool right_to_left, std::span<uint8_t> values, std::span<float> below) {
    const float luma_weight = strength > 0 ? LUMA_WEIGHT : 0.0f;
    int candidates[16], count = 0;
    for (int v = 0; v < 16; ++v)
        if (allowed >> v & 1) candidates[count++] = v;
    if (count == 0) candidates[count++] = 0;
    const int width = static_cast<int>(values.size());
    const int rows = width / TILE_SIDE;
    const int step = right_to_left ? -1 : 1;
    const bool down = below.size() >= 3 * values.size();
    float along[3] = {0, 0, 0};
    for (int r = 0; r < rows; ++r) {
        const int tile = right_to_left ? rows - 1 - r : r;
        const Row row{right_to_left ? tile * TILE_SIDE + TILE_SIDE - 1 : tile * TILE_SIDE, step};
        float best = std::numeric_limits<float>::max();
        int best_a = candidates[0], best_b = candidates[0];
        for (int i = 0; i < count; ++i)
            for (int j = i + (count > 1 ? 1 : 0); j < count; ++j) {
                float trial[3] = {along[0], along[1], along[2]};
                const float error = row_error(rgb, row, colours, candidates[i], candidates[j], strength, luma_weight, trial, nullptr);
                if (error < best) best = error, best_a = candidates[i], best_b = candidates[j];
            }
        uint8_t chosen[TILE_SIDE];
        float before[3] = {along[0], along[1], along[2]};
        row_error(rgb, row, colours, best_a, best_b, strength, luma_weight, along, chosen);
        // The row again, pixel by pixel, to pass the error down as map_line does.
        for (int k = 0; k < TILE_SIDE; ++k) {
            const int x = row.first + k * step;
            values[static_cast<size_t>(x)] = chosen[k];
            for (int c = 0; c < 3; ++c) {
                const float target = bounded(rgb[3 * static_cast<size_t>(x) + static_cast<size_t>(c)] + before[c]);
                const float error = (target - colours.shown[chosen[k]][static_cast<size_t>(c)]) * strength;
                before[c] = error * (7.0f / 16);
                if (!down) continue;
                const auto share = [&](int to, float weight) {
                    if (to >= 0 && to < width) below[3 * static_cast<size_t>(to) + static_cast<size_t>(c)] += error * weight;
                };
                share(x - step, 3.0f / 16);
                share(x, 5.0f / 16);
                share(x + step, 1.0f / 16);
            }
        }
    }
}
