// The palette table of a field: a full palette for its second line and two
// register changes for every further line, in the MSX2 palette value form.
#include "reduc2/converter.h"

std::array<uint8_t, 2> palette_entry_bytes(Colour9 colour) {
    // NO_COLOUR goes through the same masks and comes out as level 7 throughout.
    const auto bits = static_cast<uint16_t>(colour);
    return {static_cast<uint8_t>(red_level(bits) * 16 + blue_level(bits)), static_cast<uint8_t>(green_level(bits))};
}

namespace {

int put_entry(std::array<uint8_t, FULL_PALETTE_BYTES>& bytes, int at, int reg, Colour9 colour) {
    const auto entry = palette_entry_bytes(colour);
    bytes[at] = static_cast<uint8_t>(reg);
    bytes[at + 1] = entry[0];
    bytes[at + 2] = entry[1];
    return at + 3;
}

// The lowest register neither the previous line nor this line's new colours
// occupy; at most 15 are occupied whenever a filler is needed.
int lowest_free_register(const ConverterState& s) {
    for (int r = 0; r < REGISTER_COUNT; ++r) {
        if (s.in_use[r] == 0) return r;
    }
    return REGISTER_COUNT - 1;
}

}  // namespace

int palette_record_bytes(const ConverterState& s, std::array<uint8_t, FULL_PALETTE_BYTES>& bytes) {
    // Every 512 lines the second-line test matches again (lines 514, 515, ...).
    if ((s.line_number & 510) == 2) {
        for (int r = 0; r < REGISTER_COUNT; ++r) {
            const auto entry = palette_entry_bytes(s.next_palette[r]);
            bytes[2 * r] = entry[0];
            bytes[2 * r + 1] = entry[1];
        }
        return FULL_PALETTE_BYTES;
    }
    const int entries = s.changes_per_line < 2 ? s.changes_per_line : 2;  // 6 bytes hold two
    int at = 0;
    for (int r = 0; r < REGISTER_COUNT && at < 3 * entries; ++r) {
        const bool changed = s.next_in_use[r] == 1 && s.palette[r] != s.next_palette[r];
        if (changed) at = put_entry(bytes, at, r, s.next_palette[r]);
    }
    const int filler = lowest_free_register(s);
    while (at < 3 * entries) at = put_entry(bytes, at, filler, s.next_palette[filler]);
    return at;
}

void write_palette_records(const ConverterState& s) {
    std::array<uint8_t, FULL_PALETTE_BYTES> bytes{};
    const int length = palette_record_bytes(s, bytes);
    write_block_next(slot_file(SLOT_PALETTE_TABLE), std::span(bytes).first(static_cast<size_t>(length)));
}
