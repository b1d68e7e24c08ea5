// The interlaced converter's working state and its steps: line analysis, the
// first-line palette, the per-line palette changes, line output and the driver.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/files.h"
#include "common/msx_format.h"

// A colour as blue level x 64 + green level x 8 + red level (levels 0 to 7).
using Colour9 = int16_t;

constexpr Colour9 NO_COLOUR = -1;           // a register without a colour
constexpr int CODE_COUNT = 512;             // Colour9 codes 0 to 511
constexpr int REGISTER_COUNT = 16;          // SCREEN 7 palette registers
constexpr int MAX_WIDTH = 512;              // pixels per line the tables hold
constexpr int MAX_HEIGHT = 32767;           // lines are counted in 16 bits
constexpr int MAX_ROW_BYTES = 3 * MAX_WIDTH;        // a padded row of the widest picture
constexpr int FULL_PALETTE_BYTES = 2 * REGISTER_COUNT;

// File slots: the input and the preview stay open all run; the other two hold
// the current field's palette table and picture page.
constexpr int SLOT_INPUT = 0;
constexpr int SLOT_PREVIEW = 1;
constexpr int SLOT_PALETTE_TABLE = 2;
constexpr int SLOT_PAGE = 3;

using CodeTable = std::array<int16_t, CODE_COUNT>;
using RegisterTable = std::array<int16_t, REGISTER_COUNT>;
using PixelTable = std::array<int16_t, MAX_WIDTH>;

struct ConverterState {
    int16_t palette_budget = 14;   // colours of a field's first line
    int16_t changes_per_line = 2;  // registers a later line may change
    int32_t image_width = 0;
    int32_t image_height = 0;
    int16_t line_number = 0;       // 0 is the top line
    int64_t data_offset = 54;      // where the input's pixel rows start

    PixelTable row_blue{}, row_green{}, row_red{};  // input components AND 0xE0
    CodeTable colour_count{};
    int16_t max_count = 1;
    std::array<Colour9, CODE_COUNT> freq_list{};
    int16_t freq_length = 0;
    std::array<Colour9, CODE_COUNT> colour_map{};

    RegisterTable palette{}, in_use{};            // the registers of the previous line
    RegisterTable next_palette{}, next_in_use{};  // the registers of this line
    std::array<Colour9, CODE_COUNT> carry_list{};
    int16_t kept_count = 0;
    int16_t carry_length = 0;

    PixelTable out_blue{}, out_green{}, out_red{};  // output components, level x 32
    PixelTable out_register{};                      // the register each pixel shows
};

// The one record of the run (static storage).
extern ConverterState converter;

// Levels of a code, and the output component (level x 32) of each.
inline int blue_level(int code) { return (code & 0x1C0) / 64; }
inline int green_level(int code) { return (code & 0x38) / 8; }
inline int red_level(int code) { return code & 7; }
inline Colour9 colour_code(int blue, int green, int red) {
    return static_cast<Colour9>(2 * blue + green / 4 + red / 32);
}

// --- line analysis (line_analysis.cpp) ---
// Takes one line's 3 x image_width bytes (blue, green, red per pixel) into the
// row tables and counts its colours.
void take_line_pixels(ConverterState& s, std::span<const uint8_t> bytes);
// Black first, then every occurring code by falling count, ties by code.
void build_frequency_list(ConverterState& s);
// Reads line `line_number` from the input and does both of the above.
void analyse_line(ConverterState& s);

// --- merging (colour_merge.cpp) ---
int colour_distance(Colour9 a, Colour9 b);
// Merges entries of `list` into earlier ones until `length` is `target_length`;
// leaves in colour_map the colour that stands for every code.
void merge_colours(ConverterState& s, std::array<Colour9, CODE_COUNT>& list, int16_t& length,
                   int target_length, int lowest_merged, int lowest_moved, bool move_on_equal);

// --- first line of a field (first_palette.cpp) ---
void build_first_palette(ConverterState& s);

// --- later lines (line_palette.cpp) ---
// Kept colours, merging, new registers and output colours of the line.
void choose_line_palette(ConverterState& s);
// The line's registers become the current ones.
void adopt_line_palette(ConverterState& s);
// choose_line_palette, write_palette_records, adopt_line_palette.
void update_line_palette(ConverterState& s);

// --- palette table (palette_records.cpp) ---
std::array<uint8_t, 2> palette_entry_bytes(Colour9 colour);
// The line's palette-table bytes (32 or 6); returns their number.
int palette_record_bytes(const ConverterState& s, std::array<uint8_t, FULL_PALETTE_BYTES>& bytes);
void write_palette_records(const ConverterState& s);

// --- line output (line_output.cpp) ---
// The preview row, padding included; returns its length in bytes.
int preview_row_bytes(const ConverterState& s, std::array<uint8_t, MAX_ROW_BYTES>& bytes);
// Two pixels' registers per byte, the even pixel high; returns the byte count.
int page_row_bytes(const ConverterState& s, std::array<uint8_t, MAX_WIDTH / 2>& bytes);
// Where line `line` starts in a file whose rows begin at `base`.
int64_t line_row_offset(const ConverterState& s, int64_t base, int line);
void write_line_output(const ConverterState& s);
// A black preview row for a line that is never converted.
void write_blank_preview_row(const ConverterState& s, int line);

// --- BLOAD header (bload_header.cpp) ---
void write_bload_header(BinaryFile& file, uint16_t start_address, uint16_t end_address, uint16_t exec_address);

// --- driver (driver.cpp) ---
// Opens the named file and, when it is not empty, deletes and opens it again.
BinaryFile& open_emptied(const std::string& name, int slot);
void convert_line(ConverterState& s);
// The whole run on the named input; ends the program.
[[noreturn]] void run_converter(ConverterState& s, const std::string& input_name);
