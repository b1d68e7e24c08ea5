// The first line of a field: its colours cut to the palette budget, black in
// register 0 and the other registers handed out by first appearance.
#include "reduc2/converter.h"

namespace {

void set_output_pixel(ConverterState& s, int x, Colour9 m, int reg) {
    s.out_blue[x] = static_cast<int16_t>(blue_level(m) * 32);
    s.out_green[x] = static_cast<int16_t>(green_level(m) * 32);
    s.out_red[x] = static_cast<int16_t>(red_level(m) * 32);
    s.out_register[x] = static_cast<int16_t>(reg);
}

// Few enough colours: the registers follow the frequency list.
void keep_all_colours(ConverterState& s, int width) {
    for (int i = 0; i < s.freq_length && i < REGISTER_COUNT; ++i) {
        s.palette[i] = s.freq_list[i];
        s.in_use[i] = 1;
    }
    for (int x = 0; x < width; ++x) {
        const Colour9 c = colour_code(s.row_blue[x], s.row_green[x], s.row_red[x]);
        int reg = 0;
        while (reg < s.freq_length - 1 && s.palette[reg] != c) ++reg;
        set_output_pixel(s, x, c, reg);
    }
}

// After merging: black first, then every surviving colour where it first shows.
void hand_out_registers(ConverterState& s, int width) {
    s.palette[0] = 0;
    s.in_use[0] = 1;
    int n = 1;
    for (int x = 0; x < width; ++x) {
        const Colour9 m = s.colour_map[colour_code(s.row_blue[x], s.row_green[x], s.row_red[x])];
        int reg = 0;
        while (reg < n && s.palette[reg] != m) ++reg;
        // The merged list holds at most 14 colours besides black, so n stays below 16.
        if (reg == n && n < REGISTER_COUNT) {
            s.palette[n] = m;
            s.in_use[n] = 1;
            ++n;
        }
        set_output_pixel(s, x, m, reg < REGISTER_COUNT ? reg : 0);
    }
}

}  // namespace

void build_first_palette(ConverterState& s) {
    s.palette.fill(0);
    s.in_use.fill(0);
    const int width = s.image_width < MAX_WIDTH ? s.image_width : MAX_WIDTH;
    if (s.freq_length <= s.palette_budget) {
        keep_all_colours(s, width);
        return;
    }
    merge_colours(s, s.freq_list, s.freq_length, s.palette_budget, 1, 0, true);
    hand_out_registers(s, width);
}
