// The quantiser's one pass: input checks, header copy, then row by row.
#include <algorithm>
#include <vector>

#include "common/classic/failure.h"
#include "reduc1/quantise.h"

namespace {

constexpr int INPUT_SLOT = 1;
constexpr int OUTPUT_SLOT = 2;
constexpr int32_t MAX_SIZE = 32767;

}  // namespace

void run_quantiser(QuantiserState& state, const std::string& input_name) {
    BinaryFile& input = bmp_open_input(input_name, INPUT_SLOT);
    state.layout = bmp_accept_input(input, state.size, MAX_SIZE, MAX_SIZE);
    BinaryFile& output = open_binary("out512.bmp", OUTPUT_SLOT);
    bmp_copy_header(input, output);

    const int64_t row_size = bmp_padded_row_size(state.size.width);
    const size_t pixel_bytes = 3 * static_cast<size_t>(state.size.width);
    std::vector<uint8_t> row(static_cast<size_t>(row_size));
    // Rows are read before they are written, so an output that is also a
    // bottom-up input (its pixels start at or behind 54) is read as it was. A
    // top-down one would lose its upper rows before they are read: its rows are
    // taken into memory first.
    std::vector<uint8_t> held_rows;
    if (state.layout.top_down && same_file(input, output)) {
        held_rows.resize(static_cast<size_t>(row_size * state.size.height));
        read_block_at(input, state.layout.data_offset, held_rows);
    }
    for (int32_t y = 0; y < state.size.height; ++y) {
        // Output row y is picture line height - 1 - y, the bottom line first,
        // whichever order the input stores its rows in.
        const int32_t line = state.size.height - 1 - y;
        if (held_rows.empty()) {
            read_block_at(input, bmp_row_offset(state.layout, state.size, line), row);
        } else {
            const auto start = held_rows.begin() + static_cast<std::ptrdiff_t>(line * row_size);
            std::copy(start, start + row_size, row.begin());
        }
        quantise_pixels(std::span<uint8_t>(row).first(pixel_bytes), state.phase);
        write_block_at(output, BMP_HEADER_SIZE + y * row_size, row);
    }
    bmp_normalise_header(output, state.layout);
    finish_output(output);
    close_file(OUTPUT_SLOT);
    close_file(INPUT_SLOT);
}
