// The resizer's dialogue: names, input checks, mode menu and sizes.
#include "rescale/dialogue.h"

#include "common/classic/answer.h"
#include "common/classic/console.h"
#include "common/classic/files.h"
#include "common/classic/names.h"

namespace {

// The work files are written while the input is read and before the output is:
// neither may be one of them.
bool names_a_work_file(const std::string& name) {
    for (const ChannelFiles& files : CHANNEL_FILES)
        if (names_same_entry(name, files.plane) || names_same_entry(name, files.resized)) return true;
    return names_same_entry(name, RAW_FILE);
}

void ask_sizes(ResizeJob& job) {
    if (job.resize_mode == 1 || job.resize_mode == 3) {
        print_text("new height ");
        job.new_height = ask_number();
    }
    if (job.resize_mode == 2 || job.resize_mode == 3) {
        print_text("new width ");
        job.new_width = ask_number();
    }
}

}  // namespace

void run_dialogue(ResizeJob& job) {
    print_line("Quorbin true color BMP resizer V1.2");
    print_line("");
    print_text("infile ");
    job.input_name = ask_text();
    print_text("outfile ");
    job.output_name = ask_text();

    if (names_a_work_file(job.input_name) || names_a_work_file(job.output_name)) fail(FailureCode::PermissionDenied);

    const BmpHeader header = bmp_read_header(bmp_open_input(job.input_name, SLOT_INPUT));
    if (header.signature != BMP_SIGNATURE) stop_program("infile is not a 'BM'");
    const auto layout = bmp_layout(header);
    if (!layout) stop_program("infile is not a 24-bit BMP");
    job.input_layout = *layout;
    const BmpDimensions source = bmp_dimensions(header);
    job.source_width = source.width;
    job.source_height = source.height;

    print_line("1. resize to height");
    print_line("2. resize to width");
    print_line("3. resize to height and width");
    job.resize_mode = ask_number();
    ask_sizes(job);
    complete_target_size(job);
    job.input_row_stride = input_row_stride(job.source_width);
    // A missing folder, or a file that another run holds, is found now rather
    // than after the work.
    reserve_output(job.output_name, SLOT_RESERVE);
    for (const ChannelFiles& files : CHANNEL_FILES) {
        reserve_output(files.plane, SLOT_RESERVE);
        reserve_output(files.resized, SLOT_RESERVE);
    }
    reserve_output(RAW_FILE, SLOT_RESERVE);
}
