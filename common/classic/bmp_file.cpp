// The BMP header on the three programs' open files: read, written, checked, patched.
#include "common/classic/bmp_file.h"

#include <cstdint>

#include "common/classic/failure.h"

BmpHeader bmp_read_header(BinaryFile& file) {
    BmpHeaderBytes bytes{};
    read_block_at(file, 0, bytes);  // bytes past a short file's end read as zeros
    return bmp_parse_header(bytes);
}

void bmp_write_header(BinaryFile& file, const BmpHeader& header) { write_block_at(file, 0, bmp_serialise_header(header)); }

bool bmp_has_signature(BinaryFile& file) { return bmp_read_header(file).signature == BMP_SIGNATURE; }

BmpDimensions bmp_read_dimensions(BinaryFile& file) { return bmp_dimensions(bmp_read_header(file)); }

std::optional<BmpLayout> bmp_read_layout(BinaryFile& file) { return bmp_layout(bmp_read_header(file)); }

BinaryFile& bmp_open_input(std::string_view name, int slot) {
    BinaryFile* input = open_input(name, slot);
    if (input == nullptr) stop_program("infile is not a 'BM'");
    return *input;
}

BmpLayout bmp_accept_input(BinaryFile& file, BmpDimensions& size, int32_t max_width, int32_t max_height) {
    const BmpHeader header = bmp_read_header(file);
    if (header.signature != BMP_SIGNATURE) stop_program("infile is not a 'BM'");
    const auto layout = bmp_layout(header);
    if (!layout) stop_program("infile is not a 24-bit BMP");
    size = bmp_dimensions(header);
    if (const Status limits = bmp_within_limits(size, max_width, max_height); !limits.ok()) stop_program(limits.text());
    // Every row of the input, and of an output laid out from 54, must lie within
    // 32-bit file positions; better said now than after gigabytes were written.
    const int64_t rows = static_cast<int64_t>(size.height) * bmp_padded_row_size(size.width);
    if (layout->data_offset + rows > INT32_MAX || BMP_HEADER_SIZE + rows > INT32_MAX) fail(FailureCode::BadRecordNumber);
    return *layout;
}

void bmp_copy_header(BinaryFile& input, BinaryFile& output) { bmp_write_header(output, bmp_read_header(input)); }

void bmp_patch_header(std::string_view name, int slot, int32_t width, int32_t height) {
    BinaryFile& output = open_binary(name, slot);
    const int32_t length = file_length(output);
    BmpHeader header = bmp_read_header(output);
    header.file_size = static_cast<uint32_t>(length);
    header.image_size = static_cast<uint32_t>(length - BMP_HEADER_SIZE);
    header.width = width;
    header.height = height;
    bmp_write_header(output, header);
    close_file(slot);
}

void bmp_normalise_header(BinaryFile& output, const BmpLayout& input_layout) {
    if (input_layout.classic) return;
    finish_output(output);
    const int32_t length = file_length(output);
    BmpHeader header = bmp_read_header(output);
    header.data_offset = BMP_HEADER_SIZE;
    header.info_size = BMP_INFO_HEADER_SIZE;
    header.height = bmp_dimensions(header).height;
    header.file_size = static_cast<uint32_t>(length);
    header.image_size = static_cast<uint32_t>(length - BMP_HEADER_SIZE);
    bmp_write_header(output, header);
}
