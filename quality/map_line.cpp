// A line's pixels to register numbers: the nearest allowed register, or
// Floyd-Steinberg in serpentine order (7/16 along the line, 3/16, 5/16 and 1/16
// to the line that receives the down error), each share scaled by the strength.
#include <algorithm>
#include <limits>

#include "quality/steps.h"

namespace {

// The palette as three rows of shown levels; registers a line may not use sit
// far outside the cube, so that the search needs no test.
struct Choices {
    float level[3][MSX_REGISTER_COUNT];
};

Choices choices_of(const MsxPalette& palette, uint16_t allowed) {
    Choices choices;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        const bool usable = allowed >> reg & 1;
        choices.level[0][reg] = usable ? shown(palette[reg].red) : 1e6f;
        choices.level[1][reg] = usable ? shown(palette[reg].green) : 1e6f;
        choices.level[2][reg] = usable ? shown(palette[reg].blue) : 1e6f;
    }
    return choices;
}

int nearest_register(const float* rgb, const Choices& choices) {
    float distance[MSX_REGISTER_COUNT];
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        const float r = choices.level[0][reg] - rgb[0], g = choices.level[1][reg] - rgb[1], b = choices.level[2][reg] - rgb[2];
        distance[reg] = r * r + g * g + b * b;
    }
    int best = 0;
    for (int reg = 1; reg < MSX_REGISTER_COUNT; ++reg)
        if (distance[reg] < distance[best]) best = reg;
    return best;
}

}  // namespace

__attribute__((target_clones("avx2", "default")))
void map_line(std::span<const float> rgb, const MsxPalette& palette, uint16_t allowed, float strength,
              bool right_to_left, std::span<uint8_t> registers, std::span<float> below) {
    const Choices choices = choices_of(palette, allowed);
    const int count = static_cast<int>(registers.size());
    const bool down = below.size() >= 3 * registers.size();
    float along[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const int x = right_to_left ? count - 1 - k : k;
        const int step = right_to_left ? -1 : 1;
        // Targets may overshoot the screen's range a little, so that an error near
        // black or white is still passed on; the bound keeps runaway sums out.
        float target[3];
        for (int c = 0; c < 3; ++c) target[c] = std::clamp(rgb[3 * static_cast<size_t>(x) + c] + along[c], -64.0f, 319.0f);
        const int reg = nearest_register(target, choices);
        registers[x] = static_cast<uint8_t>(reg);
        for (int c = 0; c < 3; ++c) {
            const float error = (target[c] - choices.level[c][reg]) * strength;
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
