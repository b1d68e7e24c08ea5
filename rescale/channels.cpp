// The three channels in turn, each through both passes, and the plans the
// passes share.
#include "common/classic/console.h"
#include "common/classic/files.h"
#include "rescale/planes.h"
#include "rescale/progress.h"

void reserve_line_buffers(ResizeJob& job) {
    if (job.source_width < 1 || job.source_width > MAX_LINE_LENGTH || job.source_height < 1 ||
        job.source_height > MAX_LINE_LENGTH)
        fail(FailureCode::SubscriptOutOfRange);
    // Each footprint serves one line or column of each of the three channels; a
    // plan that does not fit into memory is "Out of memory" (start_program).
    plan_line(job.source_width, job.new_width, CHANNEL_COUNT * job.source_height, job.column_plan);
    plan_line(job.source_height, job.new_height, CHANNEL_COUNT * job.new_width, job.line_plan);
}

void resize_channels(ResizeJob& job) {
    for (int c = 0; c < CHANNEL_COUNT; ++c) {
        progress_channel(c + 1);

        BinaryFile& plane = open_binary(CHANNEL_FILES[c].plane, SLOT_PASS_SOURCE);
        horizontal_pass(job, plane, open_binary(RAW_FILE, SLOT_PASS_TARGET));
        finish_output(slot_file(SLOT_PASS_TARGET));
        close_file(SLOT_PASS_SOURCE);
        close_file(SLOT_PASS_TARGET);

        BinaryFile& raw = open_binary(RAW_FILE, SLOT_PASS_SOURCE);
        vertical_pass(job, raw, open_binary(CHANNEL_FILES[c].resized, SLOT_PASS_TARGET));
        finish_output(slot_file(SLOT_PASS_TARGET));
        close_file(SLOT_PASS_SOURCE);
        close_file(SLOT_PASS_TARGET);
    }
}
