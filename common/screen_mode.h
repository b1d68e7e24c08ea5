// The screens a picture can go to (the MSX2 bitmap screens below, and at the end
// the tile screens SCREEN 2 and 4 of common/tile_screen.h), each stated once: its size, how
// its pixels pack into bytes, where its pages sit in VRAM, its palette and the
// per-line change rule, its BLOAD files and their names, and what the VDP is
// set to for it. Converters, the decoder, the ROM and disk packer, the viewer's
// build and the emulator check take their facts from here.
//
//   screen  VDP mode    width  bits  pixel byte            colours          page in VRAM
//   5       GRAPHIC 4    256    4    [p0 hi | p1 lo]       16 registers     k x 8000h
//   6       GRAPHIC 5    512    2    [p0 p1 p2 p3] 2 bits  4 registers      k x 8000h
//   7       GRAPHIC 6    512    4    [p0 hi | p1 lo]       16 registers     k x 10000h
//   8       GRAPHIC 7    256    8    [G G G R R R B B]     256 fixed        k x 10000h
//   10, 11  GRAPHIC 7    256    8    [Y Y Y Y A | chroma]  YJK or register  k x 10000h
//   12      GRAPHIC 7    256    8    [Y Y Y Y Y | chroma]  YJK (common/yjk.h) k x 10000h
//
// SCREEN 12 is the MSX2+'s (V9958, R#25's YJK bit): each run of four pixels
// shares one chroma pair, each pixel its own 5-bit Y; no palette, no tables.
// SCREEN 10 and 11 (YJK and YAE bits; one mode for the VDP) take the attribute
// A: clear, a YJK pixel of 4-bit Y; set, palette register Y Y Y Y. Their palette
// changes from line to line as a palette screen's; BASIC keeps it at FA80h.
//
// Each screen is shown with 212 lines from one page, or interlaced with 424 lines
// from two pages: page 0 holds the even picture lines (field 0), page 1 the odd
// ones (field 1), shown in turn (R#9 interlace and even/odd, R#2 names page 1:
// 3Fh in all four screens; one page: R#2 = 1Fh). In openMSX a -raw -doublesize
// screenshot is 640 x 480 in every screen with the picture at 64, 28 as 512 x 424:
// a 256-wide pixel is two screenshot pixels, a line of 212 two screenshot lines.
//
// The palette of a palette screen may change from line to line (see
// msx_format.h for the tables): before the first two lines of a field the whole
// palette, then at most two registers before each further line, each one that
// the line before does not use. Register 0 is the backdrop (the border, R#7 = 0)
// and keeps one colour on every line.
//
// BLOAD files (FE, start, end, exec; see msx_format.h): each page is a file that
// BASIC's BLOAD "NAME.SC5",S puts into VRAM of the active page; where BASIC
// keeps the palette in the page (7680h for SCREEN 5 and 6, FA80h for 7, 10 and 11;
// none in 8 and 12),
// the one-page files carry the first line's palette there, so BASIC alone shows
// the picture with one palette. Today's SCREEN 7 interlaced files keep their own
// layout (end address D401h, no palette in the page; palettes in PL0 / PL1).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/msx_format.h"

struct ScreenMode {
    int screen = 7;             // BASIC's SCREEN number
    bool interlaced = true;     // two pages, 424 lines
    std::string_view name;      // "SCREEN 7 interlaced"
    int32_t width = 512;        // pixels a line
    int32_t height = 424;       // picture lines: 212, or 424 interlaced
    int pages = 2;              // 1, or 2 interlaced; page k shows field k
    int bits_per_pixel = 4;     // 2, 4 or 8; pixels fill a byte from the high bits
    int registers = 16;         // palette registers a pixel names; 0: fixed colours
    uint32_t page_vram_step = 0x10000;  // page k starts at VRAM address k x step
    uint16_t basic_palette = 0xFA80;    // where BASIC keeps the palette in a page; 0 for none
    uint8_t r0_mode = 0x0A;     // R#0's mode bits (M5 M4 M3 in bits 3..1)
    uint16_t page_file_end = 0xD401;    // BLOAD end address of a page file
    // Extensions of the page files (page 0, page 1) and of the palette tables.
    std::array<std::string_view, 2> page_extension{};
    std::array<std::string_view, 2> table_extension{};
    // Pixel aspect as a 50/60 Hz TV shows it (width : height of one pixel).
    int aspect_x = 8;
    int aspect_y = 7;
    // The V9958's R#25 colour bits the screen needs (YJK_BIT, YAE_BIT; 0 on an MSX2 screen).
    uint8_t r25 = 0;
    // The least machine that shows it: MSX version as the BIOS keeps it at 002Dh.
    uint8_t machine = MSX2;
    static constexpr uint8_t MSX1 = 0, MSX2 = 1, MSX2_PLUS = 2, TURBO_R = 3;
    static constexpr uint8_t YJK_BIT = 0x08, YAE_BIT = 0x10;
    // How the VDP reads the picture: a bitmap page, or (SCREEN 2 and 4) 8 x 8
    // tiles through the tables below (tile_screen.h has their layout).
    uint8_t layout = BITMAP;
    // Fixed colours (registers 0) of the TMS9918, SCREEN 2's 15, not SCREEN 8's bytes.
    bool tms_colours = false;
    // A tile screen's tables in VRAM, and the first Y of its sprite attribute
    // table, which ends the sprite list there (no sprite shows).
    uint16_t pattern_table = 0, name_table = 0, colour_table = 0, sprite_table = 0;
    uint8_t sprite_end = 0;
    static constexpr uint8_t BITMAP = 0, TILES = 1;
};

