// The two registers a dithered line leaves for the next line, chosen by trial
// with --thorough: the cheapest by a cost of one pixel at a time are not always
// the cheapest to dither without, so the line is dithered without each pair of
// a few candidates (the cheapest by registers_to_mix's segment cost) and keeps
// the pair that costs least.
#include <algorithm>
#include <cmath>

#include "quality/steps.h"

namespace {

constexpr int CANDIDATES = 4;  // six pairs: measured against six candidates, fifteen pairs (README)

// The blur of sigma 1 along the line, to two sigma: what the eye makes of a dither.
struct AlongBlur {
    float weight[5];
};

AlongBlur along_blur() {
    AlongBlur blur{};
    float sum = 0;
    for (int k = 0; k < 5; ++k) sum += blur.weight[k] = std::exp(-0.5f * static_cast<float>((k - 2) * (k - 2)));
    for (float& w : blur.weight) w /= sum;
    return blur;
}

// The line's error blurred along it, squared, plus `plain` x its plain squared
// error, for the pixels' registers against the targets.
double dithered_error(std::span<const float> rgb, const MsxPalette& palette, std::span<const uint8_t> registers, float plain,
                      std::vector<float>& error) {
    static const AlongBlur blur = along_blur();
    const auto count = static_cast<int>(registers.size());
    error.assign(3 * registers.size(), 0.0f);
    for (size_t x = 0; x < registers.size(); ++x) {
        const MsxColour colour = palette[registers[x] & 15];
        error[3 * x] = shown(colour.red) - rgb[3 * x];
        error[3 * x + 1] = shown(colour.green) - rgb[3 * x + 1];
        error[3 * x + 2] = shown(colour.blue) - rgb[3 * x + 2];
    }
    double sum = 0;
    for (int x = 0; x < count; ++x)
        for (size_t c = 0; c < 3; ++c) {
            float blurred = 0;
            for (int k = -2; k <= 2; ++k)
                if (x + k >= 0 && x + k < count) blurred += blur.weight[k + 2] * error[3 * static_cast<size_t>(x + k) + c];
            const float own = error[3 * static_cast<size_t>(x) + c];
            sum += static_cast<double>(blurred) * blurred + static_cast<double>(plain) * own * own;
        }
    return sum;
}

}  // namespace

uint16_t reserve_by_trial(std::span<const float> rgb, const LineTargets& line, const MsxPalette& palette, uint16_t usable,
                          const TrialDither& dither, std::span<uint8_t> registers, std::span<float> below) {
    const uint16_t cheapest = registers_to_mix(line, palette, usable, CHANGES_PER_RECORD, TRIAL_RANKING_MIX);
    const auto candidates = static_cast<uint16_t>(usable & ~registers_to_mix(line, palette, usable, CANDIDATES, TRIAL_RANKING_MIX));
    thread_local std::vector<float> trial_below, best_below, error;
    thread_local std::vector<uint8_t> trial, best;
    // The cheapest pair first, so that a tie keeps it.
    std::vector<uint16_t> pairs{cheapest};
    for (int a = 0; a < MSX_REGISTER_COUNT; ++a)
        for (int b = a + 1; b < MSX_REGISTER_COUNT; ++b) {
            const auto pair = static_cast<uint16_t>(usable & ~(1u << a) & ~(1u << b));
            if ((candidates >> a & 1) && (candidates >> b & 1) && pair != cheapest) pairs.push_back(pair);
        }
    uint16_t chosen = cheapest;
    double least = 0;
    for (const uint16_t allowed : pairs) {
        trial_below.assign(below.begin(), below.end());
        trial.assign(registers.size(), 0);
        map_line(rgb, palette, allowed, dither.strength, dither.right_to_left, trial, trial_below);
        const double cost = dithered_error(rgb, palette, trial, dither.plain, error);
        if (allowed != cheapest && cost >= least) continue;
        least = cost, chosen = allowed;
        best.swap(trial);
        best_below.swap(trial_below);
    }
    std::copy(best.begin(), best.end(), registers.begin());
    std::copy(best_below.begin(), best_below.end(), below.begin());
    return chosen;
}
