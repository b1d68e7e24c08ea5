// Merging: distances, which colour absorbs which, the moves with and without
// move_on_equal, the threshold passes, and the colour map left behind.
#include <gtest/gtest.h>

#include <random>

#include "line_fixture.h"

namespace {

struct MergeResult {
    std::vector<Colour9> list;
    CodeTable counts;
    ColourMap map;
};

// Sets up `list` with its counts and merges it.
MergeResult merged(const std::vector<std::pair<Colour9, int>>& entries, int target, int lowest_merged,
                   int lowest_moved, bool move_on_equal) {
    ColourList list;
    CodeTable counts{};
    ColourMap map{};
    for (size_t i = 0; i < entries.size(); ++i) {
        list.entries[i] = entries[i].first;
        counts[entries[i].first] = static_cast<int16_t>(entries[i].second);
    }
    list.length = static_cast<int16_t>(entries.size());
    merge_colours(list, counts, map, {target, lowest_merged, lowest_moved, move_on_equal});
    return {{list.entries.begin(), list.entries.begin() + list.length}, counts, map};
}

// The procedure step by step: the whole colour map rewritten on every
// absorption, the threshold one higher after every pass.
MergeResult merged_step_by_step(std::vector<Colour9> list, CodeTable counts, int target, int lowest_merged,
                                int lowest_moved, bool move_on_equal) {
    ColourMap map{};
    for (int c = 0; c < CODE_COUNT; ++c) map[c] = static_cast<Colour9>(c);
    int length = static_cast<int>(list.size());
    for (int threshold = 2;; ++threshold) {
        for (int d = length - 1; d >= lowest_merged; --d) {
            const Colour9 m = list[d];
            int i = 0;
            while (i < d && colour_distance(list[i], m) >= threshold) ++i;
            if (i == d) continue;
            const Colour9 v = list[i];
            for (auto& entry : map) {
                if (entry == m) entry = v;
            }
            counts[v] = static_cast<int16_t>(counts[v] + counts[m]);
            while (i > lowest_moved &&
                   (move_on_equal ? counts[v] >= counts[list[i - 1]] : counts[v] > counts[list[i - 1]])) {
                std::swap(list[i], list[i - 1]);
                --i;
            }
            list.erase(list.begin() + d);
            if (--length == target) return {list, counts, map};
        }
    }
}

TEST(ColourDistance, SquaredLevelDifferences) {
    struct Case {
        Colour9 a, b;
        int distance;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0, 511, 147}, Case{0x009, 0x008, 1}, Case{342, 0, 65},
                          Case{code_of(1, 2, 3), code_of(3, 2, 0), 13}}) {
        EXPECT_EQ(colour_distance(c.a, c.b), c.distance) << c.a << " " << c.b;
        EXPECT_EQ(colour_distance(c.b, c.a), c.distance) << c.b << " " << c.a;
    }
}

// black 513, A 10, B 6, C: C lies next to B only; B absorbs C and may move past A.
TEST(MergeColours, AbsorberMovesPastSmallerAndWithMoveOnEqualPastEqualCounts) {
    constexpr Colour9 A = code_of(0, 7, 0), B = code_of(7, 0, 0), C = code_of(6, 0, 0);
    struct Case {
        int c_count;
        bool move_on_equal;
        std::vector<Colour9> list;
    };
    for (const Case& c : {Case{5, true, {0, B, A}}, Case{4, true, {0, B, A}}, Case{5, false, {0, B, A}},
                          Case{4, false, {0, A, B}}}) {
        const auto r = merged({{0, 513}, {A, 10}, {B, 6}, {C, c.c_count}}, 3, 1, 0, c.move_on_equal);
        EXPECT_EQ(r.list, c.list) << c.c_count << " " << c.move_on_equal;
        EXPECT_EQ(r.counts[B], 6 + c.c_count);
        EXPECT_EQ(r.map[C], B);
        EXPECT_EQ(r.map[B], B);  // the absorber keeps its own code
    }
}

TEST(MergeColours, RarestFirstIntoTheFrontmostColourWithinThreshold) {
    // P and Q are both one level from m and from n; the pass starts at the list's
    // end, so n goes first, and both go into P, the one nearer the front.
    constexpr Colour9 P = code_of(2, 2, 3), Q = code_of(2, 3, 2), m = code_of(2, 2, 2), n = code_of(2, 3, 3);
    const auto r = merged({{0, 513}, {P, 9}, {Q, 8}, {m, 5}, {n, 4}}, 3, 1, 0, true);
    EXPECT_EQ(r.map[n], P);
    EXPECT_EQ(r.map[m], P);
    EXPECT_EQ(r.counts[P], 18);
    EXPECT_EQ(r.list, (std::vector<Colour9>{0, P, Q}));
}

TEST(MergeColours, ThresholdGrowsUntilAPairFits) {
    // The only pairs are 5 and 6 units apart: passes at 2 to 5 absorb nothing.
    constexpr Colour9 A = code_of(0, 0, 5), B = code_of(0, 2, 6), C = code_of(4, 4, 0);
    const auto r = merged({{0, 513}, {A, 9}, {B, 3}, {C, 2}}, 3, 1, 0, true);
    EXPECT_EQ(colour_distance(A, B), 5);
    EXPECT_EQ(r.map[B], A);
    EXPECT_EQ(r.map[C], C);
    EXPECT_EQ(r.list, (std::vector<Colour9>{0, A, C}));
}

