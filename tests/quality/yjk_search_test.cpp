// The YJK run search against a search of every J, K and Y, and its masks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "common/yjk.h"
#include "quality/yjk.h"

namespace {

using Targets = std::array<float, 12>;

float shown_error(int y, int j, int k, const float* target) {
    const YjkLevels levels = yjk_levels(y, j, k);
    const float d[3] = {yjk_shown_level(levels.red) - target[0], yjk_shown_level(levels.green) - target[1],
                        yjk_shown_level(levels.blue) - target[2]};
    return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}

// Every (J, K) and every Y: the least error a run can have.
float least_possible_error(const Targets& targets) {
    float least = INFINITY;
    for (int j = -32; j < 32; ++j)
        for (int k = -32; k < 32; ++k) {
            float total = 0;
            for (int n = 0; n < 4; ++n) {
                float pixel = INFINITY;
                for (int y = 0; y < 32; ++y) pixel = std::min(pixel, shown_error(y, j, k, &targets[3 * static_cast<size_t>(n)]));
                total += pixel;
            }
            least = std::min(least, total);
        }
    return least;
}

float run_error(const YjkRun& run, const Targets& targets, uint8_t ignored = 0) {
    float total = 0;
    for (int n = 0; n < 4; ++n)
        if ((ignored >> n & 1) == 0) total += shown_error(run.y[static_cast<size_t>(n)], run.j, run.k, &targets[3 * static_cast<size_t>(n)]);
    return total;
}

// Four neighbours of a photo: one colour and a little of each pixel's own.
Targets photo_like(std::mt19937& random, float spread) {
    std::uniform_real_distribution<float> colour(0, 255), own(-spread, spread);
    const float base[3] = {colour(random), colour(random), colour(random)};
    Targets targets{};
    for (size_t at = 0; at < targets.size(); ++at) targets[at] = std::clamp(base[at % 3] + own(random), 0.0f, 255.0f);
    return targets;
}

// The colours a run shows, as targets.
Targets shown_targets(const YjkRun& run) {
    Targets targets{};
    for (size_t n = 0; n < 4; ++n) {
        const YjkLevels levels = yjk_levels(run.y[n], run.j, run.k);
        targets[3 * n] = yjk_shown_level(levels.red);
        targets[3 * n + 1] = yjk_shown_level(levels.green);
        targets[3 * n + 2] = yjk_shown_level(levels.blue);
    }
    return targets;
}

TEST(YjkSearch, ComesWithinAHairOfTheBestRunAndReportsItsOwnError) {
    std::mt19937 random(12);
    struct Case {
        float spread;
        float allowed_excess;  // the summed error over the least possible, as a share
    };
    for (const Case c : {Case{4, 0.01f}, Case{30, 0.01f}, Case{120, 0.02f}}) {
        double found = 0, least = 0, plain = 0;
        for (int n = 0; n < 60; ++n) {
            const Targets targets = photo_like(random, c.spread);
            const YjkRunChoice choice = best_yjk_run(targets);
            const float own = run_error(choice.run, targets);
            ASSERT_NEAR(own, choice.error, 0.01f * own + 0.01f) << "spread " << c.spread;
            found += own;
            least += least_possible_error(targets);
            plain += run_error(mean_yjk_run(targets), targets);
        }
        EXPECT_LE(found, least * (1 + c.allowed_excess)) << "spread " << c.spread;
        EXPECT_LT(found, plain) << "spread " << c.spread;
    }
}

TEST(YjkSearch, FindsAnyRunFromTheColoursItShows) {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> y(0, 31), chroma(-12, 12);
    for (int n = 0; n < 200; ++n) {
        const YjkRun run{{static_cast<uint8_t>(y(random)), static_cast<uint8_t>(y(random)), static_cast<uint8_t>(y(random)),
                          static_cast<uint8_t>(y(random))},
                         static_cast<int8_t>(chroma(random)), static_cast<int8_t>(chroma(random))};
        const Targets targets = shown_targets(run);
        EXPECT_EQ(0.0f, best_yjk_run(targets).error) << "Y " << int(run.y[0]) << " " << int(run.y[1]) << " "
                                                     << int(run.y[2]) << " " << int(run.y[3]) << " J " << int(run.j)
                                                     << " K " << int(run.k);
    }
}

TEST(YjkSearch, IgnoredPixelsNeitherCountNorSteerTheChroma) {
    const YjkRun run{{4, 20, 12, 25}, 9, -6};
    Targets targets = shown_targets(run);
    for (size_t c = 0; c < 3; ++c) targets[9 + c] = c == 1 ? 255.0f : 0.0f;  // pixel 3: pure green, far from J 9, K -6
    EXPECT_GT(best_yjk_run(targets).error, 1000.0f);
    const YjkRunChoice choice = best_yjk_run(targets, {.ignored = 0x8});
    EXPECT_EQ(0.0f, choice.error);
    EXPECT_EQ(run.j, choice.run.j);
    EXPECT_EQ(run.k, choice.run.k);
    EXPECT_EQ((std::array<uint8_t, 3>{4, 20, 12}), (std::array<uint8_t, 3>{choice.run.y[0], choice.run.y[1], choice.run.y[2]}));
    // Its Y is still the best for its own target under that chroma.
    float best = INFINITY;
    for (int y = 0; y < 32; ++y) best = std::min(best, shown_error(y, run.j, run.k, &targets[9]));
    EXPECT_EQ(best, shown_error(choice.run.y[3], run.j, run.k, &targets[9]));
}

TEST(YjkSearch, EvenLuminanceOnlyWhenAsked) {
    std::mt19937 random(3);
    bool odd_seen = false;
    for (int n = 0; n < 40; ++n) {
        const Targets targets = photo_like(random, 30);
        const YjkRunChoice even = best_yjk_run(targets, {.even_y = true});
        const YjkRunChoice any = best_yjk_run(targets);
        for (uint8_t y : even.run.y) EXPECT_EQ(0, y % 2);
        for (uint8_t y : any.run.y) odd_seen = odd_seen || y % 2 != 0;
        EXPECT_NEAR(run_error(even.run, targets), even.error, 0.01f * even.error + 0.01f);
        EXPECT_GE(even.error, any.error * 0.999f);
    }
    EXPECT_TRUE(odd_seen);
}

TEST(YjkSearch, PlainRunTakesTheMeanChroma) {
    // Mean levels 16, 8, 4 (shown 131.6, 65.8, 32.9): Y = 4 / 2 + 16 / 4 + 8 / 8 = 7, J = 9, K = 1.
    Targets targets{};
    for (size_t n = 0; n < 4; ++n) {
        targets[3 * n] = 16 * 255.0f / 31;
        targets[3 * n + 1] = 8 * 255.0f / 31;
        targets[3 * n + 2] = 4 * 255.0f / 31;
    }
    targets[0] += 40;  // pixel 0 redder, pixel 1 less red: the mean stays
    targets[3] -= 40;
    const YjkRun run = mean_yjk_run(targets);
    EXPECT_EQ(9, run.j);
    EXPECT_EQ(1, run.k);
    EXPECT_EQ((std::array<uint8_t, 4>{8, 6, 7, 7}), run.y);
}

}  // namespace
