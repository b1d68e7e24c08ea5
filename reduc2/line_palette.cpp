// A later line of a field: the colours it keeps in their registers, its other
// colours merged down to the two registers it may change, and each pixel's colour.
#include "reduc2/converter.h"

namespace {

// For every code, a register of the line (or -1), so that each pixel and each
// listed colour costs one look-up instead of a search through 16 registers.
using RegisterOfCode = std::array<int8_t, CODE_COUNT>;

// The lowest register of the previous line's palette holding each colour.
RegisterOfCode previous_registers(const RegisterSet& previous) {
    RegisterOfCode reg;
    reg.fill(-1);
    for (int r = REGISTER_COUNT - 1; r >= 0; --r) {
        const Colour9 m = previous.colour[r];
        if (previous.in_use[r] == 1 && m >= 0 && m < CODE_COUNT) reg[m] = static_cast<int8_t>(r);
    }
    return reg;
}

// The line's most frequent colours that the previous line had, at most 12.
void choose_kept_colours(const RunSettings& run, const ColourList& by_frequency, MergedColours& merged,
                         Registers& registers) {
    const RegisterOfCode previous = previous_registers(registers.previous);
    const int most_kept = run.palette_budget - run.changes_per_line;
    int16_t kept = 0;
    for (int j = 0; j < by_frequency.length && kept < most_kept; ++j) {
        const Colour9 m = by_frequency.entries[j];
        const int r = previous[m];
        if (r < 0) continue;
        merged.list.entries[kept++] = m;
        registers.line.in_use[r] = 1;
        registers.line.colour[r] = m;
    }
    merged.kept_count = kept;
}

// Behind the kept colours, every other colour of the line in list order.
void list_other_colours(const ColourList& by_frequency, MergedColours& merged) {
    std::array<bool, CODE_COUNT> kept{};
    for (int k = 0; k < merged.kept_count; ++k) kept[merged.list.entries[k]] = true;
    int16_t length = merged.kept_count;
    for (int j = 0; j < by_frequency.length; ++j) {
        const Colour9 m = by_frequency.entries[j];
        if (!kept[m]) merged.list.entries[length++] = m;
    }
    merged.list.length = length;
}

// With no free register left, the register of this line nearest to `m`.
int nearest_line_register(const RegisterSet& line, Colour9 m) {
    int best = 0;
    int best_distance = 1 << 30;
    for (int r = 0; r < REGISTER_COUNT; ++r) {
        if (line.in_use[r] != 1) continue;
        const int distance = colour_distance(line.colour[r], m);
        if (distance < best_distance) {
            best = r;
            best_distance = distance;
        }
    }
    return best;
}

// A colour no register of the line holds yet takes the lowest register that
// is not taken, and that register is marked changed.
int new_register_for(Registers& registers, Colour9 m) {
    for (int r = 0; r < REGISTER_COUNT; ++r) {
        if (register_taken(registers, r)) continue;
        registers.line.colour[r] = m;
        registers.line.in_use[r] = 1;
        registers.changed = static_cast<uint16_t>(registers.changed | 1u << r);
        return r;
    }
    // None free: the colour is shown with its nearest. Once the registers are
    // full they stay full for the line, so the same colour always gets the same.
    return nearest_line_register(registers.line, m);
}

void map_line_pixels(int width, const LineColours& colours, const ColourMap& colour_map, Registers& registers,
                     LineOutput& output) {
    RegisterOfCode line_register;
    line_register.fill(-1);
    for (int r = 0; r < REGISTER_COUNT; ++r) {
        if (registers.line.in_use[r] == 1) line_register[registers.line.colour[r]] = static_cast<int8_t>(r);
    }
    for (int x = 0; x < width; ++x) {
        const Colour9 m = colour_map[colour_code(colours.row_blue[x], colours.row_green[x], colours.row_red[x])];
        if (line_register[m] < 0) line_register[m] = static_cast<int8_t>(new_register_for(registers, m));
        const int r = line_register[m];
        const Colour9 shown = registers.line.colour[r];
        output.out_blue[x] = static_cast<int16_t>(blue_level(shown) * 32);
        output.out_green[x] = static_cast<int16_t>(green_level(shown) * 32);
        output.out_red[x] = static_cast<int16_t>(red_level(shown) * 32);
        output.out_register[x] = static_cast<uint8_t>(r);
    }
}

}  // namespace

void choose_line_palette(const RunSettings& run, const LineColours& colours, MergedColours& merged,
                         Registers& registers, LineOutput& output) {
    registers.line.colour.fill(NO_COLOUR);
    registers.line.in_use.fill(0);
    registers.changed = 0;
    choose_kept_colours(run, colours.by_frequency, merged, registers);
    list_other_colours(colours.by_frequency, merged);
    for (int c = 0; c < CODE_COUNT; ++c) merged.colour_map[c] = static_cast<Colour9>(c);
    const int kept = merged.kept_count;
    if (merged.list.length - kept > run.changes_per_line) {
        CodeTable counts = colours.colour_count;  // the merge adds absorbed pixels to their absorbers
        merge_colours(merged.list, counts, merged.colour_map, {kept + run.changes_per_line, kept, kept, false});
    }
    map_line_pixels(run.width, colours, merged.colour_map, registers, output);
}

void adopt_line_palette(Registers& registers) { registers.previous = registers.line; }
