// A line's pixels as targets, their distance to every level per channel, and
// each pixel's nearest registers: the tables every other step reads.
#include <cmath>
#include <limits>

#include "quality/steps.h"

float shown(uint8_t level) { return static_cast<float>(shown_level(level)); }

uint8_t nearest_level(float v) {
    uint8_t best = 0;
    for (uint8_t level = 1; level < LEVELS; ++level)
        if (std::fabs(shown(level) - v) < std::fabs(shown(best) - v)) best = level;
    return best;
}

void set_targets(LineTargets& line, std::span<const float> rgb, int count) {
    line.count = count;
    line.target.assign(rgb.begin(), rgb.begin() + 3 * count);
    for (int channel = 0; channel < 3; ++channel) {
        for (uint8_t level = 0; level < LEVELS; ++level) {
            std::vector<float>& row = line.level_distance[channel * LEVELS + level];
            row.resize(static_cast<size_t>(count));
            const float value = shown(level);
            for (int p = 0; p < count; ++p) {
                const float d = value - rgb[3 * static_cast<size_t>(p) + channel];
                row[p] = d * d;
            }
        }
    }
}

float colour_distance(const LineTargets& line, int colour, int pixel) {
    const MsxColour c = colour_of_index(colour);
    return line.level_distance[c.red][pixel] + line.level_distance[LEVELS + c.green][pixel] +
           line.level_distance[2 * LEVELS + c.blue][pixel];
}

void find_nearest(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, Nearest& nearest) {
    const auto count = static_cast<size_t>(line.count);
    nearest.e1.assign(count, std::numeric_limits<float>::max());
    nearest.e2.assign(count, std::numeric_limits<float>::max());
    nearest.best.assign(count, 0);
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        if (!(allowed >> reg & 1)) continue;
        const int colour = colour_index(palette[reg]);
        for (size_t p = 0; p < count; ++p) {
            const float d = colour_distance(line, colour, static_cast<int>(p));
            if (d < nearest.e1[p]) {
                nearest.e2[p] = nearest.e1[p];
                nearest.e1[p] = d;
                nearest.best[p] = static_cast<uint8_t>(reg);
            } else if (d < nearest.e2[p]) {
                nearest.e2[p] = d;
            }
        }
    }
    nearest.total = 0;
    for (size_t p = 0; p < count; ++p) nearest.total += nearest.e1[p];
}
