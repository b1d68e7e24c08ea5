// A dithered line's targets as its changes are priced with --thorough: each
// pushed away from the mean of the pixels around it, so that the registers
// chosen on them reach a step beyond the line's local extremes and the dither's
// mixtures of them cover the colours in between.
#include <algorithm>

#include "quality/steps.h"

void spread_targets(std::span<const float> rgb, int count, float amount, std::vector<float>& spread) {
    const auto pixels = static_cast<size_t>(std::max(count, 0));
    spread.assign(rgb.begin(), rgb.begin() + static_cast<std::ptrdiff_t>(3 * pixels));
    const auto around = static_cast<size_t>(SPREAD_RADIUS);
    for (size_t c = 0; c < 3; ++c) {
        // A running sum over the window [x - radius, x + radius] within the line.
        double sum = 0;
        for (size_t x = 0; x < std::min(around, pixels); ++x) sum += rgb[3 * x + c];
        for (size_t x = 0; x < pixels; ++x) {
            if (x + around < pixels) sum += rgb[3 * (x + around) + c];
            if (x > around) sum -= rgb[3 * (x - around - 1) + c];
            const size_t first = x > around ? x - around : 0;
            const size_t last = std::min(x + around, pixels - 1);
            const double mean = sum / static_cast<double>(last - first + 1);
            const double pushed = rgb[3 * x + c] + amount * (rgb[3 * x + c] - mean);
            spread[3 * x + c] = static_cast<float>(std::clamp(pushed, 0.0, 255.0));
        }
    }
}
