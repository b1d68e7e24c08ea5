// sc7convert's state and steps: the command line, fitting a picture to the MSX2
// screen, resizing it while its rows are read, the conversion routes, the output
// names and files, and the run over many pictures.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/failure.h"
#include "common/msx_format.h"
#include "common/picture_set.h"
#include "common/screen_mode.h"
#include "common/rgb_image.h"
#include "decode/picture_reader.h"
#include "quality/quality.h"
#include "tools/msxdecode.h"

enum class FitMode { Fit, Fill, Stretch };
enum class Route { Classic, Quality };

struct ConvertOptions {
    const ScreenMode* mode = &default_screen_mode();  // --screen, --interlace / --no-interlace
    FitMode fit = FitMode::Fit;
    Route route = Route::Quality;
    QualityOptions quality;  // --dither and --strength, for the quality route
    Background background;
    bool read_ahead = false;  // decode on a second thread (one picture alone: a core to spare)
    bool rom = false;         // --rom: also STEM.ROM, the picture as an MSX2 cartridge
    bool disk = false;        // --disk: also STEM.DSK, the picture on an MSX2 boot disk
    bool force = false;       // --force: replace files of the outputs' names that are not ours
    bool single_sided = false;  // --disk-size 360: the disk is a 360 KB one, else 720 KB
    int seconds = 0;            // --seconds: a slideshow's time a picture; 0: until a key
};

struct Options {
    ConvertOptions convert;
    std::string output_folder = ".";
    std::vector<std::string> inputs;
    int jobs = 0;  // 0: one per core
    bool help = false;
    bool version = false;
    bool fit_given = false;  // one of --fit, --fill, --stretch was given
    int screen = 7;          // --screen
    int interlace = -1;      // --interlace 1, --no-interlace 0, -1 neither
    bool strength_given = false;
    bool refine_given = false;  // --refine or --shimmer: refused by a screen without registers
    bool thorough_given = false;  // --thorough: refused where no palette schedule is chosen
    bool seconds_given = false;
    bool disk_size_given = false;
};

// --- the command line (options.cpp) ---
// The options, or the refusal in words ("bad --screen '3' (use ...)"), naming no file.
Result<Options> parse_options(int argc, const char* const* argv);
void print_usage(std::FILE* to);

// --- fitting (fit.cpp) ---
// Each mode's pixel has the record's aspect (SCREEN 7 interlaced: 8/7 as wide as high).

struct Rect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// What part of an upright picture of width x height goes where on the screen.
struct Placement {
    Rect source;  // in the upright picture
    Rect target;  // in the mode's screen (512 x 424 for SCREEN 7 interlaced)
};

// The screen shows the same area in every mode; its pixels are the mode's.
Placement place_picture(int32_t width, int32_t height, FitMode fit, const ScreenMode& mode = default_screen_mode());

// The stored-picture rectangle that an upright one covers.
Rect stored_rect(const Rect& upright, int orientation, int32_t stored_width, int32_t stored_height);

// --- resizing while reading (area_resize.cpp) ---
// Exact: area averaging in integers, the same bytes on every platform (the
// quality route and the web page); Classic: the resizer's own, for --classic.
enum class Averaging { Exact, Classic };

// Reads the picture's rows and resizes the stored rectangle `source` to width x
// height by area averaging, a line to the new width as each row arrives, then
// the columns; with `read_ahead` the rows are decoded on a thread of their own.
// Fails, naming the picture, when a row cannot be read.
Status resize_rows(PictureReader& reader, const Rect& source, int32_t width, int32_t height, bool read_ahead,
                   Averaging averaging, RgbImage& resized);

// --- the screen picture (screen.cpp) ---
// The mode's screen in the background colour with the resized, upright picture at `at`.
RgbImage screen_with_picture(const RgbImage& picture, const Rect& at, const ScreenMode& mode, const Background& background);

// The picture file resized and placed on the mode's screen of the background
// colour, upright; the failure names the file.
Result<RgbImage> screen_picture(const std::string& path, const ConvertOptions& options);

// --- conversion (classic_route.cpp, route.cpp) ---
struct Conversion {
    const ScreenMode* mode = &default_screen_mode();
    MsxFiles files;
    MsxPicture preview;  // the mode's size, top line first, as the converter chose its colours
    MsxColour border;    // the background in MSX levels: SCREEN 8's border (palette screens hold it in register 0)
};

// The screen as a classic 24-bit BMP (54-byte header, bottom row first).
std::vector<uint8_t> screen_bmp(const RgbImage& screen);

