// Taking the input apart: byte 0 of every pixel to "cred", byte 1 to "cgreen",
// byte 2 to "cblue", the top line first. The filler bytes at the end of each
// stored row are skipped.
#include <algorithm>

#include "common/classic/files.h"
#include "rescale/planes.h"

namespace {

// Picture lines [first, first + count) go to the planes, top line first. Their
// stored rows, read in one request, run from the last line down in a bottom-up
// input and from the first line on in a top-down one.
void split_rows(const ResizeJob& job, int32_t first, int32_t count, std::span<uint8_t> rows,
                std::span<uint8_t> (&planes)[CHANNEL_COUNT]) {
    const int64_t stride = job.input_row_stride;
    const auto width = static_cast<size_t>(job.source_width);
    const bool top_down = job.input_layout.top_down;
    const int64_t low = top_down ? first : static_cast<int64_t>(job.source_height) - first - count;
    const int64_t span = (count - 1) * stride + 3 * static_cast<int64_t>(width);
    read_block_at(slot_file(SLOT_INPUT), job.input_layout.data_offset + low * stride,
                  rows.first(static_cast<size_t>(span)));
    for (int32_t line = 0; line < count; ++line) {
        const uint8_t* pixel = rows.data() + (top_down ? line : count - 1 - line) * stride;
        const size_t at = static_cast<size_t>(line) * width;
        for (size_t x = 0; x < width; ++x, pixel += 3) {
            planes[0][at + x] = pixel[0];
            planes[1][at + x] = pixel[1];
            planes[2][at + x] = pixel[2];
        }
    }
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        write_block_next(slot_file(SLOT_FIRST_PLANE + c), planes[c].first(static_cast<size_t>(count) * width));
}

}  // namespace

void split_planes(ResizeJob& job) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) open_binary(CHANNEL_FILES[c].plane, SLOT_FIRST_PLANE + c);
    // A width or height below 1 leaves nothing to split; the line buffers refuse it later.
    if (job.source_width > 0 && job.source_height > 0) {
        const int32_t band = lines_per_block(job.source_width, job.source_height);
        const int64_t stride = job.input_row_stride;
        const auto row_bytes = static_cast<size_t>((band - 1) * stride + 3 * static_cast<int64_t>(job.source_width));
        const size_t plane_bytes = static_cast<size_t>(band) * static_cast<size_t>(job.source_width);
        const std::span<uint8_t> work = work_bytes(job.work, row_bytes + CHANNEL_COUNT * plane_bytes);
        const std::span<uint8_t> rows = work.first(row_bytes);
        std::span<uint8_t> planes[CHANNEL_COUNT];
        for (int c = 0; c < CHANNEL_COUNT; ++c)
            planes[c] = work.subspan(row_bytes + static_cast<size_t>(c) * plane_bytes, plane_bytes);
        for (int32_t first = 0; first < job.source_height; first += band) {
            const int32_t count = std::min(band, job.source_height - first);
            split_rows(job, first, count, rows, planes);
        }
    }
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        finish_output(slot_file(SLOT_FIRST_PLANE + c));
        close_file(SLOT_FIRST_PLANE + c);
    }
    close_file(SLOT_INPUT);
}
