// Our BMP reader: the file header and every information header in use, read
// into one description of the pixels. The pixel rows themselves are taken apart
// in bmp_pixels.cpp. Only the front of the file (headers and palette) is held;
// the rows are read from the open file as they are asked for.
//
//   offset  size  field (Windows headers, 40 bytes and up: V3, V4 = 108, V5 = 124)
//   0       2     "BM"
//   10      4     pixel data offset
//   14      4     information header size: 12 (OS/2 1.x), 16 to 64 (OS/2 2.x), 40, 52, 56, 108, 124
//   18      4     width, signed (OS/2 1.x: 2 bytes, unsigned)
//   22      4     height, signed; below 0 the top row comes first (OS/2 1.x: 2 bytes at 20)
//   28      2     bits per pixel: 1, 2, 4, 8 (palette), 16, 24, 32 (OS/2 1.x: at 24)
//   30      4     compression: 0 none, 1 RLE8, 2 RLE4, 3 bit fields, 6 bit fields with alpha
//   46      4     colours in the palette (0: all 2^bits)
//   54      16    red, green, blue, alpha masks (in the header from 52 bytes on,
//                 else after a 40-byte header for compression 3 and 6)
//   then          palette: blue, green, red, unused (OS/2 1.x: 3 bytes, no unused)
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "decode/bmp_state.h"
#include "decode/picture_input.h"

void free_bmp(BmpState* state) { delete state; }

namespace {

constexpr int OS2_V1_HEADER = 12;
constexpr int WINDOWS_HEADER = 40;

bool is_os2_v2(uint32_t info_size) {
    return info_size >= 16 && info_size <= 64 && info_size != 40 && info_size != 52 && info_size != 56;
}

std::string read_masks(BmpState& s, uint32_t info_size, uint32_t& palette_start) {
    size_t at = 14 + WINDOWS_HEADER;
    const int count = s.compression == BMP_ALPHA_BITFIELDS ? 4 : 3;
    if (info_size < 52) palette_start += 4 * static_cast<uint32_t>(count);  // masks follow the header
    if (!s.has(at, 4 * static_cast<size_t>(count))) return "bit field masks cut short";
    for (int i = 0; i < count; ++i) s.masks[i] = s.u32(at + 4 * static_cast<size_t>(i));
    if (info_size >= 56) s.masks[3] = s.u32(at + 12);
    return "";
}

std::string check_kind(const BmpState& s, bool os2) {
    const int b = s.bits;
    if (b != 1 && b != 2 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
        return std::to_string(b) + " bits per pixel is not a BMP depth";
    switch (s.compression) {
        case BMP_RGB: return "";
        case BMP_RLE8: return b == 8 ? "" : "RLE8 with " + std::to_string(b) + " bits per pixel";
        case BMP_RLE4: return b == 4 ? "" : "RLE4 with " + std::to_string(b) + " bits per pixel";
        case BMP_BITFIELDS:
        case BMP_ALPHA_BITFIELDS:
            if (os2) return "OS/2 Huffman compression is not supported";
            return b == 16 || b == 32 ? "" : "bit fields with " + std::to_string(b) + " bits per pixel";
        default: return "compression " + std::to_string(s.compression) + " is not supported";
    }
}

std::string read_palette(BmpState& s, uint32_t palette_start, uint32_t colours, int entry_size) {
    if (s.bits > 8) return "";
    const uint32_t full = 1u << s.bits;
    const uint32_t count = colours == 0 || colours > full ? full : colours;
    if (!s.has(palette_start, static_cast<size_t>(count) * static_cast<size_t>(entry_size))) return "palette cut short";
    s.palette.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = palette_start + static_cast<size_t>(i) * static_cast<size_t>(entry_size);
        s.palette[i] = {s.bytes[at + 2], s.bytes[at + 1], s.bytes[at]};
    }
    return "";
}

// Everything the header says, checked; the refusal text, or empty.
std::string read_header(PictureReader& reader, BmpState& s) {
    if (!s.has(0, 18)) return "BMP header cut short";
    s.data_offset = s.u32(10);
    const uint32_t info_size = s.u32(14);
    const bool os2 = info_size == OS2_V1_HEADER || is_os2_v2(info_size);
    uint32_t palette_start = 14 + info_size;
    uint32_t colours = 0;
    int entry_size = 4;
    if (info_size == OS2_V1_HEADER) {
        if (!s.has(14, 12)) return "BMP header cut short";
        s.width = s.u16(18);
        s.height = s.u16(20);
        s.bits = s.u16(24);
        entry_size = 3;
        // No count in this header: the palette fills the gap before the pixels.
        if (s.data_offset > palette_start) colours = (s.data_offset - palette_start) / 3;
    } else if (os2 || (info_size >= WINDOWS_HEADER && info_size <= 124)) {
        if (!s.has(14, 16)) return "BMP header cut short";
        s.width = static_cast<int32_t>(s.u32(18));
        const auto height = static_cast<int32_t>(s.u32(22));
        if (height == INT32_MIN) return "height out of range";
        s.top_down = height < 0;
        s.height = height < 0 ? -height : height;
        s.bits = s.u16(28);
        if (info_size >= 20) {
            if (!s.has(14, info_size)) return "BMP header cut short";
            s.compression = s.u32(30);
        }
        if (info_size >= 36) colours = s.u32(46);
    } else {
        return "unknown BMP header of " + std::to_string(info_size) + " bytes";
    }
    if (std::string kind = check_kind(s, os2); !kind.empty()) return kind;
    if (s.width < 1 || s.height < 1) return "size " + std::to_string(s.width) + " x " + std::to_string(s.height) + " out of range";
    if (std::string size = size_refusal(reader, uint64_t(s.width), uint64_t(s.height)); !size.empty()) return size;
    if (s.top_down && (s.compression == BMP_RLE4 || s.compression == BMP_RLE8)) return "top-down RLE picture";
    if (s.compression == BMP_BITFIELDS || s.compression == BMP_ALPHA_BITFIELDS) {
        if (std::string masks = read_masks(s, info_size, palette_start); !masks.empty()) return masks;
    } else {
        default_masks(s);
    }
    if (std::string palette = read_palette(s, palette_start, colours, entry_size); !palette.empty()) return palette;
    if (s.input->seekable && s.data_offset >= s.input->size) return "no pixel data";
    return "";
}

}  // namespace

size_t read_bmp_some(BmpState& s, uint64_t offset, uint8_t* to, size_t count) {
    size_t front = 0;
    if (offset < s.bytes.size()) {
        front = std::min(count, s.bytes.size() - static_cast<size_t>(offset));
        std::memcpy(to, s.bytes.data() + offset, front);
    }
    if (front == count || !input_seek(*s.input, offset + front)) return front;
    return front + input_read(*s.input, to + front, count - front);
}

bool read_bmp_bytes(BmpState& s, uint64_t offset, uint8_t* to, size_t count) {
    return read_bmp_some(s, offset, to, count) == count;
}

Status open_bmp(PictureReader& reader) {
    reader.bmp = {new BmpState, free_bmp};
    BmpState& s = *reader.bmp;
    s.input = reader.input.get();
    s.bytes.resize(BMP_FRONT_BYTES);
    s.bytes.resize(input_read(*s.input, s.bytes.data(), s.bytes.size()));
    if (s.input->failed) return Failure{reader.path, "read error"};
    if (std::string refusal = read_header(reader, s); !refusal.empty()) return Failure{reader.path, refusal};
    reader.width = s.width;
    reader.height = s.height;
    if (std::string refusal = prepare_bmp_pixels(reader); !refusal.empty()) return Failure{reader.path, refusal};
    return {};
}
