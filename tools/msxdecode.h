// Reads back the four BLOAD files of the interlaced converter (two SCREEN 7 pages
// and two palette-change tables) and rebuilds the picture an MSX2 shows from them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/msx_format.h"
#include "common/picture_set.h"
#include "common/screen_mode.h"

// The BLOAD files do not say how big the picture is; the pipeline's size is the default.
constexpr int32_t MSX_DEFAULT_WIDTH = 512;
constexpr int32_t MSX_DEFAULT_HEIGHT = 424;
constexpr int32_t MSX_MAX_SIDE = 32767;

struct MsxGeometry {
    int32_t width = MSX_DEFAULT_WIDTH;
    int32_t height = MSX_DEFAULT_HEIGHT;
};

struct MsxPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<MsxColour> pixels;  // width x height, top line first; pixels no page holds are black
    // Where the screen's colours are no MSX2 levels (the YJK screens' five bits, SCREEN 2's
    // fixed colours): red, green, blue as shown, 0..255, 3 x width x height, top
    // line first; `pixels` then empty (YJK) or their nearest levels (SCREEN 2).
    std::vector<uint8_t> shown;
};

// The outcome of a decode: the problems found (empty when every file fits), else the picture.
struct MsxDecoding {
    std::vector<std::string> problems;
    MsxPicture picture;
    bool palette_loaded[2] = {false, false};  // false: the field had no full palette (one line only)
};

enum class LevelScale { Times32, Full };  // level x 32 (as the preview), or level x 255 / 7

// The names a problem is told under: reduc2's, unless the files have their own.
struct MsxFileNames {
    std::string page[2] = {std::string(MSX_PAGE_NAMES[0]), std::string(MSX_PAGE_NAMES[1])};
    std::string table[2] = {std::string(MSX_TABLE_NAMES[0]), std::string(MSX_TABLE_NAMES[1])};
};

// Every way in which the files do not fit a picture of this size, one message each.
std::vector<std::string> check_msx_files(const MsxFiles& files, MsxGeometry geometry, const MsxFileNames& names = {});

// Checks the files and, when they fit, rebuilds both fields into one interleaved picture.
MsxDecoding decode_msx_files(const MsxFiles& files, MsxGeometry geometry, const MsxFileNames& names = {});

// --- every screen mode (msxdecode_modes.cpp) ---
// A picture set's page and table names as problems name them.
MsxFileNames file_names_of(const PictureSet& set);

// Every way in which the files do not fit the mode's files: a page's BLOAD header
// and length (page_file_size), the palette kept at BASIC's address (the table's
// first palette), each table's header and length, a change entry naming a
// register past the mode's; one message each, under the names (or the mode's own
// with the stem PICTURE). SCREEN 7 interlaced is today's 512 x 424 check.
std::vector<std::string> check_msx_files(const ScreenMode& mode, const MsxFiles& files, const MsxFileNames* names = nullptr);

// What the MSX2 shows of the files in `mode`: mode.width x mode.height, page k's
// line i as picture line i (one page) or 2i + k (interlaced); a palette mode's
// pixels through its tables, as the one-mode decoder replays them, SCREEN 8's
// bytes as their fixed colours, SCREEN 12's runs as the V9958 shows them (into
// `shown`); a tile screen's through its name, pattern and colour tables
// (SCREEN 2: the TMS9918's colours, transparent 0 as black, into `shown`).
MsxDecoding decode_msx_files(const ScreenMode& mode, const MsxFiles& files, const MsxFileNames* names = nullptr);

uint8_t scaled_level(uint8_t level, LevelScale scale);

// The picture as a classic 24-bit BMP (54-byte header, padded rows, bottom row
// first); a picture with `shown` colours takes them as they are, whatever the scale.
MsxBytes msx_picture_bmp(const MsxPicture& picture, LevelScale scale);

// The picture's red, green, blue values, 3 x width x height: a YJK picture's
// shown values, else each level scaled.
std::vector<uint8_t> picture_rgb(const MsxPicture& picture, LevelScale scale);

// Width and height from a BMP header (the converter's preview), if it has one.
std::optional<MsxGeometry> bmp_geometry(const MsxBytes& bmp);