// The three-program route: the quantiser and the interlaced converter run on
// the screen picture in a private folder, in a child process of their own.
// The failures name nothing: the caller names the picture.
Result<Conversion> convert_classic(const RgbImage& screen);

// The quality converter on the screen picture, with the options' mode, dither and background.
Result<Conversion> convert_quality_route(const RgbImage& screen, const ConvertOptions& options);

// The route the options name.
Result<Conversion> convert_screen(const RgbImage& screen, const ConvertOptions& options);

// --- names (short_names.cpp) ---
// The input's name without folder and extension, as an MSX-DOS name of at most 8 characters.
std::string short_stem(std::string_view input_path);
// One stem per input, in order; a stem already taken becomes STEM~1, STEM~2, ...
std::vector<std::string> unique_stems(const std::vector<std::string>& inputs);

// A picture's files (common/picture_set.h); the ROM and disk only where asked for.
using OutputNames = PictureSet;
// SCREEN 7 interlaced's names: STEM.SC7, .S17, .PL0, .PL1, .PNG, .PRV.PNG.
OutputNames output_names(const std::string& stem);
// The names of the options' mode, with the MSX2 outputs that the options ask for.
OutputNames output_names(const std::string& stem, const ConvertOptions& options);

// --- the picture for the machine (machine_files.cpp) ---
// The cartridge ROM and the boot disk image, packed as sc7rom packs them, with
// the first-line palettes from the converter's preview.
Status machine_files(const OutputNames& names, const Conversion& conversion, MsxBytes& rom, MsxBytes& disk,
                     bool single_sided = false);

// --- many pictures on one cartridge or disk (show.cpp) ---
// The names of the slideshow that --rom and --disk make of several pictures.
inline constexpr const char* SHOW_ROM_NAME = "SLIDES.ROM";
inline constexpr const char* SHOW_DISK_NAME = "SLIDES.DSK";
// Once every picture is converted (STEM's files in the output folder): the
// slideshow of them all in this order, as the options ask; the exit status.
int make_show(const Options& options, const std::vector<std::string>& stems);
// Whether the run makes a slideshow: several pictures and --rom or --disk.
bool makes_show(const Options& options);
// The options each picture is converted with: in a show, no ROM or disk of its own.
ConvertOptions picture_options(const Options& options);

// --- the PNGs (picture_pngs.cpp) ---
// STEM.PNG, the files decoded as the MSX shows them, and STEM.PRV.PNG, the
// converter's preview; fails when the files do not decode.
Status picture_pngs(const Conversion& conversion, MsxBytes& view, MsxBytes& preview);

// --- which files are ours (ownership.cpp) ---
// The tEXt "Software" that marks sc7convert's PNGs.
#define SOFTWARE_MARK "sc7convert"

// One output: its name and bytes; how many leading bytes are a header that a
// file of ours starts with too; whether it is a PNG (known by its mark instead).
struct OutputFile {
    const std::string* name = nullptr;
    const MsxBytes* bytes = nullptr;
    size_t header = 0;
    bool png = false;
};

bool png_carries_our_mark(const std::vector<uint8_t>& png);

// Fails as "path: exists, not written by sc7convert (...)" for the first output
// whose name holds a file that sc7convert did not write (see ownership.cpp); ok
// when all may be written. `view` is the set's STEM.PNG.
Status foreign_output(const std::string& folder, const std::string& view, const std::vector<OutputFile>& files);

// --- outputs (outputs.cpp) ---
// The mode's page and table files and the two PNGs in `folder` (and the ROM and disk the names ask for), each
// staged under a temporary name and renamed only when all are written; a file
// of one of the names that sc7convert did not write is refused unless `force`. On
// success the break signals stay held (a worker ends right after), so that a
// break cannot end the worker as unfinished once its files have their names.
// The failure names the file that could not be written, or nothing.
Status write_outputs(const std::string& folder, const OutputNames& names, const Conversion& conversion, bool force,
                     bool single_sided = false);

// --- the order of work (picture_size.cpp) ---
// Width x height from the file's header (PNG, JPEG or BMP); 0 when it says none.
uint64_t picture_pixels(const std::string& path);

// --- one picture, many pictures (batch.cpp) ---
// Converts one file; the failure names the input (with the output that failed in its cause).
Status convert_picture_file(const std::string& input, const std::string& folder, const std::string& stem,
                                 const ConvertOptions& options);

// Every input, on `jobs` worker processes; the exit status.
int convert_all(const Options& options);
