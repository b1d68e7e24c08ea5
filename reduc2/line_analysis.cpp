// Line analysis: one input line's pixels, their colour counts and the line's
// colours from the most to the least frequent.
#include "common/bmp.h"
#include "reduc2/converter.h"

void take_line_pixels(std::span<const uint8_t> bytes, LineColours& colours) {
    colours.colour_count.fill(0);
    colours.max_count = 1;
    const auto width = static_cast<int>(bytes.size() / 3);
    for (int x = 0; x < width; ++x) {
        const auto pixel = bytes.subspan(static_cast<size_t>(3 * x), 3);
        colours.row_blue[x] = static_cast<int16_t>(pixel[0] & 0xE0);
        colours.row_green[x] = static_cast<int16_t>(pixel[1] & 0xE0);
        colours.row_red[x] = static_cast<int16_t>(pixel[2] & 0xE0);
        const Colour9 code = colour_code(colours.row_blue[x], colours.row_green[x], colours.row_red[x]);
        const auto count = static_cast<int16_t>(colours.colour_count[code] + 1);
        colours.colour_count[code] = count;
        if (count > colours.max_count) colours.max_count = count;
    }
}

// Same order as sweeping codes 1..511 once per count value from max_count down:
// a counting sort by count, filled in ascending code order, so ties keep code order.
void build_frequency_list(LineColours& colours) {
    CodeTable& counts = colours.colour_count;
    ColourList& list = colours.by_frequency;
    list.entries[0] = 0;
    counts[0] = static_cast<int16_t>(colours.max_count + 1);
    std::array<int16_t, MAX_WIDTH + 1> slot_of_count{};  // counts of codes 1..511 are 0..512
    for (int c = 1; c < CODE_COUNT; ++c) ++slot_of_count[counts[c]];
    int next = 1;
    for (int k = MAX_WIDTH; k >= 1; --k) {
        const int codes = slot_of_count[k];
        slot_of_count[k] = static_cast<int16_t>(next);
        next += codes;
    }
    for (int c = 1; c < CODE_COUNT; ++c) {
        const int k = counts[c];
        if (k > 0) list.entries[slot_of_count[k]++] = static_cast<Colour9>(c);
    }
    list.length = static_cast<int16_t>(next);
}

void analyse_line(const RunSettings& run, int line, LineColours& colours) {
    std::array<uint8_t, MAX_ROW_BYTES> bytes{};
    const auto line_bytes = std::span(bytes).first(static_cast<size_t>(3 * run.width));
    read_block_at(slot_file(SLOT_INPUT), bmp_row_offset(run.input, BmpDimensions{run.width, run.height}, line), line_bytes);
    take_line_pixels(line_bytes, colours);
    build_frequency_list(colours);
}
