// The BMP header: its parse and serialise, its layout and the size checks.
#include "common/bmp.h"

#include <cstdint>

namespace {

uint32_t get_field(std::span<const uint8_t, BMP_HEADER_SIZE> bytes, size_t offset, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[offset + static_cast<size_t>(i)];
    return value;
}

void put_field(BmpHeaderBytes& bytes, size_t offset, uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

int32_t signed_field(std::span<const uint8_t, BMP_HEADER_SIZE> bytes, size_t offset) {
    return static_cast<int32_t>(get_field(bytes, offset, 4));
}

}  // namespace

BmpHeader bmp_parse_header(std::span<const uint8_t, BMP_HEADER_SIZE> bytes) {
    BmpHeader h;
    h.signature = static_cast<uint16_t>(get_field(bytes, 0, 2));
    h.file_size = get_field(bytes, 2, 4);
    h.reserved = get_field(bytes, 6, 4);
    h.data_offset = signed_field(bytes, 10);
    h.info_size = signed_field(bytes, 14);
    h.width = signed_field(bytes, 18);
    h.height = signed_field(bytes, 22);
    h.planes = static_cast<uint16_t>(get_field(bytes, 26, 2));
    h.bits_per_pixel = static_cast<uint16_t>(get_field(bytes, 28, 2));
    h.compression = get_field(bytes, 30, 4);
    h.image_size = get_field(bytes, 34, 4);
    h.x_pixels_per_metre = signed_field(bytes, 38);
    h.y_pixels_per_metre = signed_field(bytes, 42);
    h.colours_used = get_field(bytes, 46, 4);
    h.colours_important = get_field(bytes, 50, 4);
    return h;
}

BmpHeaderBytes bmp_serialise_header(const BmpHeader& h) {
    BmpHeaderBytes bytes{};
    put_field(bytes, 0, h.signature, 2);
    put_field(bytes, 2, h.file_size, 4);
    put_field(bytes, 6, h.reserved, 4);
    put_field(bytes, 10, static_cast<uint32_t>(h.data_offset), 4);
    put_field(bytes, 14, static_cast<uint32_t>(h.info_size), 4);
    put_field(bytes, 18, static_cast<uint32_t>(h.width), 4);
    put_field(bytes, 22, static_cast<uint32_t>(h.height), 4);
    put_field(bytes, 26, h.planes, 2);
    put_field(bytes, 28, h.bits_per_pixel, 2);
    put_field(bytes, 30, h.compression, 4);
    put_field(bytes, 34, h.image_size, 4);
    put_field(bytes, 38, static_cast<uint32_t>(h.x_pixels_per_metre), 4);
    put_field(bytes, 42, static_cast<uint32_t>(h.y_pixels_per_metre), 4);
    put_field(bytes, 46, h.colours_used, 4);
    put_field(bytes, 50, h.colours_important, 4);
    return bytes;
}

int64_t bmp_padded_row_size(int32_t width) {
    // Floor division, so that a negative width (refused later) gives what the
    // rounding rule gives and not a value rounded towards zero.
    const int64_t bytes = 3 * static_cast<int64_t>(width) + 3;
    return (bytes >= 0 ? bytes / 4 : (bytes - 3) / 4) * 4;
}

BmpHeader bmp_classic_header(int32_t width, int32_t height) {
    BmpHeader h;
    h.width = width;
    h.height = height;
    const int64_t image_size = bmp_padded_row_size(width) * height;
    h.image_size = static_cast<uint32_t>(image_size);
    h.file_size = static_cast<uint32_t>(BMP_HEADER_SIZE + image_size);
    return h;
}

BmpDimensions bmp_dimensions(const BmpHeader& header) {
    BmpDimensions size;
    size.width = header.width;
    size.height = header.height >= 0 ? header.height : header.height == INT32_MIN ? INT32_MAX : -header.height;
    return size;
}

std::optional<BmpLayout> bmp_layout(const BmpHeader& h) {
    if (h.bits_per_pixel != 24 || h.compression != 0 || h.info_size < BMP_INFO_HEADER_SIZE ||
        h.data_offset < BMP_HEADER_SIZE)
        return std::nullopt;
    BmpLayout layout;
    layout.data_offset = h.data_offset;
    layout.top_down = h.height < 0;
    layout.classic = h.data_offset == BMP_HEADER_SIZE && h.info_size == BMP_INFO_HEADER_SIZE && !layout.top_down;
    return layout;
}

int64_t bmp_row_offset(const BmpLayout& layout, BmpDimensions size, int32_t line) {
    const int64_t stored = layout.top_down ? line : static_cast<int64_t>(size.height) - 1 - line;
    return layout.data_offset + stored * bmp_padded_row_size(size.width);
}

Status bmp_within_limits(BmpDimensions size, int32_t max_width, int32_t max_height) {
    if (size.width > max_width) return Failure{"", "infile is wider than " + std::to_string(max_width) + " pixels"};
    if (size.height > max_height) return Failure{"", "infile is higher than " + std::to_string(max_height) + " lines"};
    if (size.width <= 0 || size.height <= 0) return Failure{"", "infile has no pixels"};
    return {};
}
