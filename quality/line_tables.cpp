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

// Branch-free per register, so that the pixel loop runs on vectors.
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void find_nearest(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, Nearest& nearest) {
    const auto count = static_cast<size_t>(line.count);
    nearest.e1.assign(count, std::numeric_limits<float>::max());
    nearest.e2.assign(count, std::numeric_limits<float>::max());
    thread_local std::vector<int32_t> best;
    best.assign(count, 0);
    // Distinct tables: without the promise clang (and so the web page) keeps the pixel loop scalar.
    float* __restrict e1 = nearest.e1.data();
    float* __restrict e2 = nearest.e2.data();
    int32_t* __restrict b = best.data();
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        if (!(allowed >> reg & 1)) continue;
        const float* __restrict red = line.level_distance[palette[reg].red].data();
        const float* __restrict green = line.level_distance[LEVELS + palette[reg].green].data();
        const float* __restrict blue = line.level_distance[2 * LEVELS + palette[reg].blue].data();
        size_t p = 0;
#if defined(__wasm__)  // clang's cost model for WebAssembly keeps this loop scalar: four pixels at a time by hand
        typedef float Four __attribute__((vector_size(16)));
        typedef int32_t FourInts __attribute__((vector_size(16)));
        const FourInts this_reg = {reg, reg, reg, reg};
        for (; p + 4 <= count; p += 4) {
            Four r, g, bl, first_error, second_error;
            FourInts was;
            __builtin_memcpy(&r, red + p, sizeof r);
            __builtin_memcpy(&g, green + p, sizeof g);
            __builtin_memcpy(&bl, blue + p, sizeof bl);
            __builtin_memcpy(&first_error, e1 + p, sizeof first_error);
            __builtin_memcpy(&second_error, e2 + p, sizeof second_error);
            __builtin_memcpy(&was, b + p, sizeof was);
            const Four d = r + g + bl;
            const FourInts first = d < first_error;
            const Four second = first ? first_error : (d < second_error ? d : second_error);
            const FourInts now = first ? this_reg : was;
            const Four nearest_now = first ? d : first_error;
            __builtin_memcpy(e2 + p, &second, sizeof second);
            __builtin_memcpy(b + p, &now, sizeof now);
            __builtin_memcpy(e1 + p, &nearest_now, sizeof nearest_now);
        }
#endif
        for (; p < count; ++p) {
            const float d = red[p] + green[p] + blue[p];
            const bool first = d < e1[p];
            e2[p] = first ? e1[p] : (d < e2[p] ? d : e2[p]);
            b[p] = first ? reg : b[p];
            e1[p] = first ? d : e1[p];
        }
    }
    nearest.best.resize(count);
    double total = 0;
    for (size_t p = 0; p < count; ++p) {
        nearest.best[p] = static_cast<uint8_t>(b[p]);
        total += e1[p];
    }
    nearest.total = total;
}
