// Area averaging of one line of byte values: each target value is the mean of the
// source values under its footprint, each weighted by how much of that source
// pixel the footprint covers. The weights of the two edge pixels are real values
// worked out once per target index; the inner pixels count whole. A plan holds
// them for one pair of lengths, with the cheapest exact way of applying them:
// as integers where they are that close to integers, else from a table of the
// rounded products for every byte value where the footprint is used often
// enough, else in real arithmetic.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "common/classic/failure.h"
#include "common/classic/reals.h"

// How a footprint's edge weights are applied.
enum class EdgeRule : int8_t {
    Exact,  // in real arithmetic, as the rule states it
    Whole,  // as the integers nearest to them (see whole_edge_weights)
    Table,  // from the footprint's edge table
};

// Where target index i of a line of n values resized to m lies in the source.
struct Footprint {
    Real first_weight = 0;  // m x (f - s): the covered part of source pixel `first`
    Real last_weight = 0;   // m x (e - last): the covered part of source pixel `last`
    int32_t first_whole = 0;  // the weights rounded to integers, for EdgeRule::Whole
    int32_t last_whole = 0;
    int32_t table = -1;  // its edge table in the plan, for EdgeRule::Table
    int16_t first = 0;   // first and last source pixel under the footprint
    int16_t last = 0;
    EdgeRule rule = EdgeRule::Exact;
};

// The footprint of target index i (0 <= i < m) for n source values (1 <= n, m <= 32768).
Footprint footprint_of(int32_t i, int32_t n, int32_t m);

// Real to integer, nearest, ties to even (lrintl under the default rounding
// mode), for values known to lie well inside the 32-bit range: the weighted sums
// here stay below 2^23, so the checked conversion could never fail.
inline int32_t nearest_int32(Real x) { return static_cast<int32_t>(__builtin_lrintl(x)); }

// Division of a weighted sum by the source length n, rounded to the nearest
// integer, ties to even. The quotient is exact: with the multiplier
// floor(2^40 / n) + 1 the product overshoots acc / n by less than acc / 2^40,
// below 2^-17 for the sums here (0 <= acc < 2^23), while a fraction of acc / n
// falls short of 1 by at least 1/n >= 2^-15. An exact quotient rounded equals the
// real quotient of the extended format rounded: that one is exact for a
// half-integer and otherwise lies 1/(2n) or more away from one.
struct MeanDivisor {
    uint64_t multiplier = 1;
    int32_t n = 1;
};

inline MeanDivisor mean_divisor(int32_t n) { return {(uint64_t{1} << 40) / static_cast<uint64_t>(n) + 1, n}; }

inline int32_t mean_of(int32_t acc, const MeanDivisor& divisor) {
    const auto quotient = static_cast<int32_t>((static_cast<uint64_t>(acc) * divisor.multiplier) >> 40);
    // Up when twice the remainder exceeds n, or equals it and the quotient is odd.
    const int32_t twice_rest = 2 * (acc - quotient * divisor.n);
    return quotient + static_cast<int32_t>(twice_rest + (quotient & 1) > divisor.n);
}

// The rounded edge products of one footprint for every byte value v:
// first[v] = round(first_weight x v) and last[v] = round(last_weight x v).
// Rounding acc + last_weight x v as one real value gives acc + last[v] for every
// integer acc below 2^24, unless the product's fraction lies within 2^-32 of one
// half: the sum is then off by at most 2^-40 and cannot cross a half-integer.
// Those few entries hold NEAR_HALF, and the sum is rounded as a whole.
constexpr int32_t NEAR_HALF = -1;
struct EdgeTable {
    int32_t first[256];
    int32_t last[256];
};

struct LinePlan {
    int32_t n = 1;  // source length
    int32_t m = 0;  // target length
    MeanDivisor divisor;
    std::vector<Footprint> footprints;  // one per target index
    std::vector<EdgeTable> tables;
};

// Edge tables pay for their making when each footprint serves this many lines,
// and are made while they take no more than this many bytes.
constexpr int32_t TABLE_MIN_USES = 256;
constexpr size_t TABLE_BUDGET = 2 << 20;

// The plan for n source values resized to m, whose footprints will each be used `uses` times.
void plan_line(int32_t n, int32_t m, int32_t uses, LinePlan& plan);

// Whether both edge weights lie within 2^-10 of integers. Then every product
// with a byte value lies within 255 x 2^-10 < 1/4 of an integer (and stays so
// through the rounding of the extended format, 2^-40 at most here), so rounding
// it, alone or added to an integer, gives the integer weight times the value.
bool whole_edge_weights(const Footprint& footprint);

// The weighted sum after the first edge pixel: round(first_weight x v).
inline int32_t first_edge_sum(const LinePlan& plan, const Footprint& footprint, uint8_t value) {
    if (footprint.rule == EdgeRule::Whole) return footprint.first_whole * value;
    if (footprint.rule == EdgeRule::Table) return plan.tables[static_cast<size_t>(footprint.table)].first[value];
    return nearest_int32(footprint.first_weight * static_cast<Real>(value));
}

// The weighted sum after the last edge pixel: acc + last_weight x v as one real
// value, rounded once.
inline int32_t last_edge_sum(const LinePlan& plan, const Footprint& footprint, int32_t acc, uint8_t value) {
    if (footprint.rule == EdgeRule::Whole) return acc + footprint.last_whole * value;
    if (footprint.rule == EdgeRule::Table) {
        const int32_t product = plan.tables[static_cast<size_t>(footprint.table)].last[value];
        if (product != NEAR_HALF) return acc + product;
    }
    return nearest_int32(static_cast<Real>(acc) + footprint.last_weight * static_cast<Real>(value));
}

// The resampled value of target index i (0 to 256; see value_to_byte).
int32_t resampled_value(const LinePlan& plan, size_t i, std::span<const uint8_t> source);

// A resampled value as a byte. At very large lengths the single-precision edges
// can push a mean of 255s to 256, which is written as 255; anything else outside
// 0 to 255 cannot be a byte ("Illegal function call").
[[noreturn]] void fail_not_a_byte(FailureSite site = FailureSite::current());
inline uint8_t value_to_byte(int32_t value) {
    if (static_cast<uint32_t>(value) <= 255u) return static_cast<uint8_t>(value);
    if (value == 256) return 255;
    fail_not_a_byte();
}

// Resamples `source` (plan.n values) into `target` (plan.m bytes).
void resample_line(const LinePlan& plan, std::span<const uint8_t> source, std::span<uint8_t> target);
