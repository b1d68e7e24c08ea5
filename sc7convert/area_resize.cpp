// Resizing while the rows arrive (for a picture alone, decoded ahead on a thread
// of their own, see read_ahead.h): by exact area averaging in integers
// (area_average.h), or for the three programs' route with the resizer's own: each
// row of the source rectangle is resampled to the new width at once (one
// channel at a time, as the resizer's horizontal pass does), and goes into the
// sums of the few output lines whose footprints it lies under, in the order the
// resizer's vertical pass adds them. So no more than one source row and a few
// output lines of sums are held, whatever the picture's size, and the values
// are the resizer's to the last bit.
#include <array>
#include <deque>

#include "rescale/resample.h"
#include "sc7convert/area_average.h"
#include "sc7convert/read_ahead.h"
#include "sc7convert/sc7convert.h"

namespace {

constexpr int CHANNELS = 3;

// An output line whose footprint has started but not ended: its edge sums after
// the first row and the whole rows since, per channel and column.
struct OpenLine {
    size_t index = 0;
    std::vector<int32_t> edges;
    std::vector<int32_t> inner;
};

struct ColumnSums {
    const LinePlan& plan;
    size_t next_start = 0;
    std::deque<OpenLine> open;
};

// Row `r` of the source rectangle (resampled per channel in `lines`) into every
// output line whose footprint covers it.
void add_row(ColumnSums& sums, int32_t r, const std::array<std::vector<uint8_t>, CHANNELS>& lines, RgbImage& out) {
    const LinePlan& plan = sums.plan;
    const size_t width = lines[0].size();
    while (sums.next_start < plan.footprints.size() && plan.footprints[sums.next_start].first == r)
        sums.open.push_back({sums.next_start++, std::vector<int32_t>(CHANNELS * width), std::vector<int32_t>(CHANNELS * width)});
    for (OpenLine& line : sums.open) {
        const Footprint& footprint = plan.footprints[line.index];
        uint8_t* target = out.pixels.data() + line.index * CHANNELS * width;
        for (size_t c = 0; c < CHANNELS; ++c) {
            const std::vector<uint8_t>& values = lines[c];
            int32_t* edges = line.edges.data() + c * width;
            int32_t* inner = line.inner.data() + c * width;
            if (footprint.first == footprint.last) {
                for (size_t x = 0; x < width; ++x) target[CHANNELS * x + c] = values[x];
            } else if (r == footprint.first) {
                for (size_t x = 0; x < width; ++x) edges[x] = first_edge_sum(plan, footprint, values[x]);
            } else if (r < footprint.last) {
                for (size_t x = 0; x < width; ++x) inner[x] += values[x];
            } else {
                for (size_t x = 0; x < width; ++x) {
                    const int32_t acc = last_edge_sum(plan, footprint, edges[x], values[x]) + inner[x] * plan.m;
                    target[CHANNELS * x + c] = value_to_byte(mean_of(acc, plan.divisor));
                }
            }
        }
    }
    while (!sums.open.empty() && plan.footprints[sums.open.front().index].last == r) sums.open.pop_front();
}

// The row's pixels from column `first` on, one plane a channel, in one pass.
void split_channels(std::span<const uint8_t> row, int32_t first, std::array<std::vector<uint8_t>, CHANNELS>& planes) {
    const uint8_t* pixel = row.data() + CHANNELS * static_cast<size_t>(first);
    uint8_t* red = planes[0].data();
    uint8_t* green = planes[1].data();
    uint8_t* blue = planes[2].data();
    for (size_t x = 0, width = planes[0].size(); x < width; ++x, pixel += CHANNELS) {
        red[x] = pixel[0];
        green[x] = pixel[1];
        blue[x] = pixel[2];
    }
}

}  // namespace

Status resize_rows(PictureReader& reader, const Rect& source, int32_t width, int32_t height, bool ahead_asked,
                   Averaging averaging, RgbImage& resized) {
    AreaAverage exact;
    if (averaging == Averaging::Exact)
        if (Status started = start_area_average(exact, source.width, source.height, width, height); !started.ok())
            return failure_under(reader.path, started.failure());
    LinePlan line_plan, column_plan;
    // Each footprint of a line serves every source row of three channels, and
    // each of a column every output column of three channels.
    plan_line(source.width, width, CHANNELS * source.height, line_plan);
    plan_line(source.height, height, CHANNELS * width, column_plan);
    resized.width = width;
    resized.height = height;
    resized.pixels.assign(CHANNELS * static_cast<size_t>(width) * static_cast<size_t>(height), 0);

    std::array<std::vector<uint8_t>, CHANNELS> planes, lines;
    for (auto& plane : planes) plane.resize(static_cast<size_t>(source.width));
    for (auto& line : lines) line.resize(static_cast<size_t>(width));
    ColumnSums sums{column_plan, 0, {}};
    const int32_t end = source.y + source.height;
    ReadAhead ahead;
    std::vector<uint8_t> own_row;
    // Without a thread to spare the rows are read here, as they are for many pictures.
    const bool read_ahead = ahead_asked && start_read_ahead(ahead, reader, end);
    if (!read_ahead) own_row.resize(CHANNELS * static_cast<size_t>(reader.width));
    Status read;
    bool good = true;
    for (int32_t y = 0; y < end && good; ++y) {
        std::span<const uint8_t> row = own_row;
        if (read_ahead) {
            row = next_row_ahead(ahead);
            good = !row.empty();
        } else {
            read = read_picture_row(reader, own_row);
            good = read.ok();
        }
        if (good && y >= source.y && averaging == Averaging::Exact) {
            add_area_row(exact, row.subspan(CHANNELS * static_cast<size_t>(source.x), CHANNELS * static_cast<size_t>(source.width)));
        } else if (good && y >= source.y) {
            split_channels(row, source.x, planes);
            for (size_t c = 0; c < CHANNELS; ++c) resample_line(line_plan, planes[c], lines[c]);
            add_row(sums, y - source.y, lines, resized);
        }
        if (good && read_ahead) release_row_ahead(ahead);
    }
    if (read_ahead) finish_read_ahead(ahead);
    if (!good) return read_ahead ? read_ahead_failure(ahead) : read;
    if (averaging == Averaging::Exact) resized = std::move(exact.out);
    return {};
}
