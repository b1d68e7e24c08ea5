// Real arithmetic of the resizer: rounding, floor, division and single-precision stores.
#include "common/classic/reals.h"

#include <cmath>

namespace {

// Rounds under the default mode (to nearest, ties to even), which nothing in the
// programs changes; the range test is made on the rounded value, so 32767.5 fails.
// rint rather than nearbyint: the inexact flag it may raise is never looked at, and
// nearbyint saves and restores the floating-point environment on every call.
bool round_in_range(Real x, Real low, Real high, Real& rounded) {
    if (std::isnan(x)) return false;
    rounded = std::rint(x);
    return rounded >= low && rounded <= high;
}

}  // namespace

// From the nearest integer rather than through floorl, which switches the x87
// rounding mode on each call; exact, since an integer minus 1 is representable
// wherever x has a fraction at all.
Real floor_real(Real x) {
    const Real nearest = std::rint(x);
    return nearest > x ? nearest - 1 : nearest;
}

int16_t round_to_int16(Real x, FailureSite site) {
    Real rounded = 0;
    if (!round_in_range(x, -32768.0L, 32767.0L, rounded)) fail(FailureCode::Overflow, site);
    return static_cast<int16_t>(std::lrint(rounded));  // integral already: no mode switch for a cast
}

std::optional<int32_t> try_round_to_int32(Real x) {
    Real rounded = 0;
    if (!round_in_range(x, -2147483648.0L, 2147483647.0L, rounded)) return std::nullopt;
    return static_cast<int32_t>(std::lrint(rounded));
}

int32_t round_to_int32(Real x, FailureSite site) {
    std::optional<int32_t> value = try_round_to_int32(x);
    if (!value) fail(FailureCode::Overflow, site);
    return *value;
}

Real real_divide(Real a, Real b, FailureSite site) {
    if (b == 0) fail(a == 0 ? FailureCode::Overflow : FailureCode::DivisionByZero, site);
    Real quotient = a / b;
    if (!std::isfinite(quotient)) fail(FailureCode::Overflow, site);
    return quotient;
}

float store_single(Real x, FailureSite site) {
    if (!std::isfinite(x)) fail(FailureCode::Overflow, site);
    // A volatile store so that the rounding happens here even if a caller's
    // expression is kept in a wider register.
    volatile float stored = static_cast<float>(x);
    float result = stored;
    if (std::isinf(result)) fail(FailureCode::Overflow, site);
    return result;
}
