// A line's pixels as targets, their distance to every level per channel, and
// each pixel's nearest registers: the tables every other step reads.
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "quality/lanes.h"
#include "quality/steps.h"

namespace {

// The eight levels as shown, made once: every step reads them by the thousand.
const std::array<float, LEVELS>& shown_levels() {
    static const std::array<float, LEVELS> levels = [] {
        std::array<float, LEVELS> made{};
        for (uint8_t level = 0; level < LEVELS; ++level) made[level] = static_cast<float>(shown_level(level));
        return made;
    }();
    return levels;
}

}  // namespace

float shown(uint8_t level) { return shown_levels()[level & (LEVELS - 1)]; }

uint8_t nearest_level(float v) {
    const std::array<float, LEVELS>& levels = shown_levels();
    uint8_t best = 0;
    for (uint8_t level = 1; level < LEVELS; ++level)
        if (std::fabs(levels[level] - v) < std::fabs(levels[best] - v)) best = level;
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
        float* out[LEVELS];
        const std::array<float, LEVELS>& value = shown_levels();
        for (uint8_t level = 0; level < LEVELS; ++level) {
            std::vector<float>& row = line.level_distance[channel * LEVELS + level];
            row.resize(pixels);
            out[level] = row.data();
        }
        // Eight pixels read once for all eight levels.
        size_t p = 0;
        for (; p + LANES <= pixels; p += LANES) {
            Lanes v;
            __builtin_memcpy(&v, in + p, sizeof v);
            for (uint8_t level = 0; level < LEVELS; ++level) {
                const Lanes d = value[level] - v;
                const Lanes square = d * d;
                __builtin_memcpy(out[level] + p, &square, sizeof square);
            }
        }
        for (; p < pixels; ++p)
            for (uint8_t level = 0; level < LEVELS; ++level) {
                const float d = value[level] - in[p];
                out[level][p] = d * d;
            }
    }
}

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

// A colour's three level rows.
struct ColourRows {
    const float* row[3];
};

ColourRows rows_of(const LineTargets& line, MsxColour colour) {
    return {{line.level_distance[colour.red].data(), line.level_distance[LEVELS + colour.green].data(),
             line.level_distance[2 * LEVELS + colour.blue].data()}};
}

__attribute__((always_inline)) inline Lanes distances(const ColourRows& rows, size_t p) {
    Lanes red, green, blue;
    __builtin_memcpy(&red, rows.row[0] + p, sizeof red);
    __builtin_memcpy(&green, rows.row[1] + p, sizeof green);
    __builtin_memcpy(&blue, rows.row[2] + p, sizeof blue);
    return red + green + blue;
}

// One pixel's nearest two among all allowed registers, in their order.
void nearest_of_pixel(const ColourRows (&rows)[MSX_REGISTER_COUNT], uint16_t allowed, size_t p, Nearest& nearest) {
    float first = NONE, second = NONE;
    int best = 0;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        if (!(allowed >> reg & 1)) continue;
        const ColourRows& c = rows[reg];
        const float d = c.row[0][p] + c.row[1][p] + c.row[2][p];
        const bool is_first = d < first;
        second = is_first ? first : (d < second ? d : second);
        best = is_first ? reg : best;
        first = is_first ? d : first;
    }
    nearest.e1[p] = first, nearest.e2[p] = second;
    nearest.best[p] = static_cast<uint8_t>(best);
}

// The allowed registers' rows in their order, and their numbers: how many.
int allowed_rows(const ColourRows (&rows)[MSX_REGISTER_COUNT], uint16_t allowed, const float* (&block_rows)[MSX_REGISTER_COUNT][3],
                 int (&regs)[MSX_REGISTER_COUNT]) {
    int usable = 0;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        if (!(allowed >> reg & 1)) continue;
        for (int c = 0; c < 3; ++c) block_rows[usable][c] = rows[reg].row[c];
        regs[usable++] = reg;
    }
    return usable;
}

// Eight pixels at a time, every register tried on them before the next eight
// (in the order of the registers, so that ties go as one at a time would),
// the nearest two kept in vectors rather than stored and read back per register.
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX-512 or AVX2 copy at load time
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default")))
#endif
void nearest_registers(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, Nearest& nearest) {
    const auto count = static_cast<size_t>(line.count);
    ColourRows all[MSX_REGISTER_COUNT];
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) all[reg] = rows_of(line, palette[reg]);
    const float* rows[MSX_REGISTER_COUNT][3];
    int regs[MSX_REGISTER_COUNT];
    const int usable = allowed_rows(all, allowed, rows, regs);
    nearest.e1.resize(count);
    nearest.e2.resize(count);
    nearest.best.resize(count);
    size_t p = 0;
    for (; p + 2 * LANES <= count; p += 2 * LANES) nearest_of_blocks<2>(rows, regs, usable, p, nearest);
    for (; p + LANES <= count; p += LANES) nearest_of_blocks<1>(rows, regs, usable, p, nearest);
    for (; p < count; ++p) nearest_of_pixel(all, allowed, p, nearest);
}

// The last two lines searched, kept: a line is often searched twice in a row
// with the same palette (line_changes' last swap leaves it as it was, then
// registers_to_use starts from it), and the second time is then a copy; the
// plan ahead alternates between two lines, each searched again with one
// register changed, dropped or let back, and then only the pixels that register
// touches are redone.
struct LastSearch {
    std::vector<float> target;
    MsxPalette palette{};
    uint16_t allowed = 0;
    Nearest nearest;
};

// The sum of e1, in the pixels' order.
void take_total(Nearest& nearest, size_t count) {
    double total = 0;
    for (size_t q = 0; q < count; ++q) total += nearest.e1[q];
    nearest.total = total;
}

