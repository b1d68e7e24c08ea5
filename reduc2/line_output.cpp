// Line output: the line's preview row in "out522.bmp" and its register numbers,
// two pixels a byte, in the field's SCREEN 7 page.
#include "common/bmp.h"
#include "reduc2/converter.h"

namespace {

int line_width(const ConverterState& s) { return s.image_width < MAX_WIDTH ? s.image_width : MAX_WIDTH; }

}  // namespace

int64_t line_row_offset(const ConverterState& s, int64_t base, int line) {
    return base + (static_cast<int64_t>(s.image_height) - 1 - line) * bmp_padded_row_size(s.image_width);
}

int preview_row_bytes(const ConverterState& s, std::array<uint8_t, MAX_ROW_BYTES>& bytes) {
    const int width = line_width(s);
    for (int x = 0; x < width; ++x) {
        bytes[3 * x] = static_cast<uint8_t>(s.out_blue[x]);
        bytes[3 * x + 1] = static_cast<uint8_t>(s.out_green[x]);
        bytes[3 * x + 2] = static_cast<uint8_t>(s.out_red[x]);
    }
    const int length = static_cast<int>(bmp_padded_row_size(width));
    for (int k = 3 * width; k < length; ++k) bytes[k] = 0;
    return length;
}

// The registers were settled while the pixels were mapped; each is the lowest
// register of the line's palette holding the pixel's output colour, since no two
// registers of a line hold the same colour.
int page_row_bytes(const ConverterState& s, std::array<uint8_t, MAX_WIDTH / 2>& bytes) {
    const int pairs = line_width(s) / 2;  // an odd last pixel has no partner and is dropped
    for (int k = 0; k < pairs; ++k) {
        bytes[k] = static_cast<uint8_t>(((s.out_register[2 * k] & 15) << 4) | (s.out_register[2 * k + 1] & 15));
    }
    return pairs;
}

void write_line_output(const ConverterState& s) {
    std::array<uint8_t, MAX_ROW_BYTES> row{};
    const int row_length = preview_row_bytes(s, row);
    write_block_at(slot_file(SLOT_PREVIEW), line_row_offset(s, BMP_HEADER_SIZE, s.line_number),
                   std::span(row).first(static_cast<size_t>(row_length)));
    std::array<uint8_t, MAX_WIDTH / 2> page{};
    const int page_length = page_row_bytes(s, page);
    write_block_next(slot_file(SLOT_PAGE), std::span(page).first(static_cast<size_t>(page_length)));
}

void write_blank_preview_row(const ConverterState& s, int line) {
    const std::array<uint8_t, MAX_ROW_BYTES> row{};
    const auto length = static_cast<size_t>(bmp_padded_row_size(line_width(s)));
    write_block_at(slot_file(SLOT_PREVIEW), line_row_offset(s, BMP_HEADER_SIZE, line), std::span(row).first(length));
}
