// Reads back the four BLOAD files of the interlaced converter (two SCREEN 7 pages
// and two palette-change tables) and rebuilds the picture an MSX2 shows from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using MsxBytes = std::vector<uint8_t>;

// The BLOAD files do not say how big the picture is; the pipeline's size is the default.
constexpr int32_t MSX_DEFAULT_WIDTH = 512;
constexpr int32_t MSX_DEFAULT_HEIGHT = 424;
constexpr int32_t MSX_MAX_SIDE = 32767;
constexpr int BLOAD_HEADER_SIZE = 7;
constexpr int FULL_PALETTE_SIZE = 32;   // 16 registers x 2 bytes
constexpr int CHANGE_RECORD_SIZE = 6;   // two entries: register, red*16+blue, green

// File names as the converter writes them; index 0 is field 0 (even lines).
constexpr std::string_view MSX_PAGE_NAMES[2] = {"out514.sc7", "out514.s17"};
constexpr std::string_view MSX_TABLE_NAMES[2] = {"paldump0", "paldump1"};
constexpr std::string_view MSX_PREVIEW_NAME = "out522.bmp";

struct MsxGeometry {
    int32_t width = MSX_DEFAULT_WIDTH;
    int32_t height = MSX_DEFAULT_HEIGHT;
};

// The four files' contents, whole, headers included.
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

struct MsxPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<MsxColour> pixels;  // width x height, top line first; pixels no page holds are black
};

// The outcome of a decode: the problems found (empty when every file fits), else the picture.
struct MsxDecoding {
    std::vector<std::string> problems;
    MsxPicture picture;
    bool palette_loaded[2] = {false, false};  // false: the field had no full palette (one line only)
};

enum class LevelScale { Times32, Full };  // level x 32 (as the preview), or level x 255 / 7

// Lines in each field: the bottom line of an odd height belongs to neither.
int32_t lines_in_field(int32_t height);

// Bytes of palette-table data before picture line `line` (the first line of a field has none).
int32_t table_record_size(int32_t line);

int64_t expected_page_length(MsxGeometry geometry);
int64_t expected_table_length(MsxGeometry geometry, int field);

// Every way in which the files do not fit a picture of this size, one message each.
std::vector<std::string> check_msx_files(const MsxFiles& files, MsxGeometry geometry);

// Checks the files and, when they fit, rebuilds both fields into one interleaved picture.
MsxDecoding decode_msx_files(const MsxFiles& files, MsxGeometry geometry);

// A palette register's colour from its two bytes (red*16+blue, green); unused bits ignored.
MsxColour palette_entry_colour(uint8_t red_blue, uint8_t green);

uint8_t scaled_level(uint8_t level, LevelScale scale);

// The picture as a classic 24-bit BMP (54-byte header, padded rows, bottom row first).
MsxBytes msx_picture_bmp(const MsxPicture& picture, LevelScale scale);

// Width and height from a BMP header (the converter's preview), if it has one.
std::optional<MsxGeometry> bmp_geometry(const MsxBytes& bmp);
