// Real arithmetic: rounding to integers, floor, single-precision stores and the
// failures that end the program.
#include <cfloat>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "common/classic/console.h"
#include "common/classic/failure.h"
#include "common/classic/reals.h"
#include "support/fixture.h"

namespace {

RunResult in_child(const std::function<void()>& body) {
    ScratchDir dir;
    return run_in_child(
        [&] {
            set_module_name("RESCALE ");
            body();
        },
        dir.path());
}

// The report of a failure in RESCALE, up to its location.
std::string report_start(const std::string& text) { return "\r\n" + text + " in module RESCALE  at address "; }

void expect_failure(const RunResult& run, const std::string& text) {
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output.substr(0, report_start(text).size()), report_start(text)) << run.output;
}

TEST(Rounding, NearestWithTiesToEven) {
    const std::vector<std::pair<Real, int32_t>> cases = {
        {2.5L, 2},          {3.5L, 4},         {-2.5L, -2},       {-3.5L, -4},    {382.5L, 382},
        {565.5L, 566},      {0.5L, 0},         {-0.5L, 0},        {1.5L, 2},      {2.4999999L, 2},
        {2.5000001L, 3},    {32767.4L, 32767}, {-32768.5L, -32768}, {-32767.6L, -32768},
        {565.333333L, 565}, {0.0L, 0},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(round_to_int16(value), expected) << static_cast<double>(value);
        EXPECT_EQ(round_to_int32(value), expected) << static_cast<double>(value);
    }
    EXPECT_EQ(round_to_int32(2147483647.4L), 2147483647);
    EXPECT_EQ(round_to_int32(-2147483648.5L), -2147483647 - 1);
    EXPECT_EQ(round_to_int32(1000000000.5L), 1000000000);
    EXPECT_EQ(round_to_int32(32768.0L), 32768);
    // Half of the smallest step above an integer is still seen as above the tie.
    EXPECT_EQ(round_to_int32(2.5L + std::ldexp(1.0L, -62)), 3);
}

TEST(Rounding, OutOfRangeAfterRoundingIsOverflow) {
    const Real inf = std::numeric_limits<Real>::infinity();
    const Real nan = std::numeric_limits<Real>::quiet_NaN();
    for (Real value : {32767.5L, -32768.6L, 40000.0L, inf, nan}) {
        expect_failure(in_child([value] { round_to_int16(value); }), "Overflow");
    }
    for (Real value : {2147483647.5L, -2147483648.6L, 1e12L, -inf, nan}) {
        expect_failure(in_child([value] { round_to_int32(value); }), "Overflow");
    }
}

TEST(Rounding, ReportNamesTheCallersSite) {
    const FailureSite site = FailureSite::current();
    char location[10];
    format_failure_location(site, location);
    const RunResult run = in_child([site] { round_to_int16(32767.5L, site); });
    EXPECT_EQ(run.output, report_start("Overflow") + location + "\r\n");
}

TEST(Floor, GreatestIntegralValueNotAbove) {
    const std::vector<std::pair<Real, Real>> cases = {
        {128.0L, 128.0L}, {127.99999L, 127.0L}, {-0.5L, -1.0L}, {2.999L, 2.0L}, {-2.0L, -2.0L},
        {0.0L, 0.0L},     {127.75L, 127.0L},    {-0.0L, 0.0L},  {1e30L, 1e30L}, {-1e-30L, -1.0L},
        // Half-way values, where a nearest integer lies on either side.
        {2.5L, 2.0L},     {3.5L, 3.0L},         {-2.5L, -3.0L}, {-1.5L, -2.0L}, {-1e30L, -1e30L},
        {std::ldexp(1.0L, 62) + 1.5L, std::ldexp(1.0L, 62) + 1.0L},
        {-std::ldexp(1.0L, 62) - 0.5L, -std::ldexp(1.0L, 62) - 1.0L},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(floor_real(value), expected) << static_cast<double>(value);
}

TEST(SingleStore, RoundsToTwentyFourBitsTiesToEven) {
    const Real one = 1.0L;
    EXPECT_EQ(store_single(one + std::ldexp(one, -30)), 1.0f);           // below half a step
    EXPECT_EQ(store_single(one + std::ldexp(one, -24)), 1.0f);           // tie, down to even
    EXPECT_EQ(store_single(one + 3 * std::ldexp(one, -24)), 1.0f + std::ldexp(1.0f, -22));  // tie, up to even
    EXPECT_EQ(store_single(one + std::ldexp(one, -24) + std::ldexp(one, -40)), 1.0f + std::ldexp(1.0f, -23));
    EXPECT_EQ(store_single(16777217.0L), 16777216.0f);
    EXPECT_EQ(store_single(16777219.0L), 16777220.0f);
    EXPECT_EQ(store_single(-2.5L), -2.5f);
    EXPECT_EQ(store_single(FLT_MAX), FLT_MAX);
    // The value really leaves extended precision: a third is not kept as it was.
    const Real third = 1.0L / 3.0L;
    EXPECT_NE(static_cast<Real>(store_single(third)), third);
    EXPECT_EQ(store_single(third), 1.0f / 3.0f);
}

TEST(SingleStore, BeyondSingleRangeIsOverflow) {
    for (Real value : {1e39L, -1e39L, std::numeric_limits<Real>::infinity()}) {
        expect_failure(in_child([value] { store_single(value); }), "Overflow");
    }
}

TEST(Division, QuotientsAndTheirFailures) {
    EXPECT_EQ(real_divide(3, 2), 1.5L);
    EXPECT_EQ(real_divide(424.0L * 640.0L, 480.0L), 271360.0L / 480.0L);
    EXPECT_EQ(round_to_int32(real_divide(510.0L * 480.0L, 640.0L)), 382);
    EXPECT_EQ(real_divide(0, -5), 0.0L);
    expect_failure(in_child([] { real_divide(5, 0); }), "Division by zero");
    expect_failure(in_child([] { real_divide(-1, 0); }), "Division by zero");
    expect_failure(in_child([] { real_divide(0, 0); }), "Overflow");
    expect_failure(in_child([] { real_divide(LDBL_MAX, 0.5L); }), "Overflow");
}

}  // namespace
