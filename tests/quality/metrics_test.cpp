// The benchmark's figures on pictures whose answers are known by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "pictures.h"
#include "tools/metrics.h"

namespace {

RgbImage shifted(const RgbImage& picture, int field_0_shift, int field_1_shift) {
    RgbImage out = picture;
    for (int32_t y = 0; y < picture.height; ++y)
        for (int32_t x = 0; x < picture.width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = out.pixels[rgb_index(out, x, y) + static_cast<size_t>(c)];
                v = static_cast<uint8_t>(v + (y % 2 == 0 ? field_0_shift : field_1_shift));
            }
    return out;
}

TEST(QualityMetrics, KnownAnswers) {
    RgbImage flat{24, 16, std::vector<uint8_t>(3 * 24 * 16)};
    for (size_t k = 0; k < flat.pixels.size(); ++k) flat.pixels[k] = static_cast<uint8_t>(60 + k % 7 * 20);
    const auto same = measure_quality(flat, flat);
    ASSERT_TRUE(same.has_value());
    EXPECT_EQ(same->psnr, 99.0);
    EXPECT_NEAR(same->ssim, 1.0, 1e-9);
    EXPECT_NEAR(same->shimmer, 0.0, 1e-9);
    EXPECT_NEAR(same->streak, 0.0, 1e-9);

    // Every value 10 higher: an MSE of 100, the same after the blur, no shimmer.
    const auto brighter = measure_quality(flat, shifted(flat, 10, 10));
    const double expected = 10 * std::log10(255.0 * 255.0 / 100.0);
    EXPECT_NEAR(brighter->psnr, expected, 1e-9);
    EXPECT_NEAR(brighter->blurred_psnr, expected, 1e-6);
    EXPECT_NEAR(brighter->shimmer, 0.0, 1e-6);
    EXPECT_NEAR(brighter->streak, 10.0, 1e-6);  // every line 10 too light
    EXPECT_LT(brighter->ssim, 1.0);

    // Only the odd lines 10 higher: the fields differ by 10 more than the source's.
    EXPECT_NEAR(measure_quality(flat, shifted(flat, 0, 10))->shimmer, 10.0, 1e-6);

    // Error that averages out along each line is no streak, however large.
    RgbImage checkered = flat;
    for (int32_t y = 0; y < flat.height; ++y)
        for (int32_t x = 0; x < flat.width; ++x)
            for (int c = 0; c < 3; ++c) {
                uint8_t& v = checkered.pixels[rgb_index(flat, x, y) + static_cast<size_t>(c)];
                v = static_cast<uint8_t>(v + (x % 2 == 0 ? 30 : -30));
            }
    const auto noisy = measure_quality(flat, checkered);
    EXPECT_LT(noisy->psnr, 20.0);
    EXPECT_NEAR(noisy->streak, 0.0, 1e-6);

    EXPECT_FALSE(measure_quality(flat, RgbImage{24, 14, std::vector<uint8_t>(3 * 24 * 14)}).has_value());
}

}  // namespace
