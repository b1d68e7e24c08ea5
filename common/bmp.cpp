// The BMP header operations shared by the three programs.
#include "common/bmp.h"

#include <array>
#include <cstdint>

#include "common/failure.h"

bool bmp_has_signature(BinaryFile& file) { return read_at(file, 0, 2) == 0x4D42; }

BmpDimensions bmp_read_dimensions(BinaryFile& file) {
    BmpDimensions size;
    size.width = static_cast<int32_t>(read_at(file, 18, 4));
    size.height = static_cast<int32_t>(read_at(file, 22, 4));
    return size;
}

std::optional<BmpLayout> bmp_read_layout(BinaryFile& file) {
    const uint32_t data_offset = read_at(file, 10, 4);
    const uint32_t info_size = read_at(file, 14, 4);
    const uint32_t bits_per_pixel = read_at(file, 28, 2);
    const uint32_t compression = read_at(file, 30, 4);
    if (bits_per_pixel != 24 || compression != 0 || info_size < 40 || data_offset < BMP_HEADER_SIZE) return std::nullopt;
    BmpLayout layout;
    layout.data_offset = data_offset;
    layout.classic = data_offset == BMP_HEADER_SIZE && info_size == 40;
    return layout;
}

std::optional<std::string> bmp_limit_refusal(BmpDimensions size, int32_t max_width, int32_t max_height) {
    if (size.width > max_width) return "infile is wider than " + std::to_string(max_width) + " pixels";
    if (size.height > max_height) return "infile is higher than " + std::to_string(max_height) + " lines";
    if (size.width <= 0 || size.height <= 0) return std::string("infile has no pixels");
    return std::nullopt;
}

BmpLayout bmp_accept_input(BinaryFile& file, BmpDimensions& size, int32_t max_width, int32_t max_height) {
    if (!bmp_has_signature(file)) stop_program("infile is not a 'BM'");
    const auto layout = bmp_read_layout(file);
    if (!layout) stop_program("infile is not a 24-bit BMP");
    size = bmp_read_dimensions(file);
    if (const auto refusal = bmp_limit_refusal(size, max_width, max_height)) stop_program(*refusal);
    // Every row of the input, and of an output laid out from 54, must lie within
    // 32-bit file positions; better said now than after gigabytes were written.
    const int64_t rows = static_cast<int64_t>(size.height) * bmp_padded_row_size(size.width);
    if (layout->data_offset + rows > INT32_MAX || BMP_HEADER_SIZE + rows > INT32_MAX) fail(FailureCode::BadRecordNumber);
    return *layout;
}

void bmp_copy_header(BinaryFile& input, BinaryFile& output) {
    std::array<uint8_t, BMP_HEADER_SIZE> header{};
    read_block_at(input, 0, header);  // bytes past a short input's end read as zeros
    write_block_at(output, 0, header);
}

int64_t bmp_padded_row_size(int32_t width) { return (3 * static_cast<int64_t>(width) + 3) / 4 * 4; }

int64_t bmp_unpadded_row_offset(int32_t height, int32_t width, int32_t line) {
    return BMP_HEADER_SIZE + (static_cast<int64_t>(height) - 1 - line) * 3 * static_cast<int64_t>(width);
}

void bmp_patch_header(std::string_view name, int slot, int32_t width, int32_t height) {
    BinaryFile& output = open_binary(name, slot);
    const int32_t length = file_length(output);
    write_at(output, 2, static_cast<uint32_t>(length), 4);
    write_at(output, 34, static_cast<uint32_t>(length - BMP_HEADER_SIZE), 4);
    write_at(output, 18, static_cast<uint32_t>(width), 4);
    write_at(output, 22, static_cast<uint32_t>(height), 4);
    close_file(slot);
}

void bmp_normalise_header(BinaryFile& output, const BmpLayout& input_layout) {
    if (input_layout.classic) return;
    finish_output(output);
    const int32_t length = file_length(output);
    write_at(output, 10, BMP_HEADER_SIZE, 4);
    write_at(output, 14, 40, 4);
    write_at(output, 2, static_cast<uint32_t>(length), 4);
    write_at(output, 34, static_cast<uint32_t>(length - BMP_HEADER_SIZE), 4);
}
