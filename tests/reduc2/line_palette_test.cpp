// Later lines of a field: kept colours, new registers, registers left free for a
// line, kept colours absorbing others, and a line with no free register.
#include <gtest/gtest.h>

#include "line_fixture.h"

namespace {

// Colours with even levels only, black first: none lies within one level of another.
const std::vector<Colour9> EVEN = {
    0,                code_of(0, 0, 2), code_of(0, 0, 4), code_of(0, 0, 6), code_of(0, 2, 0), code_of(0, 4, 0),
    code_of(0, 6, 0), code_of(2, 0, 0), code_of(4, 0, 0), code_of(6, 0, 0), code_of(2, 2, 2), code_of(4, 4, 4),
    code_of(6, 6, 6), code_of(0, 2, 2), code_of(2, 0, 2), code_of(2, 2, 0),
};

std::vector<Colour9> first_even(size_t n) { return {EVEN.begin(), EVEN.begin() + static_cast<long>(n)}; }

// Each colour a run of two pixels, in the given order.
CodeRuns pairs_of(const std::vector<Colour9>& colours) {
    CodeRuns runs;
    for (const Colour9 c : colours) runs.push_back({c, 2});
    return runs;
}

// The palette-table record of the line when it is picture line `line`.
std::vector<uint8_t> records(const ConverterState& s, int line) {
    std::array<uint8_t, FULL_PALETTE_SIZE> bytes{};
    const int n = palette_record_bytes(line, s.registers, bytes);
    return {bytes.begin(), bytes.begin() + n};
}

std::vector<uint8_t> entry(int reg, Colour9 colour) {
    const auto b = palette_value_bytes(msx_colour(colour));
    return {static_cast<uint8_t>(reg), b[0], b[1]};
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(LinePalette, ColoursAllInThePaletteStayPutAndOnlyFillersAreWritten) {
    auto s = fresh_state();
    set_previous_palette(*s, first_even(14));
    load_line(*s, line_of(pairs_of(first_even(6))));
    choose_line(*s);
    for (int r = 0; r < 16; ++r) {
        EXPECT_EQ(s->registers.line.in_use[r], r < 6 ? 1 : 0) << r;
        EXPECT_EQ(s->registers.line.colour[r], r < 6 ? EVEN[r] : NO_COLOUR) << r;
    }
    for (int x = 0; x < s->run.width; ++x) EXPECT_EQ(s->output.out_register[x], x / 2);
    EXPECT_EQ(s->registers.changed, 0);
    EXPECT_EQ(records(*s, 4), (std::vector<uint8_t>{0x0E, 0x77, 0x07, 0x0E, 0x77, 0x07}));
    adopt_line_palette(s->registers);
    EXPECT_EQ(s->registers.previous.in_use[5], 1);
    EXPECT_EQ(s->registers.previous.in_use[6], 0);
}

TEST(LinePalette, ThirteenthKnownColourMovesToAFreeRegister) {
    auto s = fresh_state();
    set_previous_palette(*s, first_even(14));
    CodeRuns runs;
    for (int k = 1; k <= 12; ++k) runs.push_back({EVEN[k], 14 - k});  // EVEN[12] is the rarest
    load_line(*s, line_of(runs));
    choose_line(*s);
    EXPECT_EQ(s->merged.kept_count, 12);
    EXPECT_EQ(s->registers.line.in_use[12], 0);  // its old register is let go
    EXPECT_EQ(s->registers.line.colour[14], EVEN[12]);
    EXPECT_EQ(s->output.out_register[s->run.width - 1], 14);
    EXPECT_EQ(s->registers.changed, 1 << 14);
    EXPECT_EQ(records(*s, 6), entry(14, EVEN[12]) + entry(15, NO_COLOUR));
}

TEST(LinePalette, FiveOtherColoursMergeToTwoInTheLowestFreeRegistersByFirstAppearance) {
    constexpr Colour9 x0 = code_of(7, 7, 7), x1 = code_of(7, 7, 6), x2 = code_of(7, 6, 7);
    constexpr Colour9 y0 = code_of(1, 1, 1), y1 = code_of(1, 1, 0);
    auto s = fresh_state();
    set_previous_palette(*s, first_even(13));
    s->registers.previous.colour[14] = EVEN[13];  // registers 12 and 14 are used but not by this line
    s->registers.previous.in_use[14] = 1;
    CodeRuns runs{{y1, 1}};
    const auto kept = pairs_of(first_even(12));
    runs.insert(runs.end(), kept.begin(), kept.end());
    runs.insert(runs.end(), {{x1, 3}, {x0, 20}, {y0, 15}, {x2, 2}});
    load_line(*s, line_of(runs));
    choose_line(*s);

    EXPECT_EQ(s->merged.kept_count, 12);
    EXPECT_EQ(s->merged.list.length, 14);
    EXPECT_EQ(s->merged.colour_map[y1], y0);
    EXPECT_EQ(s->merged.colour_map[x1], x0);
    EXPECT_EQ(s->merged.colour_map[x2], x0);
    EXPECT_EQ(s->colours.colour_count[x0], 20);  // the line's own counts stay as analysed
    EXPECT_EQ(s->registers.line.colour[13], y0);  // y1 comes first from the left and maps to y0
    EXPECT_EQ(s->registers.line.colour[15], x0);
    EXPECT_EQ(s->output.out_register[0], 13);
    EXPECT_EQ(s->output.out_blue[0], 32);
    EXPECT_EQ(s->output.out_red[0], 32);
    EXPECT_EQ(s->registers.changed, 1 << 13 | 1 << 15);
    EXPECT_EQ(records(*s, 8), entry(13, y0) + entry(15, x0));
}

TEST(LinePalette, RegisterLeftByALineWaitsUntilTheNextLine) {
    constexpr Colour9 n1 = code_of(7, 7, 7), n2 = code_of(1, 1, 1), n3 = code_of(5, 5, 5);
    auto s = fresh_state();
    set_previous_palette(*s, first_even(14));

    // this line leaves registers 10 to 13
    auto colours = first_even(10);
    colours.insert(colours.end(), {n1, n2});
    load_line(*s, line_of(pairs_of(colours)));
    choose_line(*s);
    EXPECT_EQ(s->registers.line.colour[14], n1);
    EXPECT_EQ(s->registers.line.colour[15], n2);
    for (int r = 10; r < 14; ++r) EXPECT_EQ(s->registers.line.in_use[r], 0) << r;
    adopt_line_palette(s->registers);

    colours = first_even(10);
    colours.insert(colours.end(), {n1, n3});
    load_line(*s, line_of(pairs_of(colours)));
    choose_line(*s);
    EXPECT_EQ(s->registers.line.colour[14], n1);
    EXPECT_EQ(s->registers.line.colour[10], n3);
    EXPECT_EQ(s->registers.line.in_use[15], 0);
    EXPECT_EQ(records(*s, 6), entry(10, n3) + entry(11, NO_COLOUR));
}

TEST(LinePalette, OtherColourAbsorbedByAKeptColourUsesItsRegister) {
    constexpr Colour9 o1 = code_of(0, 0, 7), o2 = code_of(7, 7, 7), o3 = code_of(5, 5, 1);
    auto s = fresh_state();
    set_previous_palette(*s, first_even(14));
    auto runs = pairs_of(first_even(4));
    runs.insert(runs.end(), {{o1, 1}, {o2, 5}, {o3, 4}});
    load_line(*s, line_of(runs));
    choose_line(*s);
    EXPECT_EQ(s->merged.colour_map[o1], EVEN[3]);
    EXPECT_EQ(s->output.out_register[8], 3);
    EXPECT_EQ(s->output.out_red[8], 6 * 32);
    EXPECT_EQ(s->registers.line.colour[14], o2);
    EXPECT_EQ(s->registers.line.colour[15], o3);
}

// The previous line used 15 registers; the second new colour finds none free and
// is shown with the nearest colour of this line, the lowest register on a tie.
TEST(LinePalette, NoFreeRegisterShowsTheNearestColourOfTheLine) {
    constexpr Colour9 n1 = code_of(7, 7, 7);
    struct Case {
        Colour9 n2;
        int shown_register;
    };
    for (const Case& c : {Case{code_of(0, 0, 3), 1}, Case{code_of(0, 0, 1), 0}, Case{code_of(7, 7, 5), 15}}) {
        auto s = fresh_state();
        set_previous_palette(*s, first_even(15));
        load_line(*s, line_of({{n1, 1}, {0, 2}, {EVEN[1], 3}, {c.n2, 2}}));
        choose_line(*s);
        EXPECT_EQ(s->registers.line.colour[15], n1);
        EXPECT_EQ(s->output.out_register[6], c.shown_register) << c.n2;
        const Colour9 shown = s->registers.line.colour[c.shown_register];
        EXPECT_EQ(s->output.out_blue[7], blue_level(shown) * 32);
        EXPECT_EQ(s->output.out_green[7], green_level(shown) * 32);
        EXPECT_EQ(s->output.out_red[7], red_level(shown) * 32);
        int in_line = 0;
        for (const auto flag : s->registers.line.in_use) in_line += flag;
        EXPECT_EQ(in_line, 3);  // black, EVEN[1] and n1: nothing else changed
        EXPECT_EQ(records(*s, 2).size(), 32U);
    }
}

}  // namespace
