// The first line of a field: its colours cut to the palette budget, black in
// register 0 and the other registers handed out by first appearance.
#include "reduc2/converter.h"

namespace {

void set_output_pixel(LineOutput& output, int x, Colour9 m, int reg) {
    output.out_blue[x] = static_cast<int16_t>(blue_level(m) * 32);
    output.out_green[x] = static_cast<int16_t>(green_level(m) * 32);
    output.out_red[x] = static_cast<int16_t>(red_level(m) * 32);
    output.out_register[x] = static_cast<uint8_t>(reg);
}

Colour9 pixel_code(const LineColours& colours, int x) {
    return colour_code(colours.row_blue[x], colours.row_green[x], colours.row_red[x]);
}

// Few enough colours: the registers follow the frequency list.
void keep_all_colours(int width, const ColourList& list, const LineColours& colours, RegisterSet& registers,
                      LineOutput& output) {
    for (int i = 0; i < list.length && i < REGISTER_COUNT; ++i) {
        registers.colour[i] = list.entries[i];
        registers.in_use[i] = 1;
    }
    for (int x = 0; x < width; ++x) {
        const Colour9 c = pixel_code(colours, x);
        int reg = 0;
        while (reg < list.length - 1 && registers.colour[reg] != c) ++reg;
        set_output_pixel(output, x, c, reg);
    }
}

// After merging: black first, then every surviving colour where it first shows.
void hand_out_registers(int width, const LineColours& colours, const ColourMap& colour_map, RegisterSet& registers,
                        LineOutput& output) {
    registers.colour[0] = 0;
    registers.in_use[0] = 1;
    int n = 1;
    for (int x = 0; x < width; ++x) {
        const Colour9 m = colour_map[pixel_code(colours, x)];
        int reg = 0;
        while (reg < n && registers.colour[reg] != m) ++reg;
        // The merged list holds at most 14 colours besides black, so n stays below 16.
        if (reg == n && n < REGISTER_COUNT) {
            registers.colour[n] = m;
            registers.in_use[n] = 1;
            ++n;
        }
        set_output_pixel(output, x, m, reg < REGISTER_COUNT ? reg : 0);
    }
}

}  // namespace

void build_first_palette(const RunSettings& run, const LineColours& colours, MergedColours& merged,
                         RegisterSet& line_registers, LineOutput& output) {
    line_registers.colour.fill(0);
    line_registers.in_use.fill(0);
    merged.list = colours.by_frequency;
    merged.kept_count = 0;
    if (merged.list.length <= run.palette_budget) {
        for (int c = 0; c < CODE_COUNT; ++c) merged.colour_map[c] = static_cast<Colour9>(c);
        keep_all_colours(run.width, merged.list, colours, line_registers, output);
        return;
    }
    CodeTable counts = colours.colour_count;  // the merge adds absorbed pixels to their absorbers
    merge_colours(merged.list, counts, merged.colour_map, {run.palette_budget, 1, 0, true});
    hand_out_registers(run.width, colours, merged.colour_map, line_registers, output);
}
