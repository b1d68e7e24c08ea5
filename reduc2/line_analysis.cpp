// Line analysis: one input line's pixels, their colour counts and the line's
// colours from the most to the least frequent.
#include <algorithm>

#include "common/bmp.h"
#include "reduc2/converter.h"

void take_line_pixels(ConverterState& s, std::span<const uint8_t> bytes) {
    s.colour_count.fill(0);
    s.max_count = 1;
    const int width = static_cast<int>(std::min<int64_t>({s.image_width, MAX_WIDTH, std::ssize(bytes) / 3}));
    for (int x = 0; x < width; ++x) {
        const auto pixel = bytes.subspan(static_cast<size_t>(3 * x), 3);
        s.row_blue[x] = static_cast<int16_t>(pixel[0] & 0xE0);
        s.row_green[x] = static_cast<int16_t>(pixel[1] & 0xE0);
        s.row_red[x] = static_cast<int16_t>(pixel[2] & 0xE0);
        const Colour9 code = colour_code(s.row_blue[x], s.row_green[x], s.row_red[x]);
        const auto count = static_cast<int16_t>(s.colour_count[code] + 1);
        s.colour_count[code] = count;
        if (count > s.max_count) s.max_count = count;
    }
}

// Same order as sweeping codes 1..511 once per count value from max_count down:
// a counting sort by count, filled in ascending code order, so ties keep code order.
void build_frequency_list(ConverterState& s) {
    s.freq_list[0] = 0;
    s.colour_count[0] = static_cast<int16_t>(s.max_count + 1);
    std::array<int16_t, MAX_WIDTH + 1> slot_of_count{};  // counts of codes 1..511 are 0..512
    for (int c = 1; c < CODE_COUNT; ++c) ++slot_of_count[s.colour_count[c]];
    int next = 1;
    for (int k = MAX_WIDTH; k >= 1; --k) {
        const int codes = slot_of_count[k];
        slot_of_count[k] = static_cast<int16_t>(next);
        next += codes;
    }
    for (int c = 1; c < CODE_COUNT; ++c) {
        const int k = s.colour_count[c];
        if (k > 0) s.freq_list[slot_of_count[k]++] = static_cast<Colour9>(c);
    }
    s.freq_length = static_cast<int16_t>(next);
}

void analyse_line(ConverterState& s) {
    std::array<uint8_t, MAX_ROW_BYTES> bytes{};
    const auto line_bytes = std::span(bytes).first(static_cast<size_t>(3 * std::min(s.image_width, MAX_WIDTH)));
    read_block_at(slot_file(SLOT_INPUT), line_row_offset(s, s.data_offset, s.line_number), line_bytes);
    take_line_pixels(s, line_bytes);
    build_frequency_list(s);
}
