// A line's pixels to register numbers: the nearest allowed register, or
// Floyd-Steinberg in serpentine order (7/16 along the line, 3/16, 5/16 and 1/16
// to the line that receives the down error), each share scaled by the strength.
#include <algorithm>
#include <limits>

#include "quality/steps.h"

namespace {

int nearest_register(const float* rgb, const std::array<std::array<float, 3>, MSX_REGISTER_COUNT>& colours,
                     uint16_t allowed) {
    int best = 0;
    float best_distance = std::numeric_limits<float>::max();
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        if (!(allowed >> reg & 1)) continue;
        float d = 0;
        for (int c = 0; c < 3; ++c) d += (colours[reg][c] - rgb[c]) * (colours[reg][c] - rgb[c]);
        if (d < best_distance) {
            best_distance = d;
            best = reg;
        }
    }
    return best;
}

}  // namespace

void map_line(std::span<const float> rgb, const MsxPalette& palette, uint16_t allowed, float strength,
              bool right_to_left, std::span<uint8_t> registers, std::span<float> below) {
    std::array<std::array<float, 3>, MSX_REGISTER_COUNT> colours;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg)
        colours[reg] = {shown(palette[reg].red), shown(palette[reg].green), shown(palette[reg].blue)};
    const int count = static_cast<int>(registers.size());
    const bool down = below.size() >= 3 * registers.size();
    float along[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const int x = right_to_left ? count - 1 - k : k;
        const int step = right_to_left ? -1 : 1;
        float target[3];
        for (int c = 0; c < 3; ++c) target[c] = std::clamp(rgb[3 * static_cast<size_t>(x) + c] + along[c], -64.0f, 319.0f);
        const int reg = nearest_register(target, colours, allowed);
        registers[x] = static_cast<uint8_t>(reg);
        for (int c = 0; c < 3; ++c) {
            const float error = (target[c] - colours[reg][c]) * strength;
            along[c] = error * (7.0f / 16);
            if (!down) continue;
            const auto share = [&](int at, float weight) {
                if (at >= 0 && at < count) below[3 * static_cast<size_t>(at) + c] += error * weight;
            };
            share(x - step, 3.0f / 16);
            share(x, 5.0f / 16);
            share(x + step, 1.0f / 16);
        }
    }
}

uint16_t registers_used(std::span<const uint8_t> registers) {
    uint16_t used = 0;
    for (uint8_t reg : registers) used = static_cast<uint16_t>(used | 1u << (reg & 15));
    return used;
}
