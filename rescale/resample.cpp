// Area averaging of one line: the footprint plan and the per-line resampling.
#include "rescale/resample.h"

#include "common/failure.h"

Footprint footprint_of(int32_t i, int32_t n, int32_t m) {
    const int32_t p = i * n;
    const Real start = real_divide(static_cast<Real>(p), static_cast<Real>(m));
    Footprint footprint;
    footprint.first = round_to_int16(floor_real(start));
    footprint.last = round_to_int16(floor_real(real_divide(static_cast<Real>(p + n - 1), static_cast<Real>(m))));
    // The footprint ends before source pixel n, so both indices are in the line.
    if (footprint.first < 0 || footprint.last < footprint.first || footprint.last >= n)
        fail(FailureCode::SubscriptOutOfRange);
    if (footprint.first == footprint.last) return footprint;
    // s, f and e are single-precision variables: each is rounded when stored, and
    // their differences are then taken in the extended format.
    const float s = store_single(start);
    const float f = store_single(floor_real(start) + 1.0L);
    const float e = store_single(real_divide(static_cast<Real>(p + n), static_cast<Real>(m)));
    footprint.first_weight = static_cast<Real>(m) * (static_cast<Real>(f) - static_cast<Real>(s));
    footprint.last_weight = static_cast<Real>(m) * (static_cast<Real>(e) - static_cast<Real>(footprint.last));
    return footprint;
}

void plan_footprints(int32_t n, int32_t m, std::vector<Footprint>& plan) {
    plan.assign(static_cast<size_t>(m), Footprint{});
    for (int32_t i = 0; i < m; ++i) plan[static_cast<size_t>(i)] = footprint_of(i, n, m);
}

int32_t resampled_value(const Footprint& footprint, std::span<const uint8_t> source, int32_t m) {
    const auto first = static_cast<size_t>(footprint.first);
    const auto last = static_cast<size_t>(footprint.last);
    if (first == last) return source[first];
    const int32_t edges = edge_sum_last(edge_sum_first(footprint, source[first]), footprint, source[last]);
    int32_t inner = 0;
    for (size_t k = first + 1; k < last; ++k) inner += source[k];
    return mean_of(edges + inner * m, static_cast<int32_t>(source.size()));
}

void fail_not_a_byte(FailureSite site) { fail(FailureCode::IllegalFunctionCall, site); }

void resample_line(std::span<const Footprint> plan, std::span<const uint8_t> source, std::span<uint8_t> target) {
    const auto m = static_cast<int32_t>(target.size());
    for (size_t i = 0; i < target.size(); ++i) target[i] = value_to_byte(resampled_value(plan[i], source, m));
}
