// The two registers a dithered line leaves for the next line, priced by what
// the dither will miss: a dither shows a pixel as a mixture of the registers
// around it, so what a register is worth to a pixel is not only its distance
// but how far the pixel then lies from the segment between its two nearest
// registers (a register few pixels take as their nearest may be the end of the
// segment that mixes many others).
#include <algorithm>
#include <bit>

#include "quality/steps.h"

namespace {

constexpr float FAR = 1e30f;

struct Shown {
    float colour[MSX_REGISTER_COUNT][3];
    // From register a to register b, and 1 / its squared length (0 for one colour).
    float along[MSX_REGISTER_COUNT][MSX_REGISTER_COUNT][3];
    float inverse_length[MSX_REGISTER_COUNT][MSX_REGISTER_COUNT];
};

Shown shown_of(const MsxPalette& palette) {
    Shown s{};
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg)
        s.colour[reg][0] = shown(palette[reg].red), s.colour[reg][1] = shown(palette[reg].green),
        s.colour[reg][2] = shown(palette[reg].blue);
    for (int a = 0; a < MSX_REGISTER_COUNT; ++a)
        for (int b = 0; b < MSX_REGISTER_COUNT; ++b) {
            float length = 0;
            for (int c = 0; c < 3; ++c) {
                s.along[a][b][c] = s.colour[b][c] - s.colour[a][c];
                length += s.along[a][b][c] * s.along[a][b][c];
            }
            s.inverse_length[a][b] = length > 0 ? 1.0f / length : 0.0f;
        }
    return s;
}

// The squared distance from p to the segment between registers a and b.
inline float segment_distance(const Shown& s, const float* p, int a, int b) {
    float offset[3], dot = 0;
    for (int c = 0; c < 3; ++c) {
        offset[c] = p[c] - s.colour[a][c];
        dot += s.along[a][b][c] * offset[c];
    }
    const float t = std::clamp(dot * s.inverse_length[a][b], 0.0f, 1.0f);
    float distance = 0;
    for (int c = 0; c < 3; ++c) distance += (offset[c] - t * s.along[a][b][c]) * (offset[c] - t * s.along[a][b][c]);
    return distance;
}

// Each pixel's three nearest allowed registers, nearest first: branch-free per
// register, from the line's level tables, so that the pixel loop runs on vectors.
struct NearestThree {
    std::vector<float> d[3];
    std::vector<int32_t> n[3];
};

// One register taken into every pixel's three nearest (the distance tables
// passed apart, so that the compiler knows they do not overlap).
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void take_register(int32_t reg, size_t count, const float* __restrict red, const float* __restrict green,
                   const float* __restrict blue, float* __restrict d0, float* __restrict d1, float* __restrict d2,
                   int32_t* __restrict n0, int32_t* __restrict n1, int32_t* __restrict n2) {
    for (size_t p = 0; p < count; ++p) {
        // e goes in its place among the three, every select taken unconditionally.
        const float e = red[p] + green[p] + blue[p];
        const float a0 = d0[p], a1 = d1[p], a2 = d2[p];
        const int32_t m0 = n0[p], m1 = n1[p], m2 = n2[p];
        const bool c0 = e < a0, c1 = e < a1, c2 = e < a2;
        const float t2 = c2 ? e : a2, t1 = c1 ? e : a1;
        const int32_t u2 = c2 ? reg : m2, u1 = c1 ? reg : m1;
        d2[p] = c1 ? a1 : t2;
        n2[p] = c1 ? m1 : u2;
        d1[p] = c0 ? a0 : t1;
        n1[p] = c0 ? m0 : u1;
        d0[p] = c0 ? e : a0;
        n0[p] = c0 ? reg : m0;
    }
}

void nearest_three(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, NearestThree& three) {
    const auto count = static_cast<size_t>(line.count);
    for (int k = 0; k < 3; ++k) three.d[k].assign(count, FAR), three.n[k].assign(count, 0);
    for (int32_t reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        if (!(allowed >> reg & 1)) continue;
        const MsxColour colour = palette[static_cast<size_t>(reg)];
        take_register(reg, count, line.level_distance[colour.red].data(), line.level_distance[LEVELS + colour.green].data(),
                      line.level_distance[2 * LEVELS + colour.blue].data(), three.d[0].data(), three.d[1].data(),
                      three.d[2].data(), three.n[0].data(), three.n[1].data(), three.n[2].data());
    }
}

// Each register's cost of going: (1 - mixing) x the nearest-colour cost
// (registers_to_use's) plus mixing x how much farther each pixel lies from the
// segment of its two nearest registers once the register has gone.
void going_costs(const LineTargets& line, const MsxPalette& palette, const Shown& shown_colours, uint16_t allowed,
                 float mixing, double (&cost)[MSX_REGISTER_COUNT]) {
    std::fill(std::begin(cost), std::end(cost), 0.0);
    if (std::popcount(static_cast<unsigned>(allowed)) < 3) return;  // fewer than three registers: none may go
    thread_local NearestThree three;
    nearest_three(line, palette, allowed, three);
    for (size_t x = 0; x < static_cast<size_t>(line.count); ++x) {
        const float* p = &line.target[3 * x];
        const int n0 = three.n[0][x], n1 = three.n[1][x], n2 = three.n[2][x];
        const float kept = segment_distance(shown_colours, p, n0, n1);
        cost[n0] += (1.0f - mixing) * (three.d[1][x] - three.d[0][x]) +
                    mixing * (segment_distance(shown_colours, p, n1, n2) - kept);
        cost[n1] += mixing * (segment_distance(shown_colours, p, n0, n2) - kept);
    }
}

}  // namespace

uint16_t registers_to_mix(const LineTargets& line, const MsxPalette& palette, uint16_t usable, int dropped_count,
                          float mixing) {
    const Shown shown_colours = shown_of(palette);
    uint16_t allowed = usable;
    double cost[MSX_REGISTER_COUNT];
    for (int dropped = 0; dropped < dropped_count; ++dropped) {
        going_costs(line, palette, shown_colours, allowed, mixing, cost);
        const int cheapest = cheapest_register(cost, allowed);
        if (cheapest < 0) break;
        allowed = static_cast<uint16_t>(allowed & ~(1u << cheapest));
    }
    return allowed;
}
