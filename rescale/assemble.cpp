// Putting the output BMP together: the input's header, then the resized planes
// interleaved pixel by pixel, bottom line first, then the size fields patched.
#include <algorithm>

#include "common/classic/console.h"
#include "common/classic/files.h"
#include "rescale/planes.h"

namespace {

// Output rows for plane lines [low, low + count): each plane's lines read in one
// request, the rows written bottom line first in one request.
void assemble_lines(const ResizeJob& job, int32_t low, int32_t count, std::span<uint8_t> (&planes)[CHANNEL_COUNT],
                    std::span<uint8_t> rows) {
    const auto width = static_cast<size_t>(job.new_width);
    const auto lines = static_cast<size_t>(count);
    for (int c = 0; c < CHANNEL_COUNT; ++c)
        read_block_at(slot_file(SLOT_FIRST_RESIZED + c), static_cast<int64_t>(low) * job.new_width,
                      planes[c].first(lines * width));
    uint8_t* pixel = rows.data();
    for (size_t line = lines; line-- > 0;) {
        for (size_t x = 0; x < width; ++x, pixel += 3) {
            pixel[0] = planes[0][line * width + x];
            pixel[1] = planes[1][line * width + x];
            pixel[2] = planes[2][line * width + x];
        }
    }
    write_block_next(slot_file(SLOT_ASSEMBLY_OUTPUT), rows.first(3 * lines * width));
}

}  // namespace

void assemble_bmp(ResizeJob& job) {
    print_line("making BMP");
    BinaryFile& output = open_binary(job.output_name, SLOT_ASSEMBLY_OUTPUT);
    BinaryFile& input = bmp_open_input(job.input_name, SLOT_ASSEMBLY_INPUT);
    for (int c = 0; c < CHANNEL_COUNT; ++c) open_binary(CHANNEL_FILES[c].resized, SLOT_FIRST_RESIZED + c);
    bmp_copy_header(input, output);
    if (job.new_width > 0 && job.new_height > 0) {
        const int32_t band = lines_per_block(3 * static_cast<int64_t>(job.new_width), job.new_height);
        const size_t band_bytes = static_cast<size_t>(band) * static_cast<size_t>(job.new_width);
        const std::span<uint8_t> work = work_bytes(job.work, 2 * CHANNEL_COUNT * band_bytes);
        std::span<uint8_t> planes[CHANNEL_COUNT];
        for (int c = 0; c < CHANNEL_COUNT; ++c) planes[c] = work.subspan(static_cast<size_t>(c) * band_bytes, band_bytes);
        const std::span<uint8_t> rows = work.subspan(CHANNEL_COUNT * band_bytes);
        for (int32_t top = job.new_height; top > 0; top -= band) {
            const int32_t count = std::min(band, top);
            assemble_lines(job, top - count, count, planes, rows);
        }
    }
    finish_output(output);
    // An input with another header layout: the output's header says 54 and 40.
    bmp_normalise_header(output, job.input_layout);
    close_file(SLOT_ASSEMBLY_OUTPUT);
    close_file(SLOT_ASSEMBLY_INPUT);
    for (int c = 0; c < CHANNEL_COUNT; ++c) close_file(SLOT_FIRST_RESIZED + c);
    bmp_patch_header(job.output_name, SLOT_PATCH, job.new_width, job.new_height);
}
