// SCREEN 8's line to colour bytes: no palette to choose, only the 256 fixed
// colours (GGGRRRBB, blue at the four levels fixed_colour() gives). Each pixel
// takes the nearest of the colours whose levels bracket its target, by the
// error map_line measures (the squared RGB error, and when dithering the squared
// brightness error on top), and Floyd-Steinberg passes the rest on as map_line does.
#include <algorithm>

#include "quality/steps.h"

namespace {

constexpr float LUMA_WEIGHT = 1.0f;  // as map_line's

struct Bracket {
    uint8_t code[2];   // the channel's bits in the byte
    float value[2];    // and the level each shows
};

// The two neighbouring levels around v (the same one twice at the ends).
Bracket bracket(float v, const float* shown_levels, int count) {
    int high = 0;
    while (high < count - 1 && shown_levels[high] < v) ++high;
    const int low = high > 0 && shown_levels[high] > v ? high - 1 : high;
    return {{static_cast<uint8_t>(low), static_cast<uint8_t>(high)}, {shown_levels[low], shown_levels[high]}};
}

struct Levels {
    float three_bits[LEVELS];
    float blue[4];
};

Levels shown_fixed_levels() {
    Levels levels;
    for (uint8_t level = 0; level < LEVELS; ++level) levels.three_bits[level] = shown(level);
    for (uint8_t b = 0; b < 4; ++b) levels.blue[b] = shown(fixed_colour(b).blue);
    return levels;
}

// The nearest fixed colour among the eight bracketing `target`; its shown levels in `chosen`.
uint8_t nearest_fixed(const float* target, const Levels& levels, float luma_weight, float* chosen) {
    const Bracket red = bracket(target[0], levels.three_bits, LEVELS);
    const Bracket green = bracket(target[1], levels.three_bits, LEVELS);
    const Bracket blue = bracket(target[2], levels.blue, 4);
    float best = -1;
    uint8_t byte = 0;
    for (int r = 0; r < 2; ++r)
        for (int g = 0; g < 2; ++g)
            for (int b = 0; b < 2; ++b) {
                const float dr = red.value[r] - target[0], dg = green.value[g] - target[1], db = blue.value[b] - target[2];
                const float luma = 0.299f * dr + 0.587f * dg + 0.114f * db;
                const float d = dr * dr + dg * dg + db * db + luma_weight * luma * luma;
                if (best >= 0 && d >= best) continue;
                best = d;
                byte = static_cast<uint8_t>(green.code[g] << 5 | red.code[r] << 2 | blue.code[b]);
                chosen[0] = red.value[r];
                chosen[1] = green.value[g];
                chosen[2] = blue.value[b];
            }
    return byte;
}

}  // namespace

void map_fixed_line(std::span<const float> rgb, float strength, bool right_to_left, std::span<uint8_t> bytes,
                    std::span<float> below) {
    static const Levels levels = shown_fixed_levels();
    const bool dithering = strength > 0;
    const int count = static_cast<int>(bytes.size());
    const int step = right_to_left ? -1 : 1;
    const bool down = below.size() >= 3 * bytes.size();
    float along[3] = {0, 0, 0};
    for (int k = 0; k < count; ++k) {
        const int x = right_to_left ? count - 1 - k : k;
        const size_t at = 3 * static_cast<size_t>(x);
        float target[3];
        for (int c = 0; c < 3; ++c) target[c] = std::clamp(rgb[at + c] + along[c], -64.0f, 319.0f);
        float chosen[3];
        bytes[static_cast<size_t>(x)] = nearest_fixed(target, levels, dithering ? LUMA_WEIGHT : 0.0f, chosen);
        for (int c = 0; c < 3; ++c) {
            const float error = (target[c] - chosen[c]) * strength;
            diffuse_error(error, static_cast<size_t>(c), x, step, count, down, along[c], below);
        }
    }
}
