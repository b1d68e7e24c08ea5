// A line's pixels as targets, their distance to every level per channel, and
// each pixel's nearest registers: the tables every other step reads.
#include <cmath>
#include <cstring>
#include <limits>

#include "quality/lanes.h"
#include "quality/steps.h"

float shown(uint8_t level) { return static_cast<float>(shown_level(level)); }

uint8_t nearest_level(float v) {
    uint8_t best = 0;
    for (uint8_t level = 1; level < LEVELS; ++level)
        if (std::fabs(shown(level) - v) < std::fabs(shown(best) - v)) best = level;
    return best;
}

// The channels apart first, so that each row is made from consecutive floats.
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
void set_targets(LineTargets& line, std::span<const float> rgb, int count) {
    line.count = count;
    line.target.assign(rgb.begin(), rgb.begin() + 3 * count);
    const auto pixels = static_cast<size_t>(count);
    thread_local std::vector<float> channel_of[3];
    for (auto& channel : channel_of) channel.resize(pixels);
    for (size_t p = 0; p < pixels; ++p)
        for (size_t c = 0; c < 3; ++c) channel_of[c][p] = rgb[3 * p + c];
    for (int channel = 0; channel < 3; ++channel) {
        const float* in = channel_of[channel].data();
        for (uint8_t level = 0; level < LEVELS; ++level) {
            std::vector<float>& row = line.level_distance[channel * LEVELS + level];
            row.resize(pixels);
            float* out = row.data();
            const float value = shown(level);
            for (size_t p = 0; p < pixels; ++p) {
                const float d = value - in[p];
                out[p] = d * d;
            }
        }
    }
}

// Eight pixels at a time, every register tried on them before the next eight
// (in the order of the registers, so that ties go as one at a time would),
// the nearest two kept in vectors rather than stored and read back per register.
namespace {

constexpr float NONE = std::numeric_limits<float>::max();

// B blocks of eight pixels from `p` on: each register's rows read and its
// number broadcast once for all of them.
template <int B>
__attribute__((always_inline)) inline void nearest_of_blocks(const float* const (&rows)[MSX_REGISTER_COUNT][3],
                                                             const int (&regs)[MSX_REGISTER_COUNT], int usable, size_t p,
                                                             Nearest& nearest) {
    Lanes first[B], second[B];
    Ints best[B];
    for (int b = 0; b < B; ++b) first[b] = Lanes{} + NONE, second[b] = first[b], best[b] = Ints{};
    for (int k = 0; k < usable; ++k) {
        const Ints reg = Ints{} + regs[k];
        for (int b = 0; b < B; ++b) {
            const size_t at = p + static_cast<size_t>(b) * LANES;
            Lanes red, green, blue;
            __builtin_memcpy(&red, rows[k][0] + at, sizeof red);
            __builtin_memcpy(&green, rows[k][1] + at, sizeof green);
            __builtin_memcpy(&blue, rows[k][2] + at, sizeof blue);
            const Lanes d = red + green + blue;
            const Ints is_first = d < first[b];
            second[b] = is_first ? first[b] : (d < second[b] ? d : second[b]);
            best[b] = is_first ? reg : best[b];
            first[b] = is_first ? d : first[b];
        }
    }
    for (int b = 0; b < B; ++b) {
        const size_t at = p + static_cast<size_t>(b) * LANES;
        __builtin_memcpy(&nearest.e1[at], &first[b], sizeof first[b]);
        __builtin_memcpy(&nearest.e2[at], &second[b], sizeof second[b]);
        int32_t picked[LANES];
        __builtin_memcpy(picked, &best[b], sizeof picked);
        for (int lane = 0; lane < LANES; ++lane) nearest.best[at + static_cast<size_t>(lane)] = static_cast<uint8_t>(picked[lane]);
    }
}

#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX-512 or AVX2 copy at load time
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void nearest_registers(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, Nearest& nearest) {
    const auto count = static_cast<size_t>(line.count);
    const float* rows[MSX_REGISTER_COUNT][3];
    int regs[MSX_REGISTER_COUNT];
    int usable = 0;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        if (!(allowed >> reg & 1)) continue;
        rows[usable][0] = line.level_distance[palette[reg].red].data();
        rows[usable][1] = line.level_distance[LEVELS + palette[reg].green].data();
        rows[usable][2] = line.level_distance[2 * LEVELS + palette[reg].blue].data();
        regs[usable++] = reg;
    }
    nearest.e1.resize(count);
    nearest.e2.resize(count);
    nearest.best.resize(count);
    size_t p = 0;
    for (; p + 2 * LANES <= count; p += 2 * LANES) nearest_of_blocks<2>(rows, regs, usable, p, nearest);
    for (; p + LANES <= count; p += LANES) nearest_of_blocks<1>(rows, regs, usable, p, nearest);
    for (; p < count; ++p) {
        float first = NONE, second = NONE;
        int best = 0;
        for (int k = 0; k < usable; ++k) {
            const float d = rows[k][0][p] + rows[k][1][p] + rows[k][2][p];
            const bool is_first = d < first;
            second = is_first ? first : (d < second ? d : second);
            best = is_first ? regs[k] : best;
            first = is_first ? d : first;
        }
        nearest.e1[p] = first, nearest.e2[p] = second;
        nearest.best[p] = static_cast<uint8_t>(best);
    }
    double total = 0;
    for (size_t q = 0; q < count; ++q) total += nearest.e1[q];
    nearest.total = total;
}

// The last line searched, kept: a line is often searched twice in a row with
// the same palette (line_changes' last swap leaves it as it was, then
// registers_to_use starts from it), and the second time is then a copy.
struct LastSearch {
    std::vector<float> target;
    MsxPalette palette{};
    uint16_t allowed = 0;
    Nearest nearest;
};

bool same_search(const LastSearch& last, const LineTargets& line, const MsxPalette& palette, uint16_t allowed) {
    return last.allowed == allowed && last.palette == palette && last.target.size() == line.target.size() &&
           (line.target.empty() ||
            std::memcmp(last.target.data(), line.target.data(), line.target.size() * sizeof(float)) == 0);
}

}  // namespace

void find_nearest(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, Nearest& nearest) {
    thread_local LastSearch last;
    if (!same_search(last, line, palette, allowed)) {
        nearest_registers(line, palette, allowed, last.nearest);
        last.target = line.target;
        last.palette = palette;
        last.allowed = allowed;
    }
    nearest.e1 = last.nearest.e1;
    nearest.e2 = last.nearest.e2;
    nearest.best = last.nearest.best;
    nearest.total = last.nearest.total;
}