TEST(MergeColours, ChainsOfAbsorptionsEndAtTheLastAbsorber) {
    // C goes into B, then B (with C's pixels) into A.
    constexpr Colour9 A = code_of(0, 0, 4), B = code_of(0, 0, 5), C = code_of(0, 0, 6), D = code_of(7, 7, 7);
    const auto r = merged({{0, 513}, {D, 20}, {A, 5}, {B, 2}, {C, 1}}, 3, 1, 0, true);
    EXPECT_EQ(r.map[C], A);
    EXPECT_EQ(r.map[B], A);
    EXPECT_EQ(r.counts[A], 8);
    EXPECT_EQ(r.list, (std::vector<Colour9>{0, D, A}));
}

TEST(MergeColours, BlackAbsorbedOnceAColourHasOvertakenIt) {
    // A (one level of red) takes X and then holds as many pixels as black counts.
    constexpr Colour9 A = code_of(0, 0, 1), X = code_of(0, 0, 2), F = code_of(6, 6, 6);
    const auto r = merged({{0, 10}, {A, 9}, {F, 5}, {X, 1}}, 2, 1, 0, true);
    EXPECT_EQ(r.map[X], A);
    EXPECT_EQ(r.map[0], A);
    EXPECT_EQ(r.list, (std::vector<Colour9>{A, F}));
}

TEST(MergeColours, KeptColoursAbsorbButAreNeverAbsorbed) {
    // Kept: black and K (only one pixel). O1 lies next to K and goes into it.
    constexpr Colour9 K = code_of(3, 3, 3), O1 = code_of(3, 3, 4), O2 = code_of(6, 0, 0), O3 = code_of(0, 6, 0);
    const auto r = merged({{0, 513}, {K, 1}, {O2, 4}, {O3, 4}, {O1, 2}}, 4, 2, 2, false);
    EXPECT_EQ(r.map[O1], K);
    EXPECT_EQ(r.counts[K], 3);
    EXPECT_EQ(r.list, (std::vector<Colour9>{0, K, O2, O3}));
}

TEST(MergeColours, WithoutMoveOnEqualOnlyStrictlySmallerCountsArePassedAndNeverKeptOnes) {
    // Kept: black and K. O4 goes into O3, which then ties with or passes O2 but
    // never enters the kept part, although it outnumbers K.
    constexpr Colour9 K = code_of(3, 3, 3), O2 = code_of(6, 0, 0), O3 = code_of(0, 6, 0), O4 = code_of(0, 6, 1);
    struct Case {
        int o4_count;
        std::vector<Colour9> list;
    };
    for (const Case& c : {Case{1, {0, K, O2, O3}}, Case{2, {0, K, O3, O2}}}) {
        const auto r = merged({{0, 513}, {K, 1}, {O2, 4}, {O3, 3}, {O4, c.o4_count}}, 4, 2, 2, false);
        EXPECT_EQ(r.map[O4], O3);
        EXPECT_EQ(r.list, c.list) << c.o4_count;
    }
}

TEST(MergeColours, MatchesTheStepByStepProcedure) {
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        // A frequency list: black first, then distinct codes by falling count.
        std::vector<Colour9> codes;
        for (int c = 1; c < CODE_COUNT; ++c) codes.push_back(static_cast<Colour9>(c));
        std::shuffle(codes.begin(), codes.end(), random);
        const int others = 3 + static_cast<int>(random() % (round % 3 == 0 ? 200 : 40));
        codes.resize(static_cast<size_t>(others));
        CodeTable counts{};
        int highest = 1;
        for (const Colour9 c : codes) {
            counts[c] = static_cast<int16_t>(1 + random() % (round % 2 ? 3 : 60));
            highest = std::max<int>(highest, counts[c]);
        }
        std::stable_sort(codes.begin(), codes.end(), [&](Colour9 a, Colour9 b) { return counts[a] > counts[b]; });
        codes.insert(codes.begin(), 0);
        counts[0] = static_cast<int16_t>(highest + 1);

        const bool first_line = round % 2 == 0;
        const int kept = first_line ? 0 : 1 + static_cast<int>(random() % 12);
        const int target = first_line ? 14 : kept + 2;
        if (static_cast<int>(codes.size()) <= target) continue;
        const int lowest_merged = first_line ? 1 : kept;

        ColourList list;
        std::copy(codes.begin(), codes.end(), list.entries.begin());
        list.length = static_cast<int16_t>(codes.size());
        CodeTable merged_counts = counts;
        ColourMap map{};
        merge_colours(list, merged_counts, map, {target, lowest_merged, kept, first_line});
        const auto expected = merged_step_by_step(codes, counts, target, lowest_merged, kept, first_line);
        EXPECT_EQ(std::vector<Colour9>(list.entries.begin(), list.entries.begin() + list.length), expected.list)
            << "round " << round;
        EXPECT_EQ(merged_counts, expected.counts) << "round " << round;
        EXPECT_EQ(map, expected.map) << "round " << round;
    }
}

}  // namespace
