// Line output: the line's preview row in "out522.bmp" and its register numbers
// in the field's SCREEN 7 page (layout: msx_format.h).
#include "common/bmp.h"
#include "reduc2/converter.h"

namespace {

// The preview is a classic BMP: rows from offset 54, the bottom line first.
int64_t preview_row_offset(const RunSettings& run, int line) {
    return bmp_row_offset(BmpLayout{}, BmpDimensions{run.width, run.height}, line);
}

}  // namespace

int preview_row_bytes(int32_t width, const LineOutput& output, std::array<uint8_t, MAX_ROW_BYTES>& bytes) {
    for (int x = 0; x < width; ++x) {
        bytes[3 * x] = static_cast<uint8_t>(output.out_blue[x]);
        bytes[3 * x + 1] = static_cast<uint8_t>(output.out_green[x]);
        bytes[3 * x + 2] = static_cast<uint8_t>(output.out_red[x]);
    }
    const int length = static_cast<int>(bmp_padded_row_size(width));
    for (int k = 3 * width; k < length; ++k) bytes[k] = 0;
    return length;
}

// The registers were settled while the pixels were mapped; each is the lowest
// register of the line's palette holding the pixel's output colour, since no two
// registers of a line hold the same colour.
int page_row_bytes(int32_t width, const LineOutput& output, std::array<uint8_t, MAX_WIDTH / 2>& bytes) {
    return encode_page_line(std::span(output.out_register).first(static_cast<size_t>(width)), bytes);
}

void write_line_output(const RunSettings& run, int line, const LineOutput& output) {
    std::array<uint8_t, MAX_ROW_BYTES> row{};
    const int row_length = preview_row_bytes(run.width, output, row);
    write_block_at(slot_file(SLOT_PREVIEW), preview_row_offset(run, line),
                   std::span(row).first(static_cast<size_t>(row_length)));
    std::array<uint8_t, MAX_WIDTH / 2> page{};
    const int page_length = page_row_bytes(run.width, output, page);
    write_block_next(slot_file(SLOT_PAGE), std::span(page).first(static_cast<size_t>(page_length)));
}

void write_blank_preview_row(const RunSettings& run, int line) {
    const std::array<uint8_t, MAX_ROW_BYTES> row{};
    const auto length = static_cast<size_t>(bmp_padded_row_size(run.width));
    write_block_at(slot_file(SLOT_PREVIEW), preview_row_offset(run, line), std::span(row).first(length));
}
