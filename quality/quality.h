// The quality converter: a true-colour picture to the MSX files of a bitmap
// screen (screen_mode.h): by default the same four files as the interlaced
// converter writes (two SCREEN 7 pages, two palette tables), with colours chosen
// against the picture as the MSX2 shows them, not the cut bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/msx_format.h"
#include "common/rgb_image.h"
#include "common/screen_mode.h"

// Where Floyd-Steinberg error goes down: nowhere (no dithering), to the next line
// of the same field, or to the next line of the frame (the other field).
enum class Dither { None, Field, Frame };

// The strength each mode has unless one is given: chosen by measurement (see README).
float default_strength(Dither dither);
// The same for a mode: four registers take 0.4 (more dither noise there costs
// more PSNR than the blur gains), SCREEN 2 0.085 (its rows refined after the
// dither, tile_refine.cpp), every other mode default_strength's.
float mode_default_strength(const ScreenMode& mode, Dither dither);
// The shimmer weight each mode has unless one is given: the field dither's
// keeps flicker down, the frame dither's is the sharp one (see README).
float default_shimmer(Dither dither);

struct QualityOptions {
    static constexpr float MODE_STRENGTH = -1.0f;
    Dither dither = Dither::Field;
    // Share of each pixel's error that is diffused, 0 to 1 (above 1: 1); below 0
    // or not a number: the mode's own, default_strength(dither).
    float strength = MODE_STRENGTH;
    int changes_per_line = CHANGES_PER_RECORD;  // register changes a line may make, 0 to 2 (for measuring)
    // The colour of the border: the backdrop register holds it on every line of
    // both fields (pixels may use it, no line changes it).
    MsxColour background{};
    // The screen the files are for; a picture must be its size (SCREEN 7
    // interlaced, the default, also takes the smaller sizes below). With one
    // page, frame and field both send the error to the next line: frame is field.
    const ScreenMode* mode = &default_screen_mode();
    // Weight of the flicker between the fields against sharpness as a still, in
    // the refinement after the dither; below 0 or not a number: default_shimmer(dither).
    float shimmer = MODE_STRENGTH;
    bool refine = true;  // each pixel's register chosen again after the dither; false: the dither's as they are
    // A dithered line's changes priced on spread targets and the two registers
    // it leaves for the next line chosen by trial dithers (about twice the time).
    bool thorough = false;
    // SCREEN 10/11: plain YJK, each run's J, K from its mean colour (the simplest conversion, to measure against).
    bool simplest = false;
};

// The register the viewer shows as the border (R#7): fixed at the background.
constexpr int BACKDROP_REGISTER = 0;

// The MSX colour nearest to an 8-bit RGB colour, channel by channel.
MsxColour nearest_colour(uint8_t red, uint8_t green, uint8_t blue);

struct QualityResult {
    MsxFiles files;
    // width x height, top line first, as the files show it: a palette screen's
    // and SCREEN 8's levels, SCREEN 2's nearest levels; empty for a YJK screen
    // (SCREEN 10, 11, 12), which has `shown` instead.
    std::vector<MsxColour> preview;
    // Where the screen's colours are no MSX2 levels (YJK's five bits, SCREEN 2's
    // fixed colours): red, green, blue as shown, 0..255, 3 x width x height, top
    // line first; empty for the others.
    std::vector<uint8_t> shown;
};

// Sizes the converter takes: an even width of 2 to 512 and an even height of 4
// to 512 (every line in a field, one full palette per field). Fails with the
// refusal as the cause ("width 7 is not an even number from 2 to 512").
Status quality_size_refusal(int64_t width, int64_t height);

// The same for a mode: SCREEN 7 interlaced as above, another exactly its own size.
Status mode_size_refusal(const ScreenMode& mode, int64_t width, int64_t height);

// Converts the picture (normally the mode's size). Fails, throwing nothing, for
// a size that mode_size_refusal refuses or pixels that do not match the size.
Result<QualityResult> convert_quality(const RgbImage& picture, const QualityOptions& options);

// Whether the refinement after the dither works on the screen: the bitmap palette
// screens. SCREEN 8 and 12 have no registers, a tile row would take a third
// colour, and SCREEN 10/11's dither chooses YJK or register for each pixel itself.
bool mode_refines(const ScreenMode& mode);
// Why an asked-for refinement (--refine, --shimmer) is refused on the screen
// (the cause, naming --refine); ok where it works.
Status refine_refusal(const ScreenMode& mode);

std::optional<Dither> dither_named(const std::string& name);
// A strength as written on a command line: a number from 0 to 1 and nothing
// else (an empty text is none), else none.
std::optional<float> strength_named(const std::string& text);
// A shimmer weight as written on a command line: a number from 0 to 100, else none.
std::optional<float> shimmer_named(const std::string& text);
