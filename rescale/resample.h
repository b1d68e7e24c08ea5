// Area averaging of one line of byte values: each target value is the mean of the
// source values under its footprint, each weighted by how much of that source
// pixel the footprint covers. The weights of the two edge pixels are real values
// worked out once per target index (a plan); the inner pixels count whole.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "common/failure.h"
#include "common/reals.h"

// Where target index i of a line of n values resized to m lies in the source.
struct Footprint {
    Real first_weight = 0;  // m x (f - s): the covered part of source pixel `first`
    Real last_weight = 0;   // m x (e - last): the covered part of source pixel `last`
    int16_t first = 0;      // first and last source pixel under the footprint
    int16_t last = 0;
};

// The footprint of target index i (0 <= i < m) for n source values (1 <= n, m <= 32768).
Footprint footprint_of(int32_t i, int32_t n, int32_t m);

// One footprint per target index.
void plan_footprints(int32_t n, int32_t m, std::vector<Footprint>& plan);

// Real to integer, nearest, ties to even, for values known to lie well inside the
// 32-bit range (the weighted sums here stay below 2^25, so the checked conversion
// could never fail). Adding 1.5 x 2^63 leaves no fraction bits in the 64-bit
// significand, so its low bits are the rounded value.
inline int32_t nearest_int32(Real x) {
    const Real shifted = x + 0x1.8p63L;
    uint64_t significand = 0;
    std::memcpy(&significand, &shifted, sizeof significand);
    return static_cast<int32_t>(static_cast<uint32_t>(significand));
}

// The weighted sum after the first edge pixel: round(first_weight x v).
inline int32_t edge_sum_first(const Footprint& footprint, uint8_t value) {
    return nearest_int32(footprint.first_weight * static_cast<Real>(value));
}

// The weighted sum after the last edge pixel: acc + last_weight x v as one real
// value, rounded once.
inline int32_t edge_sum_last(int32_t acc, const Footprint& footprint, uint8_t value) {
    return nearest_int32(static_cast<Real>(acc) + footprint.last_weight * static_cast<Real>(value));
}

// round(acc / n), ties to even. acc and n are exact in a double and the quotient
// is correctly rounded; a quotient that is not a half-integer lies at least 1/(2n)
// away from one, far beyond any rounding of the division, so this equals the real
// quotient of the extended format rounded to an integer.
inline int32_t mean_of(int32_t acc, int32_t n) {
    const double quotient = static_cast<double>(acc) / static_cast<double>(n);
    const double rounded = (quotient + 0x1.8p52) - 0x1.8p52;
    return static_cast<int32_t>(rounded);
}

// The resampled value of one footprint (0 to 256; see value_to_byte).
int32_t resampled_value(const Footprint& footprint, std::span<const uint8_t> source, int32_t m);

// A resampled value as a byte. At very large lengths the single-precision edges
// can push a mean of 255s to 256, which is written as 255; anything else outside
// 0 to 255 cannot be a byte ("Illegal function call").
[[noreturn]] void fail_not_a_byte(FailureSite site = FailureSite::current());
inline uint8_t value_to_byte(int32_t value) {
    if (static_cast<uint32_t>(value) <= 255u) return static_cast<uint8_t>(value);
    if (value == 256) return 255;
    fail_not_a_byte();
}

// Resamples `source` (n values) into `target` (m bytes) along `plan` (m footprints).
void resample_line(std::span<const Footprint> plan, std::span<const uint8_t> source, std::span<uint8_t> target);
