// BMP pixel rows: palette indices of 1 to 8 bits, 16- and 32-bit words through
// their bit-field masks, 24-bit blue-green-red, and the two RLE codings run into
// one index a pixel. Stored rows go bottom line first unless the height was
// negative; each uncompressed row is padded to a multiple of 4 bytes.
#include <bit>

#include "decode/bmp_state.h"

namespace {

constexpr size_t MAX_RLE_PIXELS = size_t{1} << 26;

// A masked field scaled to 0..255, rounded.
struct Field {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t top = 0;  // the field's largest value
};

Field field_of(uint32_t mask) {
    if (mask == 0) return {};
    const int shift = std::countr_zero(mask);
    return {mask, shift, mask >> shift};
}

uint8_t field_value(const Field& f, uint32_t word, uint8_t if_absent) {
    if (f.mask == 0) return if_absent;
    const uint64_t value = (word & f.mask) >> f.shift;
    return static_cast<uint8_t>((value * 255 + f.top / 2) / f.top);
}

std::string check_rows(BmpState& s) {
    const uint64_t row_bits = static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.bits);
    s.stride = static_cast<size_t>((row_bits + 31) / 32 * 4);
    // The last row may lack its padding, as some writers leave it.
    const uint64_t needed = uint64_t{s.stride} * static_cast<uint64_t>(s.height - 1) + (row_bits + 7) / 8;
    if (!s.has(s.data_offset, static_cast<size_t>(std::min<uint64_t>(needed, SIZE_MAX))))
        return "pixel data cut short (" + std::to_string(s.bytes.size() - s.data_offset) + " of " +
               std::to_string(needed) + " bytes)";
    return "";
}

struct RleCursor {
    BmpState& s;
    int32_t x = 0;
    int32_t row = 0;  // stored row, 0 is the bottom line

    void put(uint8_t index) {
        if (x < s.width && row < s.height)
            s.indices[static_cast<size_t>(s.height - 1 - row) * static_cast<size_t>(s.width) + static_cast<size_t>(x)] = index;
        ++x;
    }
};

// Runs the codes until the end-of-picture code or the end of the file; a code
// cut off by the file's end ends the picture there, as far as it is sound.
void run_rle(BmpState& s) {
    const bool four = s.compression == BMP_RLE4;
    RleCursor at{s};
    size_t p = s.data_offset;
    const size_t end = s.bytes.size();
    while (p + 1 < end && at.row < s.height) {
        const uint8_t count = s.bytes[p], code = s.bytes[p + 1];
        p += 2;
        if (count > 0) {  // a run of one byte (RLE4: two alternating indices)
            for (int k = 0; k < count; ++k) at.put(four ? (k & 1 ? code & 15 : code >> 4) : code);
        } else if (code == 0) {  // end of line
            at.x = 0;
            ++at.row;
        } else if (code == 1) {  // end of picture
            return;
        } else if (code == 2) {  // move right and up
            if (p + 1 >= end) return;
            at.x += s.bytes[p];
            at.row += s.bytes[p + 1];
            p += 2;
        } else {  // `code` indices as they are, padded to a whole word
            const size_t bytes = four ? (code + 1u) / 2 : code;
            if (p + bytes > end) return;
            for (int k = 0; k < code; ++k) {
                const uint8_t byte = s.bytes[p + static_cast<size_t>(four ? k / 2 : k)];
                at.put(four ? (k & 1 ? byte & 15 : byte >> 4) : byte);
            }
            p += (bytes + 1) & ~size_t{1};
        }
    }
}

PaletteColour palette_colour(const BmpState& s, uint32_t index) {
    return index < s.palette.size() ? s.palette[index] : PaletteColour{};
}

void put_colour(std::span<uint8_t> rgb, size_t x, PaletteColour c) {
    rgb[3 * x] = c.red;
    rgb[3 * x + 1] = c.green;
    rgb[3 * x + 2] = c.blue;
}

void decode_masked_row(const BmpState& s, const uint8_t* row, const Background& b, std::span<uint8_t> rgb) {
    const Field red = field_of(s.masks[0]), green = field_of(s.masks[1]), blue = field_of(s.masks[2]);
    const Field alpha = field_of(s.masks[3]);
    const size_t width = static_cast<size_t>(s.width);
    for (size_t x = 0; x < width; ++x) {
        const uint32_t word = s.bits == 16 ? row[2 * x] | uint32_t{row[2 * x + 1]} << 8
                                           : row[4 * x] | uint32_t{row[4 * x + 1]} << 8 |
                                                 uint32_t{row[4 * x + 2]} << 16 | uint32_t{row[4 * x + 3]} << 24;
        const uint8_t a = field_value(alpha, word, 255);
        put_colour(rgb, x,
                   {over_background(field_value(red, word, 0), a, b.red),
                    over_background(field_value(green, word, 0), a, b.green),
                    over_background(field_value(blue, word, 0), a, b.blue)});
    }
}

void decode_stored_row(const BmpState& s, const uint8_t* row, const Background& b, std::span<uint8_t> rgb) {
    const size_t width = static_cast<size_t>(s.width);
    if (s.bits == 24) {
        for (size_t x = 0; x < width; ++x) put_colour(rgb, x, {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
    } else if (s.bits == 16 || s.bits == 32) {
        decode_masked_row(s, row, b, rgb);
    } else {
        const int bits = s.bits;
        const uint32_t mask = (1u << bits) - 1;
        for (size_t x = 0; x < width; ++x) {
            const size_t bit = x * static_cast<size_t>(bits);
            const uint32_t index = row[bit / 8] >> (8 - bits - static_cast<int>(bit % 8)) & mask;
            put_colour(rgb, x, palette_colour(s, index));
        }
    }
}

}  // namespace

void default_masks(BmpState& s) {
    if (s.bits == 16) s.masks = {0x7C00, 0x03E0, 0x001F, 0};
    if (s.bits == 32) s.masks = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
}

std::string prepare_bmp_pixels(BmpState& s) {
    if (s.compression != BMP_RLE4 && s.compression != BMP_RLE8) return check_rows(s);
    const size_t pixels = static_cast<size_t>(s.width) * static_cast<size_t>(s.height);
    if (pixels > MAX_RLE_PIXELS) return "RLE picture too large";
    s.indices.assign(pixels, 0);
    run_rle(s);
    return "";
}

bool read_bmp_row(PictureReader& reader, std::span<uint8_t> rgb) {
    const BmpState& s = *reader.bmp;
    const int32_t y = reader.next_row;
    if (!s.indices.empty()) {
        const size_t first = static_cast<size_t>(y) * static_cast<size_t>(s.width);
        for (size_t x = 0; x < static_cast<size_t>(s.width); ++x) put_colour(rgb, x, palette_colour(s, s.indices[first + x]));
        return true;
    }
    const int32_t stored = s.top_down ? y : s.height - 1 - y;
    decode_stored_row(s, s.bytes.data() + s.data_offset + static_cast<size_t>(stored) * s.stride, reader.background, rgb);
    return true;
}
