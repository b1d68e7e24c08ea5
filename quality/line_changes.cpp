// The changes before a further line of a field: up to two best single swaps
// among the registers the line before left unused (the backdrop's never), and
// the two registers this line leaves unused so that the next line may change them.
#include <algorithm>
#include <limits>

#include "quality/steps.h"

namespace {

// A register the previous line did not use and no real change of this record
// names: setting it to its own colour changes nothing.
PaletteChange no_change(const MsxPalette& palette, uint16_t unused_before, uint16_t changed) {
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg)
        if ((unused_before >> reg & 1) && !(changed >> reg & 1)) return {static_cast<uint8_t>(reg), palette[reg]};
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg)
        if (!(changed >> reg & 1)) return {static_cast<uint8_t>(reg), palette[reg]};
    return {0, palette[0]};
}

}  // namespace

std::array<PaletteChange, CHANGES_PER_RECORD> line_changes(const LineTargets& line, MsxPalette& palette,
                                                           uint16_t unused_before, int limit, uint16_t usable) {
    std::array<PaletteChange, CHANGES_PER_RECORD> changes;
    unused_before = static_cast<uint16_t>(unused_before & CHANGEABLE_REGISTERS & usable);  // no-ops, too, name a register a pixel can use
    uint16_t changed = 0;
    int made = 0;
    for (; made < limit && made < CHANGES_PER_RECORD; ++made) {
        const Swap swap = best_swap(line, palette, usable, static_cast<uint16_t>(unused_before & ~changed));
        if (swap.reg < 0) break;
        palette[swap.reg] = colour_of_index(swap.colour);
        changed = static_cast<uint16_t>(changed | 1u << swap.reg);
        changes[made] = {static_cast<uint8_t>(swap.reg), palette[swap.reg]};
    }
    // The first choice was made before the second colour came in: choose it again
    // beside the second (two new colours are often better served by two exact
    // ones than by the one in between that the first swap found alone).
    if (made == CHANGES_PER_RECORD) {
        const Swap again = best_swap(line, palette, usable, static_cast<uint16_t>(1u << changes[0].reg));
        if (again.reg >= 0) {
            palette[again.reg] = colour_of_index(again.colour);
            changes[0].colour = palette[again.reg];
        }
    }
    for (; made < CHANGES_PER_RECORD; ++made) changes[made] = no_change(palette, unused_before, changed);
    return changes;
}

namespace {

// What the line loses when register `reg` goes, for every register not yet
// gone: the gap to the second nearest over the pixels it serves.
RegisterCosts losses(const LineTargets& line, const MsxPalette& palette, uint16_t allowed) {
    const Nearest& nearest = nearest_of(line, palette, allowed);
    RegisterCosts cost{};
    for (int p = 0; p < line.count; ++p) cost[nearest.best[p]] += static_cast<double>(nearest.e2[p]) - nearest.e1[p];
    return cost;
}

}  // namespace

PlannedChanges plan_next_changes(const LineTargets& line, const LineTargets& next, MsxPalette& next_palette, int limit,
                                 uint16_t usable) {
    const MsxPalette here = next_palette;
    const uint16_t changeable = CHANGEABLE_REGISTERS & usable;
    PlannedChanges plan;
    for (; plan.count < limit && plan.count < CHANGES_PER_RECORD; ++plan.count) {
        RegisterCosts cost = losses(line, here, static_cast<uint16_t>(usable & ~plan.registers));
        for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg)
            if (plan.registers >> reg & 1) cost[static_cast<size_t>(reg)] = 0;
        const Swap swap = best_swap(next, next_palette, usable, static_cast<uint16_t>(changeable & ~plan.registers), cost);
        if (swap.reg < 0) break;
        next_palette[swap.reg] = colour_of_index(swap.colour);
        plan.registers = static_cast<uint16_t>(plan.registers | 1u << swap.reg);
        plan.change[plan.count] = {static_cast<uint8_t>(swap.reg), next_palette[swap.reg]};
    }
    // As line_changes does: the first colour chosen again beside the second.
    if (plan.count == CHANGES_PER_RECORD) {
        const Swap again = best_swap(next, next_palette, usable, static_cast<uint16_t>(1u << plan.change[0].reg));
        if (again.reg >= 0) {
            next_palette[again.reg] = colour_of_index(again.colour);
            plan.change[0].colour = next_palette[again.reg];
        }
    }
    return plan;
}

namespace {

double nearest_error(const LineTargets& line, const MsxPalette& palette, uint16_t allowed) {
    return nearest_of(line, palette, allowed).total;
}

}  // namespace

PlannedChanges plan_next_changes_ahead(const LineTargets& line, const LineTargets& next, const LineTargets& both,
                                       MsxPalette& next_palette, int limit, uint16_t usable) {
    const MsxPalette here = next_palette;
    PlannedChanges plan = plan_next_changes(line, next, next_palette, limit, usable);
    // A next line that its own changes show exactly keeps them, so that a
    // picture the machine can show as it is comes out so.
    if (both.count <= next.count || nearest_error(next, next_palette, usable) <= 1e-3) return plan;
    MsxPalette other = here;
    const PlannedChanges ahead = plan_next_changes(line, both, other, limit, usable);
    // Each priced on the two lines ahead and what this line loses without its registers.
    const auto price = [&](const PlannedChanges& p, const MsxPalette& palette) {
        return nearest_error(both, palette, usable) +
               nearest_error(line, here, static_cast<uint16_t>(usable & ~p.registers));
    };
    if (price(ahead, other) < price(plan, next_palette)) plan = ahead, next_palette = other;
    return plan;
}

std::array<PaletteChange, CHANGES_PER_RECORD> planned_changes(const PlannedChanges& plan, MsxPalette& palette,
                                                              uint16_t unused_before) {
    std::array<PaletteChange, CHANGES_PER_RECORD> changes = plan.change;
    for (int k = 0; k < plan.count; ++k) palette[changes[static_cast<size_t>(k)].reg] = changes[static_cast<size_t>(k)].colour;
    unused_before = static_cast<uint16_t>(unused_before & CHANGEABLE_REGISTERS);
    for (int k = plan.count; k < CHANGES_PER_RECORD; ++k)
        changes[static_cast<size_t>(k)] = no_change(palette, unused_before, plan.registers);
    return changes;
}

uint16_t registers_to_use(const LineTargets& line, const MsxPalette& palette, uint16_t usable, int dropped_count) {
    uint16_t allowed = usable;
    for (int dropped = 0; dropped < dropped_count; ++dropped) {
        const Nearest& nearest = nearest_of(line, palette, allowed);
        double cost[MSX_REGISTER_COUNT] = {};
        for (int p = 0; p < line.count; ++p) cost[nearest.best[p]] += nearest.e2[p] - nearest.e1[p];
        const int cheapest = cheapest_register(cost, allowed);
        if (cheapest < 0) break;
        allowed = static_cast<uint16_t>(allowed & ~(1u << cheapest));
    }
    return allowed;
}

uint16_t usable_registers(const ScreenMode& mode) {
    return static_cast<uint16_t>(mode.registers <= 0 ? 0u : (1u << std::min(mode.registers, MSX_REGISTER_COUNT)) - 1);
}

int registers_dropped(const ScreenMode& mode) { return mode.registers < MSX_REGISTER_COUNT ? 1 : CHANGES_PER_RECORD; }
