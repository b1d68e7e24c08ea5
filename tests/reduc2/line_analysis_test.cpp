// Line analysis: component masking, colour counts and the frequency list order.
#include <gtest/gtest.h>

#include <random>

#include "line_fixture.h"

namespace {

std::vector<Colour9> freq_list_of(const ConverterState& s) {
    const ColourList& list = s.colours.by_frequency;
    return {list.entries.begin(), list.entries.begin() + list.length};
}

// The list as one sweep over codes 1..511 per count value, highest count first.
std::vector<Colour9> swept_freq_list(const CodeTable& counts, int max_count) {
    std::vector<Colour9> list{0};
    for (int k = max_count; k >= 1; --k) {
        for (int c = 1; c < CODE_COUNT; ++c) {
            if (counts[c] == k) list.push_back(static_cast<Colour9>(c));
        }
    }
    return list;
}

TEST(FrequencyList, BlackFirstThenFallingCountTiesByCode) {
    auto s = fresh_state();
    load_line(*s, line_of({{200, 7}, {9, 7}, {5, 3}, {0, 2}, {511, 9}}));
    EXPECT_EQ(s->colours.max_count, 9);
    EXPECT_EQ(s->colours.colour_count[0], 10);  // black ranks above the most frequent colour
    EXPECT_EQ(s->colours.colour_count[200], 7);
    EXPECT_EQ(freq_list_of(*s), (std::vector<Colour9>{0, 511, 9, 200, 5}));
}

TEST(FrequencyList, SingleColourLines) {
    struct Case {
        Colour9 code;
        std::vector<Colour9> list;
    };
    for (const Case& c : {Case{0, {0}}, Case{77, {0, 77}}}) {
        auto s = fresh_state();
        load_line(*s, std::vector<Colour9>(512, c.code));
        EXPECT_EQ(s->colours.max_count, 512);
        EXPECT_EQ(s->colours.colour_count[0], 513);
        EXPECT_EQ(s->colours.colour_count[c.code], c.code == 0 ? 513 : 512);
        EXPECT_EQ(freq_list_of(*s), c.list) << "code " << c.code;
    }
}

TEST(FrequencyList, BlackListedWithoutBlackPixels) {
    auto s = fresh_state();
    load_line(*s, line_of({{3, 1}, {4, 1}}));
    EXPECT_EQ(s->colours.max_count, 1);
    EXPECT_EQ(s->colours.colour_count[0], 2);
    EXPECT_EQ(freq_list_of(*s), (std::vector<Colour9>{0, 3, 4}));
}

TEST(FrequencyList, EveryCodeOfAWideLineListedOnce) {
    std::vector<Colour9> codes;
    for (int c = 511; c >= 0; --c) codes.push_back(static_cast<Colour9>(c));
    auto s = fresh_state();
    load_line(*s, codes);
    ASSERT_EQ(s->colours.by_frequency.length, 512);
    for (int i = 0; i < 512; ++i) EXPECT_EQ(s->colours.by_frequency.entries[i], i);
}

TEST(FrequencyList, MatchesCountByCountSweeps) {
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        // Few distinct codes give long ties, many give short lists of ones.
        const int palette_size = 1 + static_cast<int>(random() % (round % 2 ? 8 : 300));
        std::vector<Colour9> choices;
        for (int k = 0; k < palette_size; ++k) choices.push_back(static_cast<Colour9>(random() % 512));
        std::vector<Colour9> codes(1 + random() % 512);
        for (auto& c : codes) c = choices[random() % choices.size()];
        auto s = fresh_state();
        load_line(*s, codes);
        CodeTable counts{};
        for (const Colour9 c : codes) ++counts[c];
        EXPECT_EQ(freq_list_of(*s), swept_freq_list(counts, s->colours.max_count)) << "round " << round;
    }
}

TEST(LinePixels, LowFiveBitsIgnoredAndComponentsInFileOrder) {
    auto s = fresh_state();
    const std::vector<uint8_t> bytes{0xFF, 0xE5, 0xE0,  0x20, 0x40, 0x80,  0x1F, 0x3F, 0x5F};
    take_line_pixels(bytes, s->colours);
    EXPECT_EQ(s->colours.row_blue[0], 0xE0);
    EXPECT_EQ(s->colours.row_green[0], 0xE0);
    EXPECT_EQ(s->colours.row_red[0], 0xE0);
    EXPECT_EQ(s->colours.colour_count[511], 1);
    EXPECT_EQ(s->colours.colour_count[code_of(1, 2, 4)], 1);  // blue first, red last
    EXPECT_EQ(s->colours.colour_count[code_of(0, 1, 2)], 1);
}

}  // namespace
