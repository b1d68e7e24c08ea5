// The tile layout of SCREEN 2 and 4, both ways, and the TMS9918's colours.
#include "common/tile_screen.h"

#include <algorithm>

namespace {

// openMSX's MSX1 palette (src/video/VDP.cc, getMSX1Palette): the TMS9918 data
// book's Y, R-Y, B-Y voltages to RGB with saturation 54 %, the default of a
// TMS99X8A or TMS9929A, rounded; the emulator test shows every one of them.
constexpr ShownColour TMS_COLOURS[16] = {
    {0, 4, 0},       {0, 4, 0},       {52, 192, 64},   {107, 214, 116}, {83, 88, 221},  {122, 122, 237},
    {184, 97, 72},   {90, 226, 234},  {218, 104, 81},  {254, 139, 116}, {200, 200, 84}, {218, 213, 126},
    {48, 169, 56},   {180, 104, 175}, {198, 208, 197}, {249, 255, 248},
};

}  // namespace

ShownColour tms_colour(uint8_t code) { return TMS_COLOURS[code & 15]; }

uint8_t nearest_tms_code(ShownColour shown) {
    uint8_t best = 1;
    int best_distance = -1;
    for (uint8_t code = 1; code < 16; ++code) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c) d += (TMS_COLOURS[code][c] - shown[c]) * (TMS_COLOURS[code][c] - shown[c]);
        if (best_distance < 0 || d < best_distance) best = code, best_distance = d;
    }
    return best;
}

uint8_t tile_pixel_value(const ScreenMode& mode, std::span<const uint8_t> vram, int32_t x, int32_t y) {
    if (vram.size() < static_cast<size_t>(page_picture_bytes(mode)) || x < 0 || y < 0 || x >= 256 || y >= 192) return 0;
    const uint8_t name = vram[mode.name_table + static_cast<size_t>(y / TILE_SIDE) * 32 + static_cast<size_t>(x / TILE_SIDE)];
    const uint32_t offset = tile_row_offset(y, name);
    const uint8_t pattern = vram[mode.pattern_table + offset];
    const uint8_t colours = vram[mode.colour_table + offset];
    const bool foreground = (pattern >> (7 - x % TILE_SIDE) & 1) != 0;
    return static_cast<uint8_t>(foreground ? colours >> 4 : colours & 15);
}

bool rows_of_two(std::span<const uint8_t> values, int32_t width, int32_t height) {
    if (width % TILE_SIDE != 0 || values.size() < static_cast<size_t>(width) * static_cast<size_t>(height)) return false;
    for (size_t row = 0; row < static_cast<size_t>(width) * static_cast<size_t>(height); row += TILE_SIDE) {
        const uint8_t first = values[row];
        uint8_t other = first;
        for (size_t k = 1; k < TILE_SIDE; ++k) {
            const uint8_t v = values[row + k];
            if (v == first) continue;
            if (other != first && v != other) return false;
            other = v;
        }
    }
    return true;
}

MsxBytes encode_tile_page(const ScreenMode& mode, std::span<const uint8_t> values, const MsxPalette& first_palette) {
    const BloadHeader header = page_file_header(mode);
    MsxBytes page(header.begin(), header.end());
    constexpr int32_t WIDTH = 256, HEIGHT = 192;
    if (!rows_of_two(values, WIDTH, HEIGHT)) return page;
    page.resize(BLOAD_HEADER_SIZE + static_cast<size_t>(mode_page_data_length(mode)), 0);
    const std::span<uint8_t> vram = std::span(page).subspan(BLOAD_HEADER_SIZE);
    for (size_t place = 0; place < 3 * 256; ++place) vram[mode.name_table + place] = static_cast<uint8_t>(place % 256);
    for (int32_t y = 0; y < HEIGHT; ++y)
        for (int32_t tile = 0; tile < WIDTH / TILE_SIDE; ++tile) {
            const size_t at = static_cast<size_t>(y) * WIDTH + static_cast<size_t>(tile) * TILE_SIDE;
            const auto row = values.subspan(at, TILE_SIDE);
            const uint8_t high = *std::max_element(row.begin(), row.end()) & 15;
            const uint8_t low = *std::min_element(row.begin(), row.end()) & 15;
            uint8_t pattern = 0;
            for (int k = 0; k < TILE_SIDE; ++k)
                if ((row[static_cast<size_t>(k)] & 15) == high && high != low) pattern = static_cast<uint8_t>(pattern | 0x80 >> k);
            const uint32_t offset = tile_row_offset(y, static_cast<uint8_t>(((y % 64) / TILE_SIDE) * 32 + tile));
            vram[mode.pattern_table + offset] = pattern;
            vram[mode.colour_table + offset] = static_cast<uint8_t>(high << 4 | low);
        }
    vram[mode.sprite_table] = mode.sprite_end;
    if (mode.basic_palette != 0) {
        const FullPaletteRecord record = full_palette_record(first_palette);
        std::copy(record.begin(), record.end(), vram.begin() + mode.basic_palette);
    }
    return page;
}
