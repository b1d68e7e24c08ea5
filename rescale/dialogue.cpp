// The resizer's dialogue: names, input checks, mode menu and sizes.
#include "rescale/dialogue.h"

#include "common/answer.h"
#include "common/console.h"
#include "common/files.h"

namespace {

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

    BinaryFile& input = open_binary(job.input_name, SLOT_INPUT);
    if (!bmp_has_signature(input)) stop_program("infile is not a 'BM'");
    const auto layout = bmp_read_layout(input);
    if (!layout) stop_program("infile is not a 24-bit BMP");
    job.input_layout = *layout;
    const BmpDimensions source = bmp_read_dimensions(input);
    job.source_width = source.width;
    job.source_height = source.height;

    print_line("1. resize to height");
    print_line("2. resize to width");
    print_line("3. resize to height and width");
    job.resize_mode = ask_number();
    ask_sizes(job);
    complete_target_size(job);
    job.input_row_stride = input_row_stride(job.source_width);
}
