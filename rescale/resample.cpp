// Area averaging of one line: footprints, edge tables and the per-line resampling.
#include "rescale/resample.h"

#include <cmath>

#include "common/classic/failure.h"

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
    if (whole_edge_weights(footprint)) {
        footprint.rule = EdgeRule::Whole;
        footprint.first_whole = nearest_int32(footprint.first_weight);
        footprint.last_whole = nearest_int32(footprint.last_weight);
    }
    return footprint;
}

bool whole_edge_weights(const Footprint& footprint) {
    const auto near_whole = [](Real weight) { return std::fabs(weight - std::nearbyint(weight)) <= 0x1p-10L; };
    return near_whole(footprint.first_weight) && near_whole(footprint.last_weight);
}

namespace {

void fill_edge_table(const Footprint& footprint, EdgeTable& table) {
    for (int v = 0; v < 256; ++v) {
        table.first[v] = nearest_int32(footprint.first_weight * static_cast<Real>(v));
        const Real product = footprint.last_weight * static_cast<Real>(v);
        const int32_t nearest = nearest_int32(product);
        const Real distance = std::fabs(product - static_cast<Real>(nearest));  // exact, at most 1/2
        table.last[v] = 0.5L - distance < 0x1p-32L ? NEAR_HALF : nearest;
    }
}

void make_edge_tables(LinePlan& plan) {
    const auto needs_table = [](const Footprint& footprint) {
        return footprint.first != footprint.last && footprint.rule == EdgeRule::Exact;
    };
    size_t count = 0;
    for (const Footprint& footprint : plan.footprints) count += needs_table(footprint);
    if (count * sizeof(EdgeTable) > TABLE_BUDGET) return;
    plan.tables.resize(count);
    size_t next = 0;
    for (Footprint& footprint : plan.footprints) {
        if (!needs_table(footprint)) continue;
        footprint.rule = EdgeRule::Table;
        footprint.table = static_cast<int32_t>(next);
        fill_edge_table(footprint, plan.tables[next++]);
    }
}

}  // namespace

void plan_line(int32_t n, int32_t m, int32_t uses, LinePlan& plan) {
    plan.n = n;
    plan.m = m;
    plan.divisor = mean_divisor(n);
    plan.tables.clear();
    plan.footprints.assign(static_cast<size_t>(m), Footprint{});
    for (int32_t i = 0; i < m; ++i) plan.footprints[static_cast<size_t>(i)] = footprint_of(i, n, m);
    if (uses >= TABLE_MIN_USES) make_edge_tables(plan);
}

int32_t resampled_value(const LinePlan& plan, size_t i, std::span<const uint8_t> source) {
    const Footprint& footprint = plan.footprints[i];
    const auto first = static_cast<size_t>(footprint.first);
    const auto last = static_cast<size_t>(footprint.last);
    if (first == last) return source[first];
    const int32_t edges = last_edge_sum(plan, footprint, first_edge_sum(plan, footprint, source[first]), source[last]);
    int32_t inner = 0;
    for (size_t k = first + 1; k < last; ++k) inner += source[k];
    return mean_of(edges + inner * plan.m, plan.divisor);
}

void fail_not_a_byte(FailureSite site) { fail(FailureCode::IllegalFunctionCall, site); }

void resample_line(const LinePlan& plan, std::span<const uint8_t> source, std::span<uint8_t> target) {
    for (size_t i = 0; i < target.size(); ++i) target[i] = value_to_byte(resampled_value(plan, i, source));
}
