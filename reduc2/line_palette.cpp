// A later line of a field: the colours it keeps in their registers, its other
// colours merged down to the two registers it may change, and each pixel's colour.
#include "reduc2/converter.h"

namespace {

// For every code, a register of the line (or -1), so that each pixel and each
// listed colour costs one look-up instead of a search through 16 registers.
using RegisterOfCode = std::array<int8_t, CODE_COUNT>;

// The lowest register of the previous line's palette holding each colour.
RegisterOfCode previous_registers(const ConverterState& s) {
    RegisterOfCode reg;
    reg.fill(-1);
    for (int r = REGISTER_COUNT - 1; r >= 0; --r) {
        const Colour9 m = s.palette[r];
        if (s.in_use[r] == 1 && m >= 0 && m < CODE_COUNT) reg[m] = static_cast<int8_t>(r);
    }
    return reg;
}

// The line's most frequent colours that the previous line had, at most 12.
void choose_kept_colours(ConverterState& s) {
    const RegisterOfCode previous = previous_registers(s);
    const int most_kept = s.palette_budget - s.changes_per_line;
    s.kept_count = 0;
    for (int j = 0; j < s.freq_length && s.kept_count < most_kept; ++j) {
        const Colour9 m = s.freq_list[j];
        const int r = previous[m];
        if (r < 0) continue;
        s.carry_list[s.kept_count++] = m;
        s.next_in_use[r] = 1;
        s.next_palette[r] = m;
    }
}

// Behind the kept colours, every other colour of the line in list order.
void list_other_colours(ConverterState& s) {
    std::array<bool, CODE_COUNT> kept{};
    for (int k = 0; k < s.kept_count; ++k) kept[s.carry_list[k]] = true;
    s.carry_length = s.kept_count;
    for (int j = 0; j < s.freq_length; ++j) {
        const Colour9 m = s.freq_list[j];
        if (!kept[m]) s.carry_list[s.carry_length++] = m;
    }
}

// With no free register left, the register of this line nearest to `m`.
int nearest_line_register(const ConverterState& s, Colour9 m) {
    int best = 0;
    int best_distance = 1 << 30;
    for (int r = 0; r < REGISTER_COUNT; ++r) {
        if (s.next_in_use[r] != 1) continue;
        const int distance = colour_distance(s.next_palette[r], m);
        if (distance < best_distance) {
            best = r;
            best_distance = distance;
        }
    }
    return best;
}

// A colour no register of the line holds yet takes the lowest register that
// neither the previous line nor this line's new colours occupy.
int new_register_for(ConverterState& s, Colour9 m) {
    for (int r = 0; r < REGISTER_COUNT; ++r) {
        if (s.in_use[r] != 0) continue;
        s.next_palette[r] = m;
        s.next_in_use[r] = 1;
        s.palette[r] = NO_COLOUR;  // marks the change for the palette table
        s.in_use[r] = 1;
        return r;
    }
    // None free: the colour is shown with its nearest. Once the registers are
    // full they stay full for the line, so the same colour always gets the same.
    return nearest_line_register(s, m);
}

void map_line_pixels(ConverterState& s) {
    RegisterOfCode line_register;
    line_register.fill(-1);
    for (int r = 0; r < REGISTER_COUNT; ++r) {
        if (s.next_in_use[r] == 1) line_register[s.next_palette[r]] = static_cast<int8_t>(r);
    }
    const int width = s.image_width < MAX_WIDTH ? s.image_width : MAX_WIDTH;
    for (int x = 0; x < width; ++x) {
        const Colour9 m = s.colour_map[colour_code(s.row_blue[x], s.row_green[x], s.row_red[x])];
        if (line_register[m] < 0) line_register[m] = static_cast<int8_t>(new_register_for(s, m));
        const int r = line_register[m];
        const Colour9 shown = s.next_palette[r];
        s.out_blue[x] = static_cast<int16_t>(blue_level(shown) * 32);
        s.out_green[x] = static_cast<int16_t>(green_level(shown) * 32);
        s.out_red[x] = static_cast<int16_t>(red_level(shown) * 32);
        s.out_register[x] = static_cast<int16_t>(r);
    }
}

}  // namespace

void choose_line_palette(ConverterState& s) {
    s.next_palette.fill(NO_COLOUR);
    s.next_in_use.fill(0);
    choose_kept_colours(s);
    list_other_colours(s);
    for (int c = 0; c < CODE_COUNT; ++c) s.colour_map[c] = static_cast<Colour9>(c);
    if (s.carry_length - s.kept_count > s.changes_per_line) {
        merge_colours(s, s.carry_list, s.carry_length, s.kept_count + s.changes_per_line, s.kept_count,
                      s.kept_count, false);
    }
    map_line_pixels(s);
}

void adopt_line_palette(ConverterState& s) {
    s.palette = s.next_palette;
    s.in_use = s.next_in_use;
}

void update_line_palette(ConverterState& s) {
    choose_line_palette(s);
    write_palette_records(s);
    adopt_line_palette(s);
}
