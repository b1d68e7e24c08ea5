// Exact area averaging of an RGB picture, fed a row at a time: each new pixel is
// the mean of the source pixels under its footprint, each weighted by the part
// of it that the footprint covers, rounded to the nearest byte (halves up). All
// in integers, so that every platform and compiler gives the same bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "common/failure.h"

#include "common/rgb_image.h"

// A side of n source pixels resized to m: in units of 1/m of a source pixel,
// source pixel j spans [j m, (j + 1) m) and new pixel i spans [i n, (i + 1) n),
// so the weights are whole numbers and those of one new pixel add up to n.
struct AreaSpan {
    int32_t first = 0;         // first and last source pixel under the footprint
    int32_t last = 0;
    uint32_t first_weight = 0; // their weights; the pixels between weigh m each
    uint32_t last_weight = 0;  // (first == last: first_weight is n)
};

struct AreaAxis {
    int32_t n = 1;
    int32_t m = 1;
    std::vector<AreaSpan> spans;  // one per new pixel
};

// n / d rounded down, exactly, for n below 2^40 and d from 1 below 2^32, given
// 1.0 / d: the area average's division of its sums.
uint64_t quotient_by_reciprocal(uint64_t n, uint64_t d, double reciprocal);

// 1 <= n, m <= MAX_AREA_SIDE, so that every sum fits its integer.
constexpr int32_t MAX_AREA_SIDE = 65535;
AreaAxis area_axis(int32_t n, int32_t m);

// An output line whose footprint has begun and not yet ended: its weighted sums per channel and column.
struct OpenAreaLine {
    int32_t index = 0;
    std::vector<uint64_t> sums;
};

struct AreaAverage {
    AreaAxis columns, lines;
    int32_t next_row = 0;            // the source row add_area_row takes next
    int32_t next_line = 0;           // the first output line not yet opened
    std::vector<uint32_t> row_sums;  // the row resized across, not yet divided
    std::deque<OpenAreaLine> open;
    std::vector<std::vector<uint64_t>> spare;  // the sums of finished lines, for the next to open
    RgbImage out;
};

// Ready for rows of source_width x source_height to become width x height
// (all between 1 and MAX_AREA_SIDE); fails when a side is out of range.
Status start_area_average(AreaAverage& average, int32_t source_width, int32_t source_height, int32_t width,
                          int32_t height);

// The next source row, 3 x source_width bytes (red, green, blue); rows past the last are ignored.
void add_area_row(AreaAverage& average, std::span<const uint8_t> row);

// A whole picture at once; fails as start_area_average does, or when the pixels do not match the size.
Result<RgbImage> area_average(const RgbImage& source, int32_t width, int32_t height);
