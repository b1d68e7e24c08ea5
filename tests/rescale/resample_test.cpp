// The area-averaging resampler: its worked cases, the rounding it shows at large
// lengths, and agreement with the step-by-step model.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "reference.h"
#include "rescale/resample.h"

namespace {

// The values before they become bytes, with edge tables (many uses) or without.
std::vector<int32_t> resampled(const std::vector<uint8_t>& source, int32_t m, int32_t uses = 1) {
    LinePlan plan;
    plan_line(static_cast<int32_t>(source.size()), m, uses, plan);
    std::vector<int32_t> values;
    for (size_t i = 0; i < plan.footprints.size(); ++i) values.push_back(resampled_value(plan, i, source));
    return values;
}

struct LineCase {
    const char* name;
    std::vector<uint8_t> source;
    std::vector<int32_t> expected;
};

class ResampleLine : public testing::TestWithParam<LineCase> {};

TEST_P(ResampleLine, GivesTheAreaMeans) {
    const LineCase& c = GetParam();
    EXPECT_EQ(resampled(c.source, static_cast<int32_t>(c.expected.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ResampleLine,
    testing::Values(LineCase{"EqualLengths", {7, 200, 0, 255}, {7, 200, 0, 255}},
                    LineCase{"Doubling", {9, 100, 255}, {9, 9, 100, 100, 255, 255}},
                    LineCase{"HalvingTiesToEven", {10, 11, 11, 12}, {10, 12}},
                    LineCase{"ThreeToTwo", {10, 20, 40}, {13, 33}},
                    LineCase{"TwoToThree", {0, 90}, {0, 45, 90}},
                    LineCase{"ToOne", {0, 100, 200, 255}, {139}},
                    LineCase{"OneToFour", {77}, {77, 77, 77, 77}}),
    [](const testing::TestParamInfo<LineCase>& param) { return std::string(param.param.name); });

TEST(ResampleLine, ConstantLinesStayConstantAtOrdinaryLengths) {
    const std::pair<int32_t, int32_t> lengths[] = {{640, 512}, {300, 512}, {100, 150}, {6000, 512}, {4000, 424}};
    for (const auto& [n, m] : lengths)
        for (const uint8_t v : {uint8_t{1}, uint8_t{128}, uint8_t{255}}) {
            const auto values = resampled(std::vector<uint8_t>(static_cast<size_t>(n), v), m);
            EXPECT_EQ(std::count(values.begin(), values.end(), v), m) << n << " to " << m << " of " << int(v);
        }
}

// Near the 16-bit limit the single-precision footprint edges show: a line of 255s
// comes out one higher or one lower at exactly these many places.
TEST(ResampleLine, SinglePrecisionEdgesAtLargeLengths) {
    struct Count {
        int32_t n, m, value, places;
    };
    for (const Count& c : {Count{10921, 32764, 256, 935}, Count{17753, 24820, 256, 300}, Count{11170, 29044, 254, 535}}) {
        const auto values = resampled(std::vector<uint8_t>(static_cast<size_t>(c.n), 255), c.m);
        EXPECT_EQ(std::count(values.begin(), values.end(), c.value), c.places) << c.n << " to " << c.m;
        EXPECT_EQ(std::count(values.begin(), values.end(), 255), c.m - c.places) << c.n << " to " << c.m;
    }
}

// Step 6 rounds acc + (last weight x value) once: rounding the product first and
// adding it to acc gives one more here (a tie of the product, then of the mean).
TEST(ResampleLine, TheLastEdgeIsAddedToTheSumBeforeRounding) {
    const uint8_t footprint[] = {51, 20, 87, 68, 159, 246, 202, 101, 48, 175, 236, 101,
                                 109, 127, 51, 158, 88, 140, 70, 227, 153, 87, 172};
    std::vector<uint8_t> source(16999, 0);
    std::copy(std::begin(footprint), std::end(footprint), source.begin() + 5245);
    EXPECT_EQ(resampled(source, 768)[237], 127);
    EXPECT_EQ(resampled(source, 768, TABLE_MIN_USES)[237], 127);  // a product that ends in one half
    const std::vector<int16_t> model_source(source.begin(), source.end());
    EXPECT_EQ(model_value(model_source, 768, 237), 127);
}

TEST(ResampleLine, ValuesOf256AreWrittenAs255) {
    LinePlan plan;
    plan_line(10921, 32764, 1, plan);
    const std::vector<uint8_t> source(10921, 255);
    std::vector<uint8_t> target(32764, 0);
    resample_line(plan, source, target);
    EXPECT_EQ(std::count(target.begin(), target.end(), 255), 32764);
}

TEST(ResampleLine, AValueBeyond256IsNoByte) {
    EXPECT_EQ(value_to_byte(0), 0);
    EXPECT_EQ(value_to_byte(255), 255);
    EXPECT_EXIT(value_to_byte(257), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(value_to_byte(-1), testing::ExitedWithCode(1), "");
}

// Random lines over a spread of lengths, enlarging and reducing, against the
// model; with edge tables where the plan makes them, and without.
TEST(ResampleLine, AgreesWithTheStepByStepModel) {
    const int32_t lengths[] = {1, 2, 3, 5, 7, 16, 99, 424, 512, 640, 1001, 4000, 10921, 32767};
    std::mt19937 generator(7);
    for (const int32_t n : lengths)
        for (const int32_t m : lengths) {
            std::vector<uint8_t> source(static_cast<size_t>(n));
            for (auto& v : source) v = static_cast<uint8_t>(generator() >> 24);
            const std::vector<int16_t> model_source(source.begin(), source.end());
            const std::vector<int32_t> model = model_line(model_source, m);
            ASSERT_EQ(resampled(source, m), model) << n << " to " << m;
            ASSERT_EQ(resampled(source, m, TABLE_MIN_USES), model) << n << " to " << m << " with tables";
        }
}

TEST(ResampleLine, FootprintsTileTheSource) {
    for (const auto& [n, m] : {std::pair{7, 3}, std::pair{3, 7}, std::pair{32767, 5}, std::pair{5, 32767}}) {
        LinePlan plan;
        plan_line(n, m, 1, plan);
        const std::vector<Footprint>& footprints = plan.footprints;
        EXPECT_EQ(footprints.front().first, 0);
        EXPECT_EQ(footprints.back().last, n - 1);
        for (size_t i = 1; i < footprints.size(); ++i) {
            EXPECT_GE(footprints[i].first, footprints[i - 1].last) << i;
            EXPECT_LE(footprints[i].first, footprints[i - 1].last + 1) << i;
        }
    }
}

}  // namespace
