// The YJK bytes and colours of the MSX2+ screens, against values worked by hand.
#include <gtest/gtest.h>

#include "common/yjk.h"

namespace {

TEST(Yjk, EveryRunSurvivesItsBytes) {
    for (int j = -32; j < 32; ++j)
        for (int k = -32; k < 32; ++k) {
            const YjkRun run{{static_cast<uint8_t>((j + 32) % 32), 31, 0, static_cast<uint8_t>((k + 32) % 32)},
                             static_cast<int8_t>(j), static_cast<int8_t>(k)};
            const auto bytes = yjk_run_bytes(run);
            const YjkRun back = yjk_run_of(bytes);
            ASSERT_EQ(run.y, back.y) << j << " " << k;
            ASSERT_EQ(run.j, back.j);
            ASSERT_EQ(run.k, back.k);
        }
}

TEST(Yjk, BytesLayChromaInTheLowBits) {
    // K = -1 (111111): 7 in byte 0, 7 in byte 1; J = 9 (001001): 1 in byte 2, 1 in byte 3.
    const YjkRun run{{1, 2, 3, 4}, 9, -1};
    EXPECT_EQ((std::array<uint8_t, 4>{0x0F, 0x17, 0x19, 0x21}), yjk_run_bytes(run));
}

TEST(Yjk, LevelsClampAndRoundBlueAsTheVdp) {
    struct Case {
        int y, j, k;
        YjkLevels levels;
    };
    const Case cases[] = {
        {31, 0, 0, {31, 31, 31}},     // blue 157 / 4 = 39, clamped
        {0, -32, -32, {0, 0, 24}},    // (0 + 64 + 32 + 2) / 4
        {10, 3, -2, {13, 8, 12}},     // (50 - 6 + 2 + 2) / 4 = 12
        {1, 0, 5, {1, 6, 0}},         // (5 - 5 + 2) / 4 = 0
        {2, 1, 0, {3, 2, 2}},         // (10 - 2 + 2) / 4 = 2.5, towards zero
        {0, 31, 31, {31, 31, 0}},     // negative blue clamps to 0
    };
    for (const Case& c : cases) {
        const YjkLevels got = yjk_levels(c.y, c.j, c.k);
        EXPECT_EQ(c.levels.red, got.red) << c.y << " " << c.j << " " << c.k;
        EXPECT_EQ(c.levels.green, got.green) << c.y << " " << c.j << " " << c.k;
        EXPECT_EQ(c.levels.blue, got.blue) << c.y << " " << c.j << " " << c.k;
    }
    EXPECT_EQ(0, yjk_shown_level(0));
    EXPECT_EQ(131, yjk_shown_level(16));
    EXPECT_EQ(255, yjk_shown_level(31));
}

TEST(Yjk, AttributeBitNamesARegister) {
    EXPECT_TRUE(yae_palette_pixel(0xA8));
    EXPECT_EQ(10, yae_register(0xA8));
    EXPECT_FALSE(yae_palette_pixel(0xA7));
}

}  // namespace
