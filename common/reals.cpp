// Real arithmetic of the resizer: rounding, floor, division and single-precision stores.
#include "common/reals.h"

#include <cmath>

namespace {

// Rounds under the default mode (to nearest, ties to even), which nothing in the
// programs changes; the range test is made on the rounded value, so 32767.5 fails.
bool round_in_range(Real x, Real low, Real high, Real& rounded) {
    if (std::isnan(x)) return false;
    rounded = std::nearbyint(x);
    return rounded >= low && rounded <= high;
}

}  // namespace

Real floor_real(Real x) { return std::floor(x); }

int16_t round_to_int16(Real x, FailureSite site) {
    Real rounded = 0;
    if (!round_in_range(x, -32768.0L, 32767.0L, rounded)) fail(FailureCode::Overflow, site);
    return static_cast<int16_t>(rounded);
}

std::optional<int32_t> try_round_to_int32(Real x) {
    Real rounded = 0;
    if (!round_in_range(x, -2147483648.0L, 2147483647.0L, rounded)) return std::nullopt;
    return static_cast<int32_t>(rounded);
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
