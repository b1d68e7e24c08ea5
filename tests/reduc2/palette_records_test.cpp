// The palette table of a field: value bytes of a code, the full palette of the
// second line (and every 512 lines on), change entries and filler entries.
#include <gtest/gtest.h>

#include "line_fixture.h"

namespace {

std::vector<uint8_t> records(int line, const Registers& registers) {
    std::array<uint8_t, FULL_PALETTE_SIZE> bytes{};
    const int n = palette_record_bytes(line, registers, bytes);
    return {bytes.begin(), bytes.begin() + n};
}

TEST(MsxColourOfCode, RedAndBlueThenGreen) {
    struct Case {
        Colour9 colour;
        uint8_t first, second;
    };
    for (const Case& c : {Case{342, 0x65, 0x02}, Case{NO_COLOUR, 0x77, 0x07}, Case{0, 0x00, 0x00},
                          Case{code_of(7, 0, 0), 0x07, 0x00}, Case{code_of(0, 7, 0), 0x00, 0x07},
                          Case{code_of(0, 0, 7), 0x70, 0x00}}) {
        const auto bytes = palette_value_bytes(msx_colour(c.colour));
        EXPECT_EQ(bytes[0], c.first) << c.colour;
        EXPECT_EQ(bytes[1], c.second) << c.colour;
    }
}

// A line that put colour 342 into register 3 and keeps black in register 0;
// the line before used registers 0 to 2.
Registers line_with_one_change() {
    auto s = fresh_state();
    set_previous_palette(*s, {0, 9, 10});
    Registers registers = s->registers;
    registers.line.colour.fill(NO_COLOUR);
    registers.line.colour[0] = 0;
    registers.line.in_use[0] = 1;
    registers.line.colour[3] = 342;
    registers.line.in_use[3] = 1;
    registers.changed = 1 << 3;
    return registers;
}

TEST(PaletteRecords, FullPaletteOnTheSecondLineOfAFieldAndEvery512LinesOn) {
    struct Case {
        int line;
        size_t bytes;
    };
    for (const Case& c : {Case{2, 32}, Case{3, 32}, Case{514, 32}, Case{515, 32}, Case{1026, 32}, Case{4, 6},
                          Case{5, 6}, Case{512, 6}, Case{513, 6}, Case{516, 6}}) {
        EXPECT_EQ(records(c.line, line_with_one_change()).size(), c.bytes) << "line " << c.line;
    }
    std::vector<uint8_t> expected(32);
    for (int r = 0; r < 16; ++r) {
        expected[2 * r] = 0x77;
        expected[2 * r + 1] = 0x07;
    }
    expected[0] = expected[1] = 0x00;
    expected[6] = 0x65;
    expected[7] = 0x02;
    EXPECT_EQ(records(2, line_with_one_change()), expected);
}

TEST(PaletteRecords, OneChangeThenAFillerNamingTheLowestFreeRegister) {
    EXPECT_EQ(records(4, line_with_one_change()), (std::vector<uint8_t>{0x03, 0x65, 0x02, 0x04, 0x77, 0x07}));
}

// Only the changed mask says what changed: register 1 holds a colour this line
// that the line before did not have there, but is not marked, so it is no change.
TEST(PaletteRecords, ChangesAreTheMarkedRegistersInRegisterOrder) {
    Registers registers = line_with_one_change();
    registers.line.colour[1] = 7;
    registers.line.in_use[1] = 1;
    EXPECT_EQ(records(6, registers), (std::vector<uint8_t>{0x03, 0x65, 0x02, 0x04, 0x77, 0x07}));
    registers.changed |= 1 << 1;
    EXPECT_EQ(records(6, registers), (std::vector<uint8_t>{0x01, 0x70, 0x00, 0x03, 0x65, 0x02}));
}

TEST(PaletteRecords, NoChangeGivesTwoFillers) {
    auto s = fresh_state();
    std::vector<Colour9> fourteen;
    for (int k = 0; k < 14; ++k) fourteen.push_back(static_cast<Colour9>(k * 3));
    set_previous_palette(*s, fourteen);
    s->registers.line = s->registers.previous;
    EXPECT_EQ(records(8, s->registers), (std::vector<uint8_t>{0x0E, 0x77, 0x07, 0x0E, 0x77, 0x07}));
}

// A new colour may not go into a register the line before used, nor into one
// this line has already changed; the filler avoids both too.
TEST(PaletteRecords, TakenRegistersAreTheOldOnesAndTheChangedOnes) {
    Registers registers = line_with_one_change();
    for (int r = 0; r < 16; ++r) EXPECT_EQ(register_taken(registers, r), r <= 3) << r;
}

}  // namespace
