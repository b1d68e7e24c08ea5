// Exact area averaging: every new pixel against the mean worked out directly
// from the two-dimensional overlaps of the pixels' squares, across shrinking,
// growing and mixed sizes; the same bytes for a picture turned on its side; the
// route of the quality converter resizes this way, --classic the resizer's way.
#include <gtest/gtest.h>

#include <random>

#include "sc7convert/area_average.h"
#include "sc7convert/sc7convert.h"
#include "support/fixture.h"
#include "tools/picture.h"
#include "support/results.h"

namespace {

RgbImage noise(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    RgbImage image{width, height, Bytes(3 * static_cast<size_t>(width) * static_cast<size_t>(height))};
    for (uint8_t& v : image.pixels) v = static_cast<uint8_t>(random() % 256);
    return image;
}

// Overlap of source pixel j with new pixel i on a side of n resized to m, in units of 1/m.
int64_t overlap(int64_t j, int64_t i, int64_t n, int64_t m) {
    const int64_t low = std::max(j * m, i * n), high = std::min((j + 1) * m, (i + 1) * n);
    return std::max<int64_t>(0, high - low);
}

// The mean over the whole 2-D footprint, rounded to the nearest integer, halves up.
uint8_t direct_mean(const RgbImage& source, int32_t width, int32_t height, int32_t x, int32_t y, int c) {
    int64_t sum = 0;
    for (int32_t sy = 0; sy < source.height; ++sy) {
        const int64_t wy = overlap(sy, y, source.height, height);
        if (wy == 0) continue;
        for (int32_t sx = 0; sx < source.width; ++sx)
            sum += wy * overlap(sx, x, source.width, width) * source.pixels[rgb_index(source, sx, sy) + static_cast<size_t>(c)];
    }
    const int64_t whole = int64_t{source.width} * source.height;
    return static_cast<uint8_t>((2 * sum + whole) / (2 * whole));
}

RgbImage transposed(const RgbImage& image) {
    RgbImage out{image.height, image.width, Bytes(image.pixels.size())};
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            for (size_t c = 0; c < 3; ++c) out.pixels[rgb_index(out, y, x) + c] = image.pixels[rgb_index(image, x, y) + c];
    return out;
}

TEST(AreaAverage, EveryPixelIsTheExactMeanOfItsFootprint) {
    const struct {
        int32_t source_width, source_height, width, height;
    } cases[] = {{7, 5, 3, 2},  {3, 2, 7, 5},   {10, 10, 10, 10}, {1, 1, 4, 3},  {9, 1, 2, 1},
                 {17, 13, 5, 11}, {6, 40, 13, 3}, {64, 48, 63, 47}, {5, 7, 1, 1}, {100, 3, 33, 9},
                 {64, 48, 31, 48}, {5, 7, 9, 7}};  // the last two keep their height
    uint32_t seed = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.source_width) + "x" + std::to_string(c.source_height) + " to " +
                     std::to_string(c.width) + "x" + std::to_string(c.height));
        const RgbImage source = noise(c.source_width, c.source_height, seed++);
        RgbImage resized;
        ASSERT_TRUE(took(area_average(source, c.width, c.height), resized));
        ASSERT_EQ(resized.width, c.width);
        ASSERT_EQ(resized.height, c.height);
        int wrong = 0;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    wrong += resized.pixels[rgb_index(resized, x, y) + static_cast<size_t>(ch)] !=
                             direct_mean(source, c.width, c.height, x, y, ch);
        EXPECT_EQ(wrong, 0);
    }
}

// A half exactly between two levels goes up: the mean of 0 and 1 is 1, of 254 and 255 is 255.
TEST(AreaAverage, HalvesRoundUp) {
    const RgbImage source{2, 1, {0, 254, 100, 1, 255, 101}};
    RgbImage resized;
    ASSERT_TRUE(took(area_average(source, 1, 1), resized));
    EXPECT_EQ(resized.pixels, (Bytes{1, 255, 101}));
}

// The page gets its pictures upright from the browser, the command resizes them
// as stored and turns the result: both must give the same bytes.
TEST(AreaAverage, TurningBeforeOrAfterGivesTheSameBytes) {
    const RgbImage source = noise(37, 23, 99);
    RgbImage resized, turned_first;
    ASSERT_TRUE(took(area_average(source, 11, 16), resized));
    ASSERT_TRUE(took(area_average(transposed(source), 16, 11), turned_first));
    EXPECT_EQ(transposed(resized).pixels, turned_first.pixels);
}

TEST(AreaAverage, RefusesSidesOutOfRange) {
    AreaAverage average;
    EXPECT_EQ(start_area_average(average, 0, 5, 5, 5).text(), "a side of no pixels");
    EXPECT_EQ(start_area_average(average, 5, 5, 5, MAX_AREA_SIDE + 1).text(), "a side beyond " + std::to_string(MAX_AREA_SIDE) + " pixels");
    EXPECT_TRUE(start_area_average(average, MAX_AREA_SIDE, 1, 1, 1).ok());
    EXPECT_FALSE(area_average(RgbImage{2, 2, Bytes(5)}, 1, 1).ok());  // pixels short of the size
}

// The quality route's screen is the exact average of the picture; --classic keeps the resizer's own.
TEST(AreaAverage, QualityRouteResizesExactlyAndClassicAsTheResizer) {
    ScratchDir dir;
    const RgbImage picture = noise(700, 500, 5);
    write_file(dir.file("p.bmp"), make_bmp_top_down(700, 500, [&] {
                   Bytes bgr = picture.pixels;
                   for (size_t i = 0; i < bgr.size(); i += 3) std::swap(bgr[i], bgr[i + 2]);
                   return bgr;
               }()));
    ConvertOptions options;
    options.fit = FitMode::Stretch;
    RgbImage screen, expected;
    ASSERT_TRUE(took(screen_picture(dir.file("p.bmp"), options), screen));
    ASSERT_TRUE(took(area_average(picture, 512, 424), expected));
    EXPECT_EQ(screen.pixels, expected.pixels);
    options.route = Route::Classic;
    ASSERT_TRUE(took(screen_picture(dir.file("p.bmp"), options), screen));
    EXPECT_NE(screen.pixels, expected.pixels);
}

}  // namespace

// The division of the sums by their whole weight, through the reciprocal, against
// plain integer division: at, just below and just above every multiple that a
// byte's rounding meets, for weights from the smallest to the largest two sides give.
TEST(AreaAverage, DividesBySumsWeightExactly) {
    std::mt19937 random(7);
    std::vector<uint64_t> weights = {1, 2, 3, 7, 35, 255, 65535, 65535ull * 65534, 65535ull * 65535};
    for (int i = 0; i < 200; ++i) weights.push_back(1 + random() % (65535ull * 65535));
    int wrong = 0;
    for (const uint64_t d : weights) {
        const double reciprocal = 1.0 / static_cast<double>(d);
        for (uint64_t k = 0; k <= 256; ++k)
            for (const uint64_t n : {k * d, k * d + 1, k * d + d / 2, k * d + d - 1})
                wrong += quotient_by_reciprocal(n, d, reciprocal) != n / d;
    }
    EXPECT_EQ(wrong, 0);
}
