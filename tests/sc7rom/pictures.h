// Test support: the pictures the MSX tests show, made and run through rescale,
// reduc1 and reduc2 as a user would, leaving reduc2's five files in the folder.
#pragma once

#include <string>

#include "common/screen_mode.h"
#include "support/fixture.h"

enum class TestPicture {
    Photo,  // a photo-like test card
    Busy,   // noise: all 16 registers, two real changes on nearly every line
    Dark,   // dark, with a first line of 15 registers: the next finds one free
    PhotoByQuality,  // the test card through sc7quality instead of reduc1 and reduc2
};

// False (with the failing step's output in *why) when a step fails.
bool convert_picture(const std::string& dir, TestPicture picture, std::string* why);

// Register of pixel x on field line `line` of a page file.
int page_register(const Bytes& page, int line, int x);

// A picture of any screen made by hand, pages and tables as the converters
// write them: photo-like bands whose colours drift, two registers changed
// before every line from the third on (each unused on the line before),
// register 0 the background on every line (SCREEN 10/11: YJK runs of drifting
// J, K and Y, every fifth pixel or so a palette pixel of those bands). `shown`
// is what the MSX shows,
// width x height, top line first; `files` and `shown` agree by construction.
// SCREEN 12: runs whose chroma pairs go through all 4096 (J, K) down each page,
// every Y in every run position, `shown_rgb` as common/yjk.h sums them.
struct HandMadePicture {
    MsxFiles files;
    std::vector<MsxColour> shown;
    MsxColour border;       // what the border shows (SCREEN 10, 11, 12: palette register 0)
    uint8_t fixed_border = 0;  // SCREEN 8: the border's colour byte
    std::vector<uint8_t> shown_rgb;  // SCREEN 10, 11, 12 instead of `shown`: 3 x width x height, 0..255
};
HandMadePicture hand_made_picture(const ScreenMode& mode, int seed);

// The files written as STEM plus the screen's extensions into `dir`, and for
// SCREEN 7 interlaced the preview STEM.BMP; returns the page 0 file's name.
std::string write_hand_made(const std::string& dir, const std::string& stem, const ScreenMode& mode,
                            const HandMadePicture& picture);
