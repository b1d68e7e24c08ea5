// A picture's pixel count from its header alone, so that a batch can start its
// largest pictures first. Only the order of work depends on it: a file that
// cannot be sized here counts as 0 pixels and the decoder says what is wrong.
#include <cstdint>
#include <fstream>

#include "common/output_files.h"
#include "sc7convert/sc7convert.h"

namespace {

uint32_t big16(const unsigned char* b) { return uint32_t{b[0]} << 8 | b[1]; }
uint32_t big32(const unsigned char* b) { return big16(b) << 16 | big16(b + 2); }
uint32_t little32(const unsigned char* b) { return uint32_t{b[3]} << 24 | uint32_t{b[2]} << 16 | uint32_t{b[1]} << 8 | b[0]; }

uint64_t product(int64_t width, int64_t height) {
    if (width < 0) width = -width;
    if (height < 0) height = -height;  // a BMP stored top line first
    return static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
}

bool read_bytes(std::ifstream& in, unsigned char* into, std::streamsize count) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(into), count));
}

// The first frame header (SOF0 to SOF15, not DHT, JPG or DAC) after the
// segments before it, each skipped by its length.
uint64_t jpeg_pixels(std::ifstream& in) {
    constexpr int MAX_SEGMENTS = 256;
    unsigned char b[8];
    for (int i = 0; i < MAX_SEGMENTS; ++i) {
        if (!read_bytes(in, b, 1) || b[0] != 0xFF) return 0;
        do {
            if (!read_bytes(in, b + 1, 1)) return 0;
        } while (b[1] == 0xFF);  // fill bytes
        const unsigned marker = b[1];
        if (marker == 0xD9 || marker == 0xDA) return 0;  // the end, or the scan, before any frame header
        if (!read_bytes(in, b + 2, 2) || big16(b + 2) < 2) return 0;
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) return read_bytes(in, b, 5) ? product(big16(b + 3), big16(b + 1)) : 0;
        in.seekg(big16(b + 2) - 2, std::ios::cur);
    }
    return 0;
}

}  // namespace

uint64_t picture_pixels(const std::string& path) {
    // A pipe, a FIFO or standard input is read once, by the worker.
    if (path == "-" || !is_regular_file(path)) return 0;
    std::ifstream in(path, std::ios::binary);
    unsigned char head[26] = {};
    if (!in || !read_bytes(in, head, 2)) return 0;
    if (head[0] == 0xFF && head[1] == 0xD8) return jpeg_pixels(in);
    if (!read_bytes(in, head + 2, 24)) return 0;
    if (head[0] == 0x89 && head[1] == 'P') return product(big32(head + 16), big32(head + 20));
    if (head[0] != 'B' || head[1] != 'M') return 0;
    if (little32(head + 14) == 12)  // OS/2's header: 16-bit sides
        return product(head[18] | head[19] << 8, head[20] | head[21] << 8);
    return product(static_cast<int32_t>(little32(head + 18)), static_cast<int32_t>(little32(head + 22)));
}
