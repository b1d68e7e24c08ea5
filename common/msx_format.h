// The files the MSX2 loads: two SCREEN 7 pages and two palette tables, each a
// BLOAD file. This is the one statement of their layout; the converters write
// through it and the decoder, the ROM packer and the tests read through it.
//
// BLOAD header (7 bytes, little-endian words):
//
//   +----+-------+-------+-------+
//   | FE | start |  end  | exec  |      page:    FE 00 00 01 D4 00 00
//   +----+-------+-------+-------+      paldump0: FE 00 A0 00 A8 00 00
//     0    1..2    3..4    5..6         paldump1: FE 00 A8 00 B0 00 00
//
// Page (out514.sc7 holds field 0 = picture lines 0, 2, 4, ...; out514.s17 field 1):
//
//   header | field line 0 | field line 1 | ... | field line lines_in_field - 1
//            width / 2 bytes each (256 at 512 pixels): pixel 2k in the high
//            nibble, pixel 2k+1 in the low nibble, each a register number 0..15;
//            an odd width's last pixel is in no byte.
//
// Palette table (paldump0 for field 0, paldump1 for field 1), one record before
// each field line but the first:
//
//   header | full palette | change | change | ... | change
//            32 bytes       6 bytes, one for each further field line
//            (the palette of
//            field line 1)
//
//   full palette: 16 registers x 2 bytes, register 0 first;
//   change:       two entries of 3 bytes: register number, then the value;
//   value:        byte 0 = red x 16 + blue, byte 1 = green (levels 0..7).
//
// The record kind goes by picture line: lines 2 and 3 (field line 1) carry the
// full palette, and so does every line whose number AND 510 is 2 (514, 515,
// 1026, ...), which only pictures taller than 512 lines reach.
//
// The machine loads the full palette before the field's first line, so that
// line shows with field line 1's palette; each change is written while the line
// before it is drawn, which is why a converter only changes a register that the
// line before does not use.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using MsxBytes = std::vector<uint8_t>;

constexpr int BLOAD_HEADER_SIZE = 7;
constexpr int MSX_REGISTER_COUNT = 16;
constexpr int FULL_PALETTE_SIZE = 32;   // 16 registers x 2 bytes
constexpr int CHANGE_ENTRY_SIZE = 3;    // register, red*16+blue, green
constexpr int CHANGES_PER_RECORD = 2;
constexpr int CHANGE_RECORD_SIZE = CHANGES_PER_RECORD * CHANGE_ENTRY_SIZE;
constexpr int32_t MSX_SCREEN_WIDTH = 512;
constexpr int32_t MSX_SCREEN_HEIGHT = 424;  // both fields of 212 lines

// Load addresses in the BLOAD headers: the pages go to VRAM address 0 of the
// active page (the end address is fixed at D401 whatever the length), the tables
// to RAM at A000 and A800.
constexpr uint16_t PAGE_LOAD_START = 0x0000;
constexpr uint16_t PAGE_LOAD_END = 0xD401;
constexpr uint16_t TABLE_LOAD_START[2] = {0xA000, 0xA800};
constexpr uint16_t TABLE_LOAD_END[2] = {0xA800, 0xB000};

// File names as the converter writes them; index 0 is field 0 (even lines).
constexpr std::string_view MSX_PAGE_NAMES[2] = {"out514.sc7", "out514.s17"};
constexpr std::string_view MSX_TABLE_NAMES[2] = {"paldump0", "paldump1"};
constexpr std::string_view MSX_PREVIEW_NAME = "out522.bmp";

using BloadHeader = std::array<uint8_t, BLOAD_HEADER_SIZE>;

// The four files' contents, whole, headers included; index 0 is field 0.
struct MsxFiles {
    MsxBytes page[2];   // out514.sc7, out514.s17
    MsxBytes table[2];  // paldump0, paldump1
};

// One colour as the MSX2 holds it: three levels of 0 to 7.
struct MsxColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    bool operator==(const MsxColour&) const = default;
};

using MsxPalette = std::array<MsxColour, MSX_REGISTER_COUNT>;

// One change entry: a register and the colour it takes.
struct PaletteChange {
    uint8_t reg = 0;
    MsxColour colour;
};

BloadHeader bload_header_bytes(uint16_t start_address, uint16_t end_address, uint16_t exec_address);
// The first bytes of a file as messages show them: "FE 00 00 01 D4 00 00" (at
// most the header's 7, fewer when the file is shorter).
std::string header_hex(std::span<const uint8_t> bytes);
BloadHeader page_bload_header();
BloadHeader table_bload_header(int field);

// A register's value bytes (red*16+blue, green) and back; bits above a level are ignored.
std::array<uint8_t, 2> palette_value_bytes(MsxColour colour);
MsxColour palette_entry_colour(uint8_t red_blue, uint8_t green);

// Lines in each field: the bottom line of an odd height belongs to neither.
int32_t lines_in_field(int32_t height);
int32_t page_bytes_per_line(int32_t width);
// Bytes of palette-table data before picture line `line` (0 before a field's first line).
int32_t table_record_size(int32_t line);

int64_t expected_page_length(int32_t width, int32_t height);
int64_t expected_table_length(int32_t height, int field);

// Level as an MSX2 shows it on a screen: level x 255 / 7, rounded (0 36 73 109 146 182 219 255).
uint8_t shown_level(uint8_t level);

// --- writing records ---
// Writers that go line by line use these; the whole-file writers below do too.

using FullPaletteRecord = std::array<uint8_t, FULL_PALETTE_SIZE>;
using ChangeRecord = std::array<uint8_t, CHANGE_RECORD_SIZE>;

FullPaletteRecord full_palette_record(const MsxPalette& palette);
ChangeRecord change_record(const std::array<PaletteChange, CHANGES_PER_RECORD>& changes);
// One field line of a page from one register number per pixel (0..15); writes
// page_bytes_per_line(registers.size()) bytes to the front of `bytes`, which must
// hold them, and returns their number.
int32_t encode_page_line(std::span<const uint8_t> registers, std::span<uint8_t> bytes);

// --- writing whole files in memory ---

// A page from one register number per pixel, field line by field line
// (`registers` holds lines x width entries, each 0..15; with fewer, or a
// negative size, the page is its header alone).
MsxBytes encode_page(std::span<const uint8_t> registers, int32_t width, int32_t lines);

// A palette table from each field line's palette and changes. Index i of both
// spans is field line i; line 0 has no record and is not read. Where the record
// is a full palette, `palettes[i]` is written; otherwise `changes[i]`.
MsxBytes encode_table(int field, std::span<const MsxPalette> palettes,
                      std::span<const std::array<PaletteChange, CHANGES_PER_RECORD>> changes);

// --- a page of any bitmap screen (screen_mode.h) ---

struct ScreenMode;

// Bytes a page file of the mode holds after its header: up to and with the BLOAD
// end address (SCREEN 7 interlaced: its 212 lines alone, as encode_page writes).
int64_t mode_page_data_length(const ScreenMode& mode);

// A page file of the mode from one value per pixel (a register number, or a
// SCREEN 8 colour byte), lines_in_page(mode) x mode.width of them: the header,
// the lines packed as the VDP reads them, and where BASIC keeps the palette in
// the page (not for SCREEN 7 interlaced) zeros up to it and there
// `first_palette`, so that BLOAD ,S and COLOR=RESTORE show the page alone. With
// fewer values the page is its header alone.
MsxBytes encode_mode_page(const ScreenMode& mode, std::span<const uint8_t> values, const MsxPalette& first_palette);
