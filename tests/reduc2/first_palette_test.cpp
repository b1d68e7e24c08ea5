// The first line of a field: registers without merging, registers by first
// appearance after merging, absorbed pixels, and black absorbed.
#include <gtest/gtest.h>

#include "line_fixture.h"

namespace {

// Colours with even levels only: no two of them, and none of them and black,
// lie within one level of each other.
const std::vector<Colour9> EVEN = {
    code_of(0, 0, 4), code_of(0, 0, 6), code_of(0, 2, 0), code_of(0, 4, 0), code_of(0, 6, 0),
    code_of(2, 0, 0), code_of(4, 0, 0), code_of(6, 0, 0), code_of(2, 2, 2), code_of(4, 4, 4),
    code_of(6, 6, 6), code_of(0, 2, 2), code_of(2, 0, 2),
};

int registers_in_use(const ConverterState& s) {
    int n = 0;
    for (const auto flag : s.registers.line.in_use) n += flag;
    return n;
}

TEST(FirstPalette, FourteenColoursKeepFrequencyOrderAndTheirPixels) {
    auto s = fresh_state();
    CodeRuns runs;
    for (size_t k = 0; k < EVEN.size(); ++k) runs.push_back({EVEN[k], static_cast<int>(k) + 1});
    load_line(*s, line_of(runs));  // 13 colours and black, which the line lacks
    first_palette(*s);
    for (int r = 0; r < 14; ++r) {
        EXPECT_EQ(s->registers.line.colour[r], s->colours.by_frequency.entries[r]);
        EXPECT_EQ(s->registers.line.in_use[r], 1);
    }
    EXPECT_EQ(s->registers.line.colour[1], EVEN.back());  // the most frequent
    for (int r = 14; r < 16; ++r) {
        EXPECT_EQ(s->registers.line.colour[r], 0);
        EXPECT_EQ(s->registers.line.in_use[r], 0);
    }
    const LineColours& line = s->colours;
    for (int x = 0; x < s->run.width; ++x) {
        EXPECT_EQ(s->output.out_blue[x], line.row_blue[x]);
        EXPECT_EQ(s->output.out_green[x], line.row_green[x]);
        EXPECT_EQ(s->output.out_red[x], line.row_red[x]);
        EXPECT_EQ(s->registers.line.colour[s->output.out_register[x]],
                  colour_code(line.row_blue[x], line.row_green[x], line.row_red[x]));
    }
}

TEST(FirstPalette, FifteenColoursMergeOnceAndRegistersFollowFirstAppearance) {
    // 0x009 is the rarest and lies one level from 0x008 (and from nothing earlier).
    CodeRuns runs{{0x009, 1}};
    for (size_t k = EVEN.size() - 1; k >= 1; --k) runs.push_back({EVEN[k], 2});  // twelve of them
    runs.push_back({0x008, 5});
    runs.push_back({0, 3});
    auto s = fresh_state();
    load_line(*s, line_of(runs));
    ASSERT_EQ(s->colours.by_frequency.length, 15);
    first_palette(*s);

    EXPECT_EQ(s->merged.colour_map[0x009], 0x008);
    EXPECT_EQ(s->colours.colour_count[0x008], 5);  // the line's own counts stay as analysed
    std::vector<Colour9> expected{0, 0x008};
    for (size_t k = EVEN.size() - 1; k >= 1; --k) expected.push_back(EVEN[k]);
    EXPECT_EQ(std::vector<Colour9>(s->registers.line.colour.begin(), s->registers.line.colour.begin() + 14), expected);
    EXPECT_EQ(registers_in_use(*s), 14);
    EXPECT_EQ(s->registers.line.colour[14], 0);
    // The absorbed pixel shows its absorber: green one level, no red.
    EXPECT_EQ(s->output.out_blue[0], 0);
    EXPECT_EQ(s->output.out_green[0], 32);
    EXPECT_EQ(s->output.out_red[0], 0);
    EXPECT_EQ(s->output.out_register[0], 1);
    EXPECT_EQ(s->output.out_register[s->run.width - 1], 0);  // black's own pixels use register 0
}

TEST(FirstPalette, BlackAbsorbedLeavesFifteenRegisters) {
    // A takes X, ties with black's count, moves ahead of it and then takes black.
    constexpr Colour9 A = code_of(0, 0, 1), X = code_of(0, 0, 2);
    CodeRuns runs{{A, 20}};
    for (const Colour9 c : EVEN) runs.push_back({c, 2});
    runs.push_back({X, 1});
    auto s = fresh_state();
    load_line(*s, line_of(runs));
    ASSERT_EQ(s->colours.by_frequency.length, 16);
    first_palette(*s);

    EXPECT_EQ(s->merged.colour_map[0], A);
    EXPECT_EQ(s->merged.colour_map[X], A);
    EXPECT_EQ(registers_in_use(*s), 15);
    EXPECT_EQ(s->registers.line.colour[0], 0);
    EXPECT_EQ(s->registers.line.colour[1], A);
    for (int x = 0; x < s->run.width; ++x) EXPECT_NE(s->output.out_register[x], 0);
}

}  // namespace
