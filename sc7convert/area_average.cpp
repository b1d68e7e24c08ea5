// Exact area averaging in integers (see area_average.h). A row is resized across
// as it arrives and added, weighted, into the few output lines whose footprints
// it lies under; a line is divided out once its last row is in. So one row of
// sums and at most two open lines are held, whatever the picture's size.
#include "sc7convert/area_average.h"

namespace {

constexpr size_t CHANNELS = 3;

// The row's weighted sums across, per new column and channel (below 255 n < 2^24).
void sum_across(const AreaAxis& axis, std::span<const uint8_t> row, std::vector<uint32_t>& sums) {
    const auto m = static_cast<uint32_t>(axis.m);
    for (size_t i = 0; i < axis.spans.size(); ++i) {
        const AreaSpan& span = axis.spans[i];
        const uint8_t* first = row.data() + CHANNELS * static_cast<size_t>(span.first);
        for (size_t c = 0; c < CHANNELS; ++c) {
            uint32_t sum = span.first_weight * first[c];
            if (span.last != span.first) {
                uint32_t inner = 0;
                for (int32_t j = span.first + 1; j < span.last; ++j)
                    inner += row[CHANNELS * static_cast<size_t>(j) + c];
                sum += inner * m + span.last_weight * row[CHANNELS * static_cast<size_t>(span.last) + c];
            }
            sums[CHANNELS * i + c] = sum;
        }
    }
}

uint32_t weight_of_row(const AreaAxis& axis, const AreaSpan& span, int32_t row) {
    if (row == span.first) return span.first_weight;
    if (row == span.last) return span.last_weight;
    return static_cast<uint32_t>(axis.m);
}

// The line's sums divided by the whole weight n_x n_y, rounded to the nearest byte.
void finish_line(AreaAverage& average, const OpenAreaLine& line) {
    const uint64_t whole = static_cast<uint64_t>(average.columns.n) * static_cast<uint64_t>(average.lines.n);
    const double reciprocal = 1.0 / static_cast<double>(whole);
    uint8_t* out = average.out.pixels.data() + static_cast<size_t>(line.index) * line.sums.size();
    for (size_t k = 0; k < line.sums.size(); ++k)
        out[k] = static_cast<uint8_t>(quotient_by_reciprocal(line.sums[k] + whole / 2, whole, reciprocal));
}

}  // namespace

// A 64-bit division a value is slow (in WebAssembly above all), so the quotient
// is taken from the reciprocal and set right: with n below 2^40 and d below 2^32
// the double's estimate is within 2^-44 of n / d, so that its whole part is the
// quotient or, where n / d is whole, one below it.
uint64_t quotient_by_reciprocal(uint64_t n, uint64_t d, double reciprocal) {
    const auto q = static_cast<uint64_t>(static_cast<double>(n) * reciprocal);
    return (q + 1) * d <= n ? q + 1 : q;  // never above: n / d is 1 / d or more from the next whole number
}

AreaAxis area_axis(int32_t n, int32_t m) {
    AreaAxis axis{n, m, {}};
    axis.spans.resize(static_cast<size_t>(m));
    for (int32_t i = 0; i < m; ++i) {
        const int64_t start = int64_t{i} * n, end = int64_t{i + 1} * n;
        AreaSpan& span = axis.spans[static_cast<size_t>(i)];
        span.first = static_cast<int32_t>(start / m);
        span.last = static_cast<int32_t>((end - 1) / m);
        if (span.first == span.last) {
            span.first_weight = static_cast<uint32_t>(n);
        } else {
            span.first_weight = static_cast<uint32_t>(int64_t{span.first + 1} * m - start);
            span.last_weight = static_cast<uint32_t>(end - int64_t{span.last} * m);
        }
    }
    return axis;
}

Status start_area_average(AreaAverage& average, int32_t source_width, int32_t source_height, int32_t width,
                          int32_t height) {
    for (int32_t side : {source_width, source_height, width, height}) {
        if (side < 1) return Failure{"", "a side of no pixels"};
        if (side > MAX_AREA_SIDE) return Failure{"", "a side beyond " + std::to_string(MAX_AREA_SIDE) + " pixels"};
    }
    average.columns = area_axis(source_width, width);
    average.lines = area_axis(source_height, height);
    average.next_row = 0;
    average.next_line = 0;
    average.row_sums.assign(CHANNELS * static_cast<size_t>(width), 0);
    average.open.clear();
    average.out.width = width;
    average.out.height = height;
    average.out.pixels.assign(CHANNELS * static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    return {};
}

void add_area_row(AreaAverage& average, std::span<const uint8_t> row) {
    const int32_t r = average.next_row;
    if (r >= average.lines.n || row.size() < CHANNELS * static_cast<size_t>(average.columns.n)) return;
    ++average.next_row;
    sum_across(average.columns, row, average.row_sums);
    const std::vector<AreaSpan>& spans = average.lines.spans;
    while (average.next_line < average.lines.m && spans[static_cast<size_t>(average.next_line)].first == r) {
        // A finished line's sums are used again: no allocation a line.
        std::vector<uint64_t> sums;
        if (!average.spare.empty()) {
            sums = std::move(average.spare.back());
            average.spare.pop_back();
        }
        sums.assign(average.row_sums.size(), 0);
        average.open.push_back({average.next_line++, std::move(sums)});
    }
    for (OpenAreaLine& line : average.open) {
        const uint64_t weight = weight_of_row(average.lines, spans[static_cast<size_t>(line.index)], r);
        for (size_t k = 0; k < line.sums.size(); ++k) line.sums[k] += weight * average.row_sums[k];
    }
    // Lines end in order: the last rows of their footprints never decrease.
    while (!average.open.empty() && spans[static_cast<size_t>(average.open.front().index)].last == r) {
        finish_line(average, average.open.front());
        average.spare.push_back(std::move(average.open.front().sums));
        average.open.pop_front();
    }
}

Result<RgbImage> area_average(const RgbImage& source, int32_t width, int32_t height) {
    AreaAverage average;
    if (source.pixels.size() != CHANNELS * static_cast<size_t>(source.width) * static_cast<size_t>(source.height))
        return Failure{"", "the pixels do not match the picture's size"};
    if (Status started = start_area_average(average, source.width, source.height, width, height); !started.ok())
        return started.failure();
    const size_t row_bytes = CHANNELS * static_cast<size_t>(source.width);
    for (int32_t y = 0; y < source.height; ++y)
        add_area_row(average, std::span<const uint8_t>(source.pixels).subspan(static_cast<size_t>(y) * row_bytes, row_bytes));
    return std::move(average.out);
}
