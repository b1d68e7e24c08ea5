// The quantiser's one pass: input checks, header copy, then row by row.
#include <vector>

#include "common/failure.h"
#include "reduc1/quantise.h"

namespace {

constexpr int INPUT_SLOT = 1;
constexpr int OUTPUT_SLOT = 2;
constexpr int32_t MAX_SIZE = 32767;

}  // namespace

void run_quantiser(QuantiserState& state, const std::string& input_name) {
    BinaryFile& input = open_binary(input_name, INPUT_SLOT);
    state.layout = bmp_accept_input(input, state.size, MAX_SIZE, MAX_SIZE);
    BinaryFile& output = open_binary("out512.bmp", OUTPUT_SLOT);
    bmp_copy_header(input, output);

    const int64_t row_size = bmp_padded_row_size(state.size.width);
    const size_t pixel_bytes = 3 * static_cast<size_t>(state.size.width);
    std::vector<uint8_t> row(static_cast<size_t>(row_size));
    for (int32_t y = 0; y < state.size.height; ++y) {
        // Rows are read before they are written, so an output that is also the
        // input (its pixels start at or behind 54) is read as it was.
        read_block_at(input, state.layout.data_offset + y * row_size, row);
        quantise_pixels(std::span<uint8_t>(row).first(pixel_bytes), state.phase);
        write_block_at(output, BMP_HEADER_SIZE + y * row_size, row);
    }
    bmp_normalise_header(output, state.layout);
    finish_output(output);
    close_file(OUTPUT_SLOT);
    close_file(INPUT_SLOT);
}
