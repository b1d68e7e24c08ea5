// SCREEN 2 (TMS9918 GRAPHIC 2) and SCREEN 4 (V9938 GRAPHIC 3): 256 x 192 in
// 8 x 8 tiles, the screen cut in three thirds of 256 x 64, each with its own
// 256 patterns. In VRAM (addresses from the screen-mode record):
//
//   name table    1800h  one byte per tile place, 32 a tile line: the tile
//                        shown there, a number 0..255 within its third
//   patterns      0000h  third t, tile n, row r (0..7) at t x 800h + n x 8 + r:
//                        one byte, bit 7 the left pixel; 1 shows the foreground
//   colours       2000h  at the same offset: foreground in the high nibble,
//                        background in the low one
//
// Every 8-pixel row of a tile shows at most two colours. Our page files name
// tile n at place n of each third (name table byte k = k mod 256). A colour is
// a palette register (SCREEN 4) or one of the TMS9918's fixed colours
// (SCREEN 2; 0 is transparent and shows the backdrop, R#7).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/msx_format.h"
#include "common/screen_mode.h"

constexpr int TILE_SIDE = 8;
constexpr uint8_t TMS_TRANSPARENT = 0;

using ShownColour = std::array<uint8_t, 3>;  // red, green, blue as the screen shows them, 0..255

// The TMS9918's colour `code` (0..15) as openMSX shows it on its MSX1 machines
// (both TMS99X8A and TMS9929A there, saturation 54); 0 shows as 1, black, as
// the viewer's backdrop never is transparent.
ShownColour tms_colour(uint8_t code);

// The fixed colour (1..15, never the transparent 0) nearest to `shown`, by squared RGB distance.
uint8_t nearest_tms_code(ShownColour shown);

// Offset of the pattern (and colour) byte of pixel row y of the tile named `name`,
// from the start of the pattern (colour) table.
inline uint32_t tile_row_offset(int32_t y, uint8_t name) {
    return static_cast<uint32_t>(y / 64) * 0x800 + uint32_t{name} * 8 + static_cast<uint32_t>(y % 8);
}

// The colour the VDP shows at (x, y) of a tile screen from its VRAM `vram`
// (from address 0, at least page_picture_bytes(mode) bytes; with fewer, 0).
uint8_t tile_pixel_value(const ScreenMode& mode, std::span<const uint8_t> vram, int32_t x, int32_t y);

// Whether each 8-pixel row of `values` (width x height, top line first) has at
// most two values: what a tile screen can show.
bool rows_of_two(std::span<const uint8_t> values, int32_t width, int32_t height);

// A tile screen's page file (VRAM 0 to the record's end) from one colour per pixel,
// 256 x 192, each row of 8 pixels at most two colours: names 0..255 in each
// third, the row's larger colour the foreground, the sprite list ended at once
// and, where BASIC keeps it (SCREEN 4: 1B80h), `first_palette`. With fewer
// values, or a row of three colours, the page is its header alone.
MsxBytes encode_tile_page(const ScreenMode& mode, std::span<const uint8_t> values, const MsxPalette& first_palette);
