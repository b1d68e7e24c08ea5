// BMP pixel rows: palette indices of 1 to 8 bits, 16- and 32-bit words through
// their bit-field masks, 24-bit blue-green-red, and the two RLE codings run into
// one index a pixel. Stored rows go bottom line first unless the height was
// negative; each uncompressed row is padded to a multiple of 4 bytes.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "decode/bmp_state.h"
#include "decode/picture_input.h"

namespace {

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

// The rows must lie in a plain file; from a pipe, a bottom-up picture is read
// whole now (its last row comes first), a top-down one row by row later.
std::string check_rows(PictureReader& reader) {
    BmpState& s = *reader.bmp;
    const uint64_t row_bits = static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.bits);
    s.stride = static_cast<size_t>((row_bits + 31) / 32 * 4);
    s.row_bytes = static_cast<size_t>((row_bits + 7) / 8);
    s.row.resize(s.stride);
    // The last row may lack its padding, as some writers leave it.
    const uint64_t needed = uint64_t{s.stride} * static_cast<uint64_t>(s.height - 1) + s.row_bytes;
    if (s.input->seekable) {
        const uint64_t have = s.input->size > s.data_offset ? s.input->size - s.data_offset : 0;
        if (have < needed)
            return "pixel data cut short (" + std::to_string(have) + " of " + std::to_string(needed) + " bytes)";
        return "";
    }
    if (s.top_down) return "";
    if (std::string refusal = whole_refusal(reader, "a bottom-up BMP from a pipe", needed); !refusal.empty()) return refusal;
    s.rows.resize(static_cast<size_t>(needed));
    if (!read_bmp_bytes(s, s.data_offset, s.rows.data(), s.rows.size())) return "pixel data cut short";
    return "";
}

// The RLE codes' cursor. Every move is checked against the picture before it
// is made: a row's codes past its width are dropped (as other readers do), and
// a move up past the top ends the picture.
struct RleCursor {
    BmpState& s;
    int32_t x = 0;
    int32_t row = 0;  // stored row, 0 is the bottom line

    void put(uint8_t index) {
        if (x >= s.width || row >= s.height) return;
        s.indices[static_cast<size_t>(s.height - 1 - row) * static_cast<size_t>(s.width) + static_cast<size_t>(x)] = index;
        ++x;
    }
    void move(uint8_t right, uint8_t up) {
        x = right >= s.width - x ? s.width : x + right;
        row = up >= s.height - row ? s.height : row + up;
    }
    void next_line() {
        x = 0;
        ++row;
    }
};

// The codes in file order, a few bytes at a time, from a buffer of the file.
struct RleCodes {
    BmpState& s;
    uint64_t offset = 0;  // of buffer[0] in the file
    std::array<uint8_t, 16384> buffer{};
    size_t at = 0;
    size_t end = 0;

    bool take(uint8_t* to, size_t count) {
        if (end - at < count) {
            offset += at;
            const size_t left = end - at;
            std::memmove(buffer.data(), buffer.data() + at, left);
            at = 0;
            end = left;
            end += read_bmp_some(s, offset + end, buffer.data() + end, buffer.size() - end);
            if (end < count) return false;
        }
        std::memcpy(to, buffer.data() + at, count);
        at += count;
        return true;
    }
};

// Runs the codes until the end-of-picture code or the end of the file; a code
// cut off by the file's end ends the picture there, as far as it is sound.
void run_rle(BmpState& s) {
    const bool four = s.compression == BMP_RLE4;
    RleCursor at{s};
    RleCodes codes{s, s.data_offset};
    uint8_t pair[2];
    uint8_t literal[256];
    while (at.row < s.height && codes.take(pair, 2)) {
        const uint8_t count = pair[0], code = pair[1];
        if (count > 0) {  // a run of one byte (RLE4: two alternating indices)
            for (int k = 0; k < count && at.x < s.width; ++k) at.put(four ? (k & 1 ? code & 15 : code >> 4) : code);
        } else if (code == 0) {  // end of line
            at.next_line();
        } else if (code == 1) {  // end of picture
            return;
        } else if (code == 2) {  // move right and up
            if (!codes.take(pair, 2)) return;
            at.move(pair[0], pair[1]);
        } else {  // `code` indices as they are, padded to a whole word
            const size_t bytes = four ? (code + 1u) / 2 : code;
            if (!codes.take(literal, bytes)) return;
            if (bytes % 2 != 0) codes.take(pair, 1);  // the pad; missing at the end, the next code ends the picture
            for (int k = 0; k < code; ++k) {
                const uint8_t byte = literal[four ? k / 2 : k];
                at.put(four ? (k & 1 ? byte & 15 : byte >> 4) : byte);
            }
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

std::string prepare_bmp_pixels(PictureReader& reader) {
    BmpState& s = *reader.bmp;
    if (s.compression != BMP_RLE4 && s.compression != BMP_RLE8) return check_rows(reader);
    const uint64_t pixels = static_cast<uint64_t>(s.width) * static_cast<uint64_t>(s.height);
    if (std::string refusal = whole_refusal(reader, "an RLE BMP", pixels); !refusal.empty()) return refusal;
    s.indices.assign(static_cast<size_t>(pixels), 0);
    run_rle(s);
    if (s.input->failed) return "read error";
    return "";
}

Status read_bmp_row(PictureReader& reader, std::span<uint8_t> rgb) {
    BmpState& s = *reader.bmp;
    const int32_t y = reader.next_row;
    if (!s.indices.empty()) {
        const size_t first = static_cast<size_t>(y) * static_cast<size_t>(s.width);
        for (size_t x = 0; x < static_cast<size_t>(s.width); ++x) put_colour(rgb, x, palette_colour(s, s.indices[first + x]));
        return {};
    }
    const int32_t stored = s.top_down ? y : s.height - 1 - y;
    const uint64_t at = static_cast<uint64_t>(stored) * s.stride;
    const uint8_t* row = s.row.data();
    if (!s.rows.empty()) {
        row = s.rows.data() + at;
    } else if (!read_bmp_bytes(s, s.data_offset + at, s.row.data(), s.row_bytes)) {
        return Failure{reader.path, s.input->failed ? "read error" : "damaged BMP: pixel data cut short"};
    }
    decode_stored_row(s, row, reader.background, rgb);
    return {};
}
