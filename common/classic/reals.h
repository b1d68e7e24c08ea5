// Real arithmetic of the resizer: x87 extended precision, single-precision stores,
// rounding to integers (nearest, ties to even) and the failures of real arithmetic.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "common/classic/failure.h"

using Real = long double;
static_assert(std::numeric_limits<long double>::digits == 64,
              "Real needs the x87 extended format (64-bit significand); build on x86 with GCC or Clang");

// The greatest integral value not greater than x.
Real floor_real(Real x);

// Nearest integer, ties to even; "Overflow" when the rounded value does not fit.
int16_t round_to_int16(Real x, FailureSite site = FailureSite::current());
int32_t round_to_int32(Real x, FailureSite site = FailureSite::current());

// The same rounding without a failure: empty when the value does not fit (or is not a number).
std::optional<int32_t> try_round_to_int32(Real x);

// a / b. Non-zero / 0 is "Division by zero", 0 / 0 and a result too large "Overflow".
Real real_divide(Real a, Real b, FailureSite site = FailureSite::current());

// x as stored into a single-precision variable: nearest, ties to even;
// "Overflow" when it lies beyond the single-precision range.
float store_single(Real x, FailureSite site = FailureSite::current());
