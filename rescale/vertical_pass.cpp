// The vertical pass: every column of "craw2" resampled from the source height to
// the new height, into the channel's resized file. Columns go in tiles: one
// sweep down "craw2" serves every column of a tile, and since the footprints of
// consecutive output lines follow each other down the source, each source line
// is read once per sweep and at most one line is held at a time. A tile is wide
// enough for about a million output bytes, so that a small picture takes one
// sweep with its lines written in file order; a large one takes up to 16
// sweeps, and its column counter moves on between them.
#include <algorithm>
#include <vector>

#include "common/classic/console.h"
#include "common/classic/files.h"
#include "rescale/planes.h"
#include "rescale/progress.h"

namespace {

constexpr int32_t TILE_STEP = 64;           // tile widths are multiples of this
constexpr int32_t MAX_TILES = 16;           // so that "craw2" is swept at most this often
constexpr int32_t TILE_BYTES = 1 << 20;     // output bytes a tile is made for at least

int32_t tile_width(int32_t new_width, int32_t new_height) {
    const int32_t share = (new_width + MAX_TILES - 1) / MAX_TILES;
    const int32_t fill = (TILE_BYTES + new_height - 1) / std::max(new_height, 1);
    const int32_t width = (std::max(share, fill) + TILE_STEP - 1) / TILE_STEP * TILE_STEP;
    return std::min(width, new_width);
}

// A sweep down the columns [x0, x0 + line.size()) of "craw2".
struct Sweep {
    int64_t x0 = 0;
    int32_t current = -1;  // the source line now in `line`
    std::vector<uint8_t> line;
};

void advance_to(const ResizeJob& job, BinaryFile& raw, Sweep& sweep, int32_t y) {
    while (sweep.current < y) {
        ++sweep.current;
        read_block_at(raw, static_cast<int64_t>(sweep.current) * job.new_width + sweep.x0, sweep.line);
    }
}

// Output line i of the tile: the same sums as resampled_value, column by column.
void resample_tile_line(const ResizeJob& job, BinaryFile& raw, Sweep& sweep, size_t i, std::vector<int32_t>& edges,
                        std::vector<int32_t>& inner, std::vector<uint8_t>& target) {
    const LinePlan& plan = job.line_plan;
    const Footprint& footprint = plan.footprints[i];
    const size_t width = sweep.line.size();
    advance_to(job, raw, sweep, footprint.first);
    if (footprint.first == footprint.last) {
        std::copy(sweep.line.begin(), sweep.line.end(), target.begin());
        return;
    }
    for (size_t j = 0; j < width; ++j) edges[j] = first_edge_sum(plan, footprint, sweep.line[j]);
    std::fill(inner.begin(), inner.end(), 0);
    for (int32_t k = footprint.first + 1; k < footprint.last; ++k) {
        advance_to(job, raw, sweep, k);
        for (size_t j = 0; j < width; ++j) inner[j] += sweep.line[j];
    }
    advance_to(job, raw, sweep, footprint.last);
    for (size_t j = 0; j < width; ++j) {
        const int32_t acc = last_edge_sum(plan, footprint, edges[j], sweep.line[j]) + inner[j] * plan.m;
        target[j] = value_to_byte(mean_of(acc, plan.divisor));
    }
}

}  // namespace

void vertical_pass(const ResizeJob& job, BinaryFile& raw, BinaryFile& resized) {
    print_line("resizing vertically");
    const int32_t tile = tile_width(job.new_width, job.new_height);
    const auto width = static_cast<size_t>(tile);
    Sweep sweep;
    std::vector<int32_t> edges(width), inner(width);
    std::vector<uint8_t> target(width);
    for (int32_t x0 = 0; x0 < job.new_width; x0 += tile) {
        const int32_t columns = std::min(tile, job.new_width - x0);
        for (int32_t x = x0; x < x0 + columns; ++x) progress_line(VERTICAL_ROW, x + 1, job.new_width);
        sweep.x0 = x0;
        sweep.current = -1;
        sweep.line.resize(static_cast<size_t>(columns));
        for (int32_t i = 0; i < job.new_height; ++i) {
            resample_tile_line(job, raw, sweep, static_cast<size_t>(i), edges, inner, target);
            write_block_at(resized, static_cast<int64_t>(i) * job.new_width + x0,
                           std::span(target).first(static_cast<size_t>(columns)));
        }
    }
}
