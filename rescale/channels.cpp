// The three channels in turn, each through both passes, and the plans the
// passes share.
#include <new>

#include "common/console.h"
#include "common/files.h"
#include "rescale/planes.h"
#include "rescale/progress.h"

void reserve_line_buffers(ResizeJob& job) {
    if (job.source_width < 1 || job.source_width > MAX_LINE_LENGTH || job.source_height < 1 ||
        job.source_height > MAX_LINE_LENGTH)
        fail(FailureCode::SubscriptOutOfRange);
    try {
        plan_footprints(job.source_width, job.new_width, job.column_plan);
        plan_footprints(job.source_height, job.new_height, job.line_plan);
    } catch (const std::bad_alloc&) {
        fail(FailureCode::OutOfMemory);
    }
}

void resize_channels(const ResizeJob& job) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        progress_channel(c + 1);

        horizontal_pass(job, open_binary(CHANNEL_FILES[c].plane, SLOT_PASS_SOURCE), open_binary(RAW_FILE, SLOT_PASS_TARGET));
        finish_output(slot_file(SLOT_PASS_TARGET));
        close_file(SLOT_PASS_SOURCE);
        close_file(SLOT_PASS_TARGET);

        vertical_pass(job, open_binary(RAW_FILE, SLOT_PASS_SOURCE), open_binary(CHANNEL_FILES[c].resized, SLOT_PASS_TARGET));
        finish_output(slot_file(SLOT_PASS_TARGET));
        close_file(SLOT_PASS_SOURCE);
        close_file(SLOT_PASS_TARGET);
    }
}
