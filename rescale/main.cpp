// rescale: resizes a 24-bit BMP by area averaging, one channel at a time
// through plane files, after asking for the names and the new size.
#include "common/classic/failure.h"
#include "rescale/dialogue.h"
#include "rescale/planes.h"
#include "rescale/progress.h"

namespace {

ResizeJob g_job;

}  // namespace

int main() {
    start_program();
    set_module_name("RESCALE ");
    run_dialogue(g_job);
    check_sizes(g_job);
    split_planes(g_job);
    progress_start();
    reserve_line_buffers(g_job);
    resize_channels(g_job);
    assemble_bmp(g_job);
    end_program(EXIT_DONE);
}
