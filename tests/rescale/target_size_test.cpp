// The target size the dialogue settles: aspect values, the width rounded to four
// and the input row stride.
#include <gtest/gtest.h>

#include "rescale/dialogue.h"

namespace {

struct SizeCase {
    int32_t source_width, source_height, mode, typed_height, typed_width;
    int32_t new_width, new_height;
};

class TargetSize : public testing::TestWithParam<SizeCase> {};

TEST_P(TargetSize, ModeAndTypedSizesGiveTheTarget) {
    const SizeCase& c = GetParam();
    ResizeJob job;
    job.source_width = c.source_width;
    job.source_height = c.source_height;
    job.resize_mode = c.mode;
    job.new_height = c.typed_height;
    job.new_width = c.typed_width;
    complete_target_size(job);
    EXPECT_EQ(job.new_width, c.new_width);
    EXPECT_EQ(job.new_height, c.new_height);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TargetSize,
    testing::Values(SizeCase{640, 480, 1, 424, 0, 564, 424},   // 565.33 -> 565 -> 564
                    SizeCase{640, 480, 2, 0, 512, 512, 384},
                    SizeCase{640, 480, 2, 0, 510, 508, 382},   // 382.5 -> 382 (even), 510 -> 508
                    SizeCase{800, 600, 3, 424, 511, 512, 424},
                    SizeCase{640, 480, 4, 0, 0, 0, 0},
                    SizeCase{640, 480, 0, 0, 0, 0, 0},
                    SizeCase{640, 480, -3, 0, 0, 0, 0},
                    SizeCase{640, 480, 3, 10, 2, 0, 10},
                    SizeCase{640, 480, 3, 10, 3, 4, 10},
                    SizeCase{3, 2, 1, 1, 0, 0, 1},             // 1.5 -> 2, floor(3 / 4) x 4 = 0
                    SizeCase{1131, 2, 1, 1, 0, 564, 1},        // 565.5 -> 566 (even) -> 564
                    SizeCase{480, 640, 2, 0, 1131, 1132, 1508}));  // 1508 from the width as typed

TEST(TargetSize, WidthGoesToTheNearestMultipleOfFourWithTwoGoingDown) {
    const std::pair<int32_t, int32_t> cases[] = {{508, 508}, {509, 508}, {510, 508}, {511, 512}, {512, 512},
                                                 {0, 0},     {1, 0},     {2, 0},     {3, 4},     {-2, -4}};
    for (const auto& [typed, rounded] : cases) EXPECT_EQ(round_width_to_four(typed), rounded) << typed;
}

TEST(TargetSize, AspectValueRoundsTiesToEven) {
    EXPECT_EQ(aspect_value(765, 1, 2), 382);
    EXPECT_EQ(aspect_value(1131, 1, 2), 566);
    EXPECT_EQ(aspect_value(424, 640, 480), 565);
    // The product is real: 32-bit integers would wrap here.
    EXPECT_EQ(aspect_value(100000, 100000, 1000000), 10000);
}

TEST(InputRowStride, IsThreeBytesPerPixelPaddedToFour) {
    const std::pair<int32_t, int16_t> cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {512, 1536}, {10921, 32764},
                                                 // negative widths (refused later) round down, as reals do
                                                 {-1, 0}, {-2, -4}, {-10923, -32768}};
    for (const auto& [width, stride] : cases) EXPECT_EQ(input_row_stride(width), stride) << width;
}

TEST(InputRowStride, BeyondSixteenBitsIsOverflow) {
    EXPECT_EXIT(input_row_stride(10922), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(input_row_stride(-10924), testing::ExitedWithCode(1), "");
    // 3 x width wraps in 32 bits to 2; the stride must still be refused.
    EXPECT_EXIT(input_row_stride(1431655766), testing::ExitedWithCode(1), "");
}

}  // namespace