bool same_line(const LastSearch& last, const LineTargets& line) {
    return last.target.size() == line.target.size() &&
           (line.target.empty() ||
            std::memcmp(last.target.data(), line.target.data(), line.target.size() * sizeof(float)) == 0);
}

// The allowed registers whose colour differs.
uint16_t changed_registers(const MsxPalette& before, const MsxPalette& now, uint16_t allowed) {
    uint16_t changed = 0;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg)
        if ((allowed >> reg & 1) && !(before[reg] == now[reg])) changed = static_cast<uint16_t>(changed | 1u << reg);
    return changed;
}

// Register `reg` changed colour, or came in or went out of those allowed (its
// distance then infinite before or after). The nearest two distances are the
// least two of all, and the nearest register the first of the least: a pixel
// whose old distance to `reg` was no farther than its second is redone in full,
// any other has the new distance put in its place as the search in order would.
void changed_pixel(const ColourRows (&rows)[MSX_REGISTER_COUNT], uint16_t allowed, int reg, float before, float d, size_t p,
                   Nearest& nearest) {
    float& e1 = nearest.e1[p];
    float& e2 = nearest.e2[p];
    if (before <= e2) {
        nearest_of_pixel(rows, allowed, p, nearest);
    } else if (d < e1 || (d == e1 && reg < nearest.best[p])) {
        e2 = e1, e1 = d;
        nearest.best[p] = static_cast<uint8_t>(reg);
    } else if (d < e2) {
        e2 = d;
    }
}

// Eight pixels at a time: those the change leaves as they were are passed by.
// Returns whether it may have changed any pixel.
#if defined(__x86_64__) && !defined(__clang__)  // GCC picks the AVX2 copy at load time
__attribute__((target_clones("avx2", "default")))
#endif
bool register_changed(const LineTargets& line, const LastSearch& before, const MsxPalette& now, uint16_t allowed, int reg,
                      Nearest& nearest) {
    ColourRows rows[MSX_REGISTER_COUNT];
    for (int r = 0; r < MSX_REGISTER_COUNT; ++r) rows[r] = rows_of(line, now[r]);
    const float* block_rows[MSX_REGISTER_COUNT][3];
    int regs[MSX_REGISTER_COUNT];
    const int usable = allowed_rows(rows, allowed, block_rows, regs);
    const ColourRows old = rows_of(line, before.palette[reg]);
    const bool was_in = before.allowed >> reg & 1, is_in = allowed >> reg & 1;
    const float none = std::numeric_limits<float>::infinity();
    const auto count = static_cast<size_t>(line.count);
    size_t p = 0;
    bool touched = count % LANES != 0;  // the pixels past the last whole vector are taken one at a time
    for (; p + LANES <= count; p += LANES) {
        const Lanes was = was_in ? distances(old, p) : Lanes{} + none, d = is_in ? distances(rows[reg], p) : Lanes{} + none;
        Lanes e2;
        __builtin_memcpy(&e2, &nearest.e2[p], sizeof e2);
        const Ints redo = was <= e2, nearer = d <= e2;
        if (!any_lane(redo | nearer)) continue;
        touched = true;
        if (any_lane(redo)) {
            nearest_of_blocks<1>(block_rows, regs, usable, p, nearest);
        } else {
            for (int lane = 0; lane < LANES; ++lane)
                if (nearer[lane] != 0) changed_pixel(rows, allowed, reg, was[lane], d[lane], p + static_cast<size_t>(lane), nearest);
        }
    }
    for (; p < count; ++p) {
        const ColourRows& c = rows[reg];
        const float was = was_in ? old.row[0][p] + old.row[1][p] + old.row[2][p] : none;
        changed_pixel(rows, allowed, reg, was, is_in ? c.row[0][p] + c.row[1][p] + c.row[2][p] : none, p, nearest);
    }
    return touched;
}

// The kept search brought up to `palette`: copied, updated or made afresh.
void bring_up_to_date(LastSearch& last, const LineTargets& line, const MsxPalette& palette, uint16_t allowed, bool same) {
    const auto changed = static_cast<uint16_t>(
        same ? (last.allowed ^ allowed) | changed_registers(last.palette, palette, static_cast<uint16_t>(last.allowed & allowed)) : 0);
    const auto count = static_cast<size_t>(line.count);
    if (same && changed != 0 && (changed & (changed - 1)) == 0) {
        // No pixel touched keeps its total.
        if (register_changed(line, last, palette, allowed, __builtin_ctz(changed), last.nearest)) take_total(last.nearest, count);
    } else if (!same || changed != 0) {
        nearest_registers(line, palette, allowed, last.nearest);
        take_total(last.nearest, count);
    }
    if (!same) last.target = line.target;
    last.palette = palette;
    last.allowed = allowed;
}

}  // namespace

const Nearest& nearest_of(const LineTargets& line, const MsxPalette& palette, uint16_t allowed) {
    thread_local LastSearch kept[2];  // the most recent first
    bool same = same_line(kept[0], line);
    if (!same) std::swap(kept[0], kept[1]), same = same_line(kept[0], line);
    bring_up_to_date(kept[0], line, palette, allowed, same);
    return kept[0].nearest;
}

void find_nearest(const LineTargets& line, const MsxPalette& palette, uint16_t allowed, Nearest& nearest) {
    const Nearest& last = nearest_of(line, palette, allowed);
    nearest.e1 = last.e1;
    nearest.e2 = last.e2;
    nearest.best = last.best;
    nearest.total = last.total;
}
