// The interlaced converter's working state and its steps: line analysis, the
// first-line palette, the per-line palette changes, line output and the driver.
//
// The state is one record for the run made of parts with one meaning each; a
// step takes only the parts it reads (const) and writes:
//
//   part           holds                                            written by
//   RunSettings    the input's size and row start, colour budgets   the driver, once
//   LineColours    the line's pixels, counts, frequency list        line analysis
//   MergedColours  the line's colours after merging, colour map     the palette steps
//   Registers      previous line's, this line's, the changed ones   the palette steps
//   LineOutput     each pixel's output colour and register          the palette steps
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/classic/bmp_file.h"
#include "common/classic/files.h"
#include "common/msx_format.h"

// A colour as blue level x 64 + green level x 8 + red level (levels 0 to 7).
using Colour9 = int16_t;

constexpr Colour9 NO_COLOUR = -1;           // a register without a colour
constexpr int CODE_COUNT = 512;             // Colour9 codes 0 to 511
constexpr int REGISTER_COUNT = MSX_REGISTER_COUNT;
// The widest picture: the input check refuses anything wider, and every line
// table is sized by it, so the steps take the picture's width as it is.
constexpr int MAX_WIDTH = MSX_SCREEN_WIDTH;
constexpr int MAX_HEIGHT = 32767;             // lines are counted in 16 bits
constexpr int MAX_ROW_BYTES = 3 * MAX_WIDTH;  // a padded row of the widest picture

// File slots: the input and the preview stay open all run; the other two hold
// the current field's palette table and picture page.
constexpr int SLOT_INPUT = 0;
constexpr int SLOT_PREVIEW = 1;
constexpr int SLOT_PALETTE_TABLE = 2;
constexpr int SLOT_PAGE = 3;

using CodeTable = std::array<int16_t, CODE_COUNT>;
using ColourMap = std::array<Colour9, CODE_COUNT>;
using RegisterTable = std::array<int16_t, REGISTER_COUNT>;
using PixelTable = std::array<int16_t, MAX_WIDTH>;

// Distinct colours in order; the first `length` entries count.
struct ColourList {
    std::array<Colour9, CODE_COUNT> entries{};
    int16_t length = 0;
};

struct RunSettings {
    int32_t width = 0;             // at most MAX_WIDTH (the input check's limit)
    int32_t height = 0;
    BmpLayout input;               // where and in which order the input's rows are stored
    int16_t palette_budget = 14;   // colours of a field's first line
    int16_t changes_per_line = 2;  // registers a later line may change
};

// What line analysis finds in one input line; the palette steps only read it.
struct LineColours {
    PixelTable row_blue{}, row_green{}, row_red{};  // input components AND 0xE0
    CodeTable colour_count{};                       // pixels of each code; black's is max_count + 1
    int16_t max_count = 1;
    ColourList by_frequency;                        // black, then by falling count
};

// The palette step's choice: the line's colours after merging (on a later line
// the kept ones first), and the colour that stands for every code.
struct MergedColours {
    ColourList list;
    int16_t kept_count = 0;
    ColourMap colour_map{};
};

// One line's registers: the colour each holds and whether the line uses it.
struct RegisterSet {
    RegisterTable colour{};
    RegisterTable in_use{};
};

struct Registers {
    RegisterSet previous;  // the line before
    RegisterSet line;      // this line
    uint16_t changed = 0;  // bit r: register r takes a new colour for this line
};

inline bool register_changed(const Registers& registers, int r) { return (registers.changed >> r & 1) != 0; }
// A register the line before uses, or one this line gives a new colour; a new
// colour may only go into a register that is neither.
inline bool register_taken(const Registers& registers, int r) {
    return registers.previous.in_use[r] != 0 || register_changed(registers, r);
}

// The line as it is written: output components (level x 32) and registers.
struct LineOutput {
    PixelTable out_blue{}, out_green{}, out_red{};
    std::array<uint8_t, MAX_WIDTH> out_register{};  // the register each pixel shows
};

