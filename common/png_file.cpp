// The PNG container: signature, IHDR, pHYs and tEXt where asked for, the
// filtered rows in one IDAT, IEND. Each row takes the filter whose bytes, read
// as signed, add up to the least (the usual rule of thumb).
#include "common/png_file.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr size_t CHANNELS = 3;

constexpr std::array<uint32_t, 256> CRC_TABLE = [] {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

void put_be32(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void put_chunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
    put_be32(out, static_cast<uint32_t>(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32_of(out.data() + start, out.size() - start));
}

uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The row filtered by `filter` into `out` (without the filter byte); `above` is
// the row before, or all zeros for the first.
void filter_row(const uint8_t* row, const uint8_t* above, size_t bytes, int filter, uint8_t* out) {
    const size_t first = std::min(CHANNELS, bytes);  // the first pixel has nothing to its left
    switch (filter) {
        case 0: std::copy(row, row + bytes, out); break;
        case 1:
            std::copy(row, row + first, out);
            for (size_t i = first; i < bytes; ++i) out[i] = static_cast<uint8_t>(row[i] - row[i - CHANNELS]);
            break;
        case 2:
            for (size_t i = 0; i < bytes; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i]);
            break;
        case 3:
            for (size_t i = 0; i < first; ++i) out[i] = static_cast<uint8_t>(row[i] - above[i] / 2);
            for (size_t i = first; i < bytes; ++i) out[i] = static_cast<uint8_t>(row[i] - (row[i - CHANNELS] + above[i]) / 2);
            break;
        default:
            for (size_t i = 0; i < first; ++i) out[i] = static_cast<uint8_t>(row[i] - paeth(0, above[i], 0));
            for (size_t i = first; i < bytes; ++i)
                out[i] = static_cast<uint8_t>(row[i] - paeth(row[i - CHANNELS], above[i], above[i - CHANNELS]));
            break;
    }
}

uint64_t signed_sum(const uint8_t* bytes, size_t count) {
    uint64_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i] < 128 ? bytes[i] : 256 - bytes[i];
    return sum;
}

std::vector<uint8_t> filtered_rows(const RgbImage& image) {
    const size_t bytes = CHANNELS * static_cast<size_t>(image.width);
    std::vector<uint8_t> out;
    out.reserve((bytes + 1) * static_cast<size_t>(image.height));
    std::vector<uint8_t> trial(bytes), best(bytes), zeros(bytes, 0);
    for (int32_t y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * bytes;
        const uint8_t* above = y > 0 ? row - bytes : zeros.data();
        uint64_t best_sum = UINT64_MAX;
        int best_filter = 0;
        for (int filter = 0; filter < 5; ++filter) {
            filter_row(row, above, bytes, filter, trial.data());
            const uint64_t sum = signed_sum(trial.data(), bytes);
            if (sum < best_sum) best_sum = sum, best_filter = filter, best.swap(trial);
        }
        out.push_back(static_cast<uint8_t>(best_filter));
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

}  // namespace

uint32_t crc32_of(const uint8_t* data, size_t size, uint32_t crc) {
    crc = ~crc;
    for (size_t i = 0; i < size; ++i) crc = CRC_TABLE[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

Result<std::vector<uint8_t>> png_file(const RgbImage& image, const PngNotes& notes) {
    if (image.width < 1 || image.height < 1 ||
        image.pixels.size() != CHANNELS * static_cast<size_t>(image.width) * static_cast<size_t>(image.height))
        return Failure{"", "no picture to write"};
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    put_be32(header, static_cast<uint32_t>(image.width));
    put_be32(header, static_cast<uint32_t>(image.height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filters, not interlaced
    put_chunk(out, "IHDR", header);
    if (notes.aspect_x > 0 && notes.aspect_y > 0) {
        std::vector<uint8_t> shape;
        put_be32(shape, notes.aspect_x);
        put_be32(shape, notes.aspect_y);
        shape.push_back(0);  // unit unknown: the ratio alone
        put_chunk(out, "pHYs", shape);
    }
    if (!notes.software.empty()) {
        std::vector<uint8_t> text = {'S', 'o', 'f', 't', 'w', 'a', 'r', 'e', 0};
        text.insert(text.end(), notes.software.begin(), notes.software.end());
        put_chunk(out, "tEXt", text);
    }
    put_chunk(out, "IDAT", zlib_stream(filtered_rows(image), CHANNELS * static_cast<size_t>(image.width) + 1));
    put_chunk(out, "IEND", {});
    return out;
}
