// The horizontal pass: every plane line resampled from the source width to the
// new width, into "craw2". Lines are read and written in blocks of lines.
#include <algorithm>

#include "common/classic/console.h"
#include "common/classic/files.h"
#include "rescale/planes.h"
#include "rescale/progress.h"

void horizontal_pass(ResizeJob& job, BinaryFile& plane, BinaryFile& raw) {
    print_line("resizing horizontally");
    const auto n = static_cast<size_t>(job.source_width);
    const auto m = static_cast<size_t>(job.new_width);
    const int32_t band = lines_per_block(static_cast<int64_t>(std::max(n, m)), job.source_height);
    const std::span<uint8_t> work = work_bytes(job.work, static_cast<size_t>(band) * (n + m));
    const std::span<uint8_t> source = work.first(static_cast<size_t>(band) * n);
    const std::span<uint8_t> target = work.subspan(source.size());
    for (int32_t first = 0; first < job.source_height; first += band) {
        const int32_t count = std::min(band, job.source_height - first);
        const auto lines = static_cast<size_t>(count);
        read_block_at(plane, static_cast<int64_t>(first) * job.source_width, source.first(lines * n));
        for (size_t line = 0; line < lines; ++line) {
            progress_line(HORIZONTAL_ROW, first + static_cast<int32_t>(line) + 1, job.source_height);
            resample_line(job.column_plan, source.subspan(line * n, n), target.subspan(line * m, m));
        }
        if (m > 0) write_block_at(raw, static_cast<int64_t>(first) * job.new_width, target.first(lines * m));
    }
}