struct ConverterState {
    RunSettings run;
    LineColours colours;
    MergedColours merged;
    Registers registers;
    LineOutput output;
};

// The one record of the run (static storage).
extern ConverterState converter;

// Levels of a code, and the output component (level x 32) of each.
inline int blue_level(int code) { return (code & 0x1C0) / 64; }
inline int green_level(int code) { return (code & 0x38) / 8; }
inline int red_level(int code) { return code & 7; }
// The code of a pixel from its component bytes already cut to their top 3 bits
// (multiples of 32, as the row tables hold them).
inline Colour9 colour_code(int blue_byte, int green_byte, int red_byte) {
    return static_cast<Colour9>(2 * blue_byte + green_byte / 4 + red_byte / 32);
}
// A code as the MSX holds it; NO_COLOUR comes out as level 7 throughout.
inline MsxColour msx_colour(Colour9 code) {
    const auto bits = static_cast<uint16_t>(code);
    return {static_cast<uint8_t>(red_level(bits)), static_cast<uint8_t>(green_level(bits)),
            static_cast<uint8_t>(blue_level(bits))};
}

// --- line analysis (line_analysis.cpp) ---
// Takes one line's bytes (blue, green, red per pixel, at most MAX_WIDTH pixels)
// into the row tables and counts its colours.
void take_line_pixels(std::span<const uint8_t> bytes, LineColours& colours);
// Black first, then every occurring code by falling count, ties by code.
void build_frequency_list(LineColours& colours);
// Reads picture line `line` from the input and does both of the above.
void analyse_line(const RunSettings& run, int line, LineColours& colours);

// --- merging (colour_merge.cpp) ---
int colour_distance(Colour9 a, Colour9 b);
struct MergeRule {
    int target_length;
    int lowest_merged;   // entries before it are never absorbed
    int lowest_moved;    // an absorber never moves in front of it
    bool move_on_equal;  // an absorber also moves past equal counts
};
// Merges entries of `list` into earlier ones until its length is the target.
// `counts` holds the pixels of each listed code; an absorber gains the absorbed
// one's. `colour_map` is left with the colour that stands for every code.
void merge_colours(ColourList& list, CodeTable& counts, ColourMap& colour_map, const MergeRule& rule);

// --- first line of a field (first_palette.cpp) ---
void build_first_palette(const RunSettings& run, const LineColours& colours, MergedColours& merged,
                         RegisterSet& line_registers, LineOutput& output);

// --- later lines (line_palette.cpp) ---
// Kept colours, merging, new registers and output colours of the line: reads the
// previous registers, writes this line's and the changed mask.
void choose_line_palette(const RunSettings& run, const LineColours& colours, MergedColours& merged,
                         Registers& registers, LineOutput& output);
// The line's registers become the previous ones for the next line.
void adopt_line_palette(Registers& registers);

// --- palette table (palette_records.cpp) ---
// The table record before picture line `line` (32 or 6 bytes, see msx_format.h);
// returns its length.
int palette_record_bytes(int line, const Registers& registers, std::array<uint8_t, FULL_PALETTE_SIZE>& bytes);
void write_palette_records(int line, const Registers& registers);

// --- line output (line_output.cpp) ---
// The preview row, padding included; returns its length in bytes.
int preview_row_bytes(int32_t width, const LineOutput& output, std::array<uint8_t, MAX_ROW_BYTES>& bytes);
// The line's page bytes; returns their number.
int page_row_bytes(int32_t width, const LineOutput& output, std::array<uint8_t, MAX_WIDTH / 2>& bytes);
void write_line_output(const RunSettings& run, int line, const LineOutput& output);
// A black preview row for a line that is never converted.
void write_blank_preview_row(const RunSettings& run, int line);

// --- driver (driver.cpp) ---
// Opens the named file and, when it is not empty, deletes and opens it again.
BinaryFile& open_emptied(const std::string& name, int slot);
void convert_line(ConverterState& s, int line);
// The whole run on the named input; ends the program.
[[noreturn]] void run_converter(ConverterState& s, const std::string& input_name);
