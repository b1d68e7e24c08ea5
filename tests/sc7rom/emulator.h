// Test support: an MSX2 emulated by openMSX (C-BIOS machines, no window, no
// sound) that starts a cartridge, takes a screenshot once the viewer runs, then
// presses a key; and the comparison of that screenshot with a preview.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/msx_format.h"

struct Screenshot {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgb;  // 3 bytes a pixel, top line first
};

// A PNG file as 8-bit RGB; false when it cannot be read.
bool read_png_file(const std::string& path, Screenshot& picture);

struct EmulatorRun {
    bool shown = false;        // the viewer ran and the screenshot was taken
    bool returned = false;     // after the key the viewer left its loop and interlace was off
    std::string after_key;     // R#9 and the program counter then
    unsigned r25_after_key = 0, r25_saved = 0;  // R#25 then, and the BIOS's copy (FFFAh); 100h: not read
    Screenshot screenshot;
    double seconds = 0;        // wall time of the run
    std::string log;           // openMSX's output, for a failure message
};

// Runs `rom` (ASCII16) on `machine` in folder `dir` (which gets its own HOME).
// `loop_address` is where the viewer's loop starts: the screenshot waits for it.
EmulatorRun run_cartridge(const std::string& dir, const std::string& machine, const std::string& rom,
                          uint32_t loop_address);

// A file loaded as BASIC's BLOAD does: its bytes after the 7-byte header, at the
// header's start address, in RAM or (for BLOAD ...,S) in VRAM from `vram_base`.
struct BloadLoad {
    std::string body_path;  // the bytes without the header
    bool vram = false;
    uint32_t address = 0;
};

// Runs `machine` without a cartridge; at its first interrupt after `after_seconds`
// the files are loaded and the viewer is called at `entry` the way BASIC's USR
// calls it, returning to a loop of its own at `return_address`.
EmulatorRun run_loaded(const std::string& dir, const std::string& machine, const std::vector<BloadLoad>& loads,
                       uint32_t entry, uint32_t return_address, uint32_t loop_address);

struct Comparison {
    int64_t pixels = 0;                   // pixels compared
    int64_t mismatches = 0;
    std::vector<int32_t> line_mismatches;  // per picture line
    std::string first;                    // the first mismatch, described
};

// The 512 x 424 picture in a -raw -doublesize screenshot (640 x 480, picture at
// 64, 28) against the preview BMP: each screen level must be the preview's level
// as openMSX shows it with gamma 1.0.
Comparison compare_with_preview(const Screenshot& shot, const std::vector<uint8_t>& preview_bmp);

// A picture of width x height levels (256 or 512 by 212 or 424) against the
// same 512 x 424 screen area: a 256-wide pixel is two screenshot pixels wide, a
// line of 212 two screenshot lines tall, and every one of them must show it.
// line_mismatches counts per picture line.
Comparison compare_with_picture(const Screenshot& shot, int32_t width, int32_t height, const std::vector<MsxColour>& pixels);

// Every pixel of the screenshot outside the picture (the border above, below,
// left and right) against one colour, given as MSX levels.
struct BorderCheck {
    int64_t pixels = 0;      // pixels looked at
    int64_t mismatches = 0;  // pixels of another colour
    int64_t colours = 0;     // distinct colours seen in the border
    std::string first;       // the first mismatch, described
};
BorderCheck check_border(const Screenshot& shot, uint8_t red, uint8_t green, uint8_t blue);

// The same for SCREEN 12 on the MSX2+: a picture of shown values (3 x width x
// height, 0..255), and a border given as its shown value. The V9958 shows a YJK
// screen 4 pixels (8 screenshot pixels) further right than the others (openMSX's
// VDP adds 4 to the set-adjust when R#25 has YJK): `shift` moves the picture area.
constexpr int32_t YJK_SHOT_SHIFT = 8;
Comparison compare_with_rgb(const Screenshot& shot, int32_t width, int32_t height, const std::vector<uint8_t>& rgb,
                            int32_t shift = YJK_SHOT_SHIFT);
BorderCheck check_border_shown(const Screenshot& shot, const uint8_t (&shown)[3], int32_t shift = 0);
// A palette level 0..7 as a V9958 shows it: widened to five bits (level x 4 +
// level / 2, as openMSX has it from a turbo R), then x 255 / 31.
uint8_t v9958_palette_shown(uint8_t level);