// SCREEN 2 and 4: 8 x 8 tiles, two colours to each 8-pixel row.
inline bool tile_screen(const ScreenMode& mode) { return mode.layout == ScreenMode::TILES; }

// SCREEN 10 and 11: a pixel byte is a YJK pixel or a palette register (yjk.h),
// the palette changing from line to line as on the palette screens.
constexpr bool yae_screen(const ScreenMode& mode) { return (mode.r25 & ScreenMode::YAE_BIT) != 0; }

// The register a pixel value shows: on a palette screen the value itself, on
// SCREEN 10/11 a palette pixel's (value >> 4); -1 for none (a YJK pixel, SCREEN 8).
int pixel_register(const ScreenMode& mode, uint8_t value);

// Every screen the tools know, SCREEN 7 interlaced (today's files) first.
std::span<const ScreenMode> screen_modes();

// The record for SCREEN `screen`, one page or interlaced; none for another number.
const ScreenMode* find_screen_mode(int screen, bool interlaced);

// The screen number a command line names ("12"), when some record has it; and
// the numbers the table knows, as a command's message lists them ("5, 6, 7, 8 or 12").
std::optional<int> screen_number_named(std::string_view text);
std::string screen_numbers_known();

// The default: SCREEN 7 interlaced.
const ScreenMode& default_screen_mode();

// Picture lines in a page (212).
int32_t lines_in_page(const ScreenMode& mode);
// Bytes a page line takes (128 or 256), and a page's picture bytes (lines x that;
// a tile screen: its tables, VRAM from 0 to the page file's end).
int32_t line_bytes(const ScreenMode& mode);
int32_t page_picture_bytes(const ScreenMode& mode);
// Pixels a byte holds (1, 2 or 4).
int pixels_per_byte(const ScreenMode& mode);

// Whether the VDP shows the mode's bytes as YJK runs (R#25's YJK bit: SCREEN 12,
// and 10 / 11 with the attribute), and whether they are SCREEN 8's fixed colours
// (no palette, no YJK, not the TMS9918's).
bool yjk_screen(const ScreenMode& mode);
bool fixed_colour_screen(const ScreenMode& mode);

// Pixel x of a page line as the VDP reads it: a register number (palette screens)
// or a colour byte (SCREEN 8). `line` holds line_bytes(mode) bytes.
uint8_t pixel_value(const ScreenMode& mode, std::span<const uint8_t> line, int32_t x);
// Puts pixel x's value (masked to the mode's bits) into the page line.
void put_pixel_value(const ScreenMode& mode, std::span<uint8_t> line, int32_t x, uint8_t value);

// SCREEN 8's fixed colour of a byte GGGRRRBB, as 3-bit levels: the two blue bits
// b show as the level the VDP gives them (0, 2, 4, 7 for b = 0..3).
MsxColour fixed_colour(uint8_t byte);
// The byte of SCREEN 8's fixed colour nearest to `levels`' own three bits
// (green and red as they are, blue to the nearest of the four).
uint8_t fixed_colour_byte(MsxColour levels);

// The BLOAD header of page `page`'s file for this mode.
BloadHeader page_file_header(const ScreenMode& mode);
// A page file's length, header included: VRAM from 0 to the end address (SCREEN 7
// interlaced: its picture lines alone, as today's files).
int64_t page_file_size(const ScreenMode& mode);
// A palette table's length, header included (0 for SCREEN 8, which has none).
int64_t table_file_size(const ScreenMode& mode);
