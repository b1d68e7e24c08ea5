// The palette table of a field, record by record: a full palette for its second
// line and two register changes for every further line (layout: msx_format.h).
#include <algorithm>

#include "reduc2/converter.h"

namespace {

// The lowest register that is not taken; at most 15 are taken whenever a
// filler is needed.
int lowest_free_register(const Registers& registers) {
    for (int r = 0; r < REGISTER_COUNT; ++r) {
        if (!register_taken(registers, r)) return r;
    }
    return REGISTER_COUNT - 1;
}

MsxPalette line_palette(const RegisterSet& line) {
    MsxPalette palette;
    for (int r = 0; r < REGISTER_COUNT; ++r) palette[r] = msx_colour(line.colour[r]);
    return palette;
}

// The changed registers in register order; where fewer changed than a record
// holds, the rest name a free register with the colour it holds (none, so the
// entry is harmless: no pixel of the line uses it).
std::array<PaletteChange, CHANGES_PER_RECORD> line_changes(const Registers& registers) {
    std::array<PaletteChange, CHANGES_PER_RECORD> changes{};
    int n = 0;
    for (int r = 0; r < REGISTER_COUNT && n < CHANGES_PER_RECORD; ++r) {
        if (!register_changed(registers, r)) continue;
        changes[n++] = {static_cast<uint8_t>(r), msx_colour(registers.line.colour[r])};
    }
    const int filler = lowest_free_register(registers);
    for (; n < CHANGES_PER_RECORD; ++n) {
        changes[n] = {static_cast<uint8_t>(filler), msx_colour(registers.line.colour[filler])};
    }
    return changes;
}

}  // namespace

int palette_record_bytes(int line, const Registers& registers, std::array<uint8_t, FULL_PALETTE_SIZE>& bytes) {
    if (table_record_size(line) == FULL_PALETTE_SIZE) {
        bytes = full_palette_record(line_palette(registers.line));
        return FULL_PALETTE_SIZE;
    }
    const ChangeRecord record = change_record(line_changes(registers));
    std::copy(record.begin(), record.end(), bytes.begin());
    return CHANGE_RECORD_SIZE;
}

void write_palette_records(int line, const Registers& registers) {
    std::array<uint8_t, FULL_PALETTE_SIZE> bytes{};
    const int length = palette_record_bytes(line, registers, bytes);
    write_block_next(slot_file(SLOT_PALETTE_TABLE), std::span(bytes).first(static_cast<size_t>(length)));
}
