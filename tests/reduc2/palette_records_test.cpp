// The palette table of a field: entry bytes, the full palette of the second line
// (and every 512 lines on), change entries and filler entries.
#include <gtest/gtest.h>

#include "line_fixture.h"

namespace {

std::vector<uint8_t> records(const ConverterState& s) {
    std::array<uint8_t, FULL_PALETTE_BYTES> bytes{};
    const int n = palette_record_bytes(s, bytes);
    return {bytes.begin(), bytes.begin() + n};
}

TEST(PaletteEntryBytes, RedAndBlueThenGreen) {
    struct Case {
        Colour9 colour;
        uint8_t first, second;
    };
    for (const Case& c : {Case{342, 0x65, 0x02}, Case{NO_COLOUR, 0x77, 0x07}, Case{0, 0x00, 0x00},
                          Case{code_of(7, 0, 0), 0x07, 0x00}, Case{code_of(0, 7, 0), 0x00, 0x07},
                          Case{code_of(0, 0, 7), 0x70, 0x00}}) {
        const auto bytes = palette_entry_bytes(c.colour);
        EXPECT_EQ(bytes[0], c.first) << c.colour;
        EXPECT_EQ(bytes[1], c.second) << c.colour;
    }
}

// A line that put colour 342 into register 3 and keeps black in register 0.
std::unique_ptr<ConverterState> line_with_one_change(int line_number) {
    auto s = fresh_state();
    s->line_number = static_cast<int16_t>(line_number);
    set_previous_palette(*s, {0, 9, 10});
    s->next_palette.fill(NO_COLOUR);
    s->next_palette[0] = 0;
    s->next_in_use[0] = 1;
    s->next_palette[3] = 342;
    s->next_in_use[3] = 1;
    s->palette[3] = NO_COLOUR;
    s->in_use[3] = 1;
    return s;
}

TEST(PaletteRecords, FullPaletteOnTheSecondLineOfAFieldAndEvery512LinesOn) {
    struct Case {
        int line;
        size_t bytes;
    };
    for (const Case& c : {Case{2, 32}, Case{3, 32}, Case{514, 32}, Case{515, 32}, Case{1026, 32}, Case{4, 6},
                          Case{5, 6}, Case{512, 6}, Case{513, 6}, Case{516, 6}}) {
        EXPECT_EQ(records(*line_with_one_change(c.line)).size(), c.bytes) << "line " << c.line;
    }
    std::vector<uint8_t> expected(32);
    for (int r = 0; r < 16; ++r) {
        expected[2 * r] = 0x77;
        expected[2 * r + 1] = 0x07;
    }
    expected[0] = expected[1] = 0x00;
    expected[6] = 0x65;
    expected[7] = 0x02;
    EXPECT_EQ(records(*line_with_one_change(2)), expected);
}

TEST(PaletteRecords, OneChangeThenAFillerNamingTheLowestFreeRegister) {
    EXPECT_EQ(records(*line_with_one_change(4)), (std::vector<uint8_t>{0x03, 0x65, 0x02, 0x04, 0x77, 0x07}));
}

TEST(PaletteRecords, TwoChangesInRegisterOrder) {
    auto s = line_with_one_change(6);
    s->next_palette[1] = 7;  // register 1 kept its colour 9 before: now 7
    s->next_in_use[1] = 1;
    s->palette[1] = NO_COLOUR;
    EXPECT_EQ(records(*s), (std::vector<uint8_t>{0x01, 0x70, 0x00, 0x03, 0x65, 0x02}));
}

TEST(PaletteRecords, NoChangeGivesTwoFillers) {
    auto s = fresh_state();
    s->line_number = 8;
    std::vector<Colour9> fourteen;
    for (int k = 0; k < 14; ++k) fourteen.push_back(static_cast<Colour9>(k * 3));
    set_previous_palette(*s, fourteen);
    s->next_palette = s->palette;
    s->next_in_use = s->in_use;
    EXPECT_EQ(records(*s), (std::vector<uint8_t>{0x0E, 0x77, 0x07, 0x0E, 0x77, 0x07}));
}

}  // namespace
