// An independent reading of the files the quality converter writes: each page's
// table and page are walked line by line as the machine would, and every rule
// of the machine is checked on the way. Shares nothing with the converter but
// the file names, the BLOAD header bytes and the mode record's plain facts
// (size, bits a pixel, registers, BLOAD end, where BASIC keeps the palette,
// whether R#25 sets YJK).
#pragma once

#include <string>
#include <vector>

#include "common/msx_format.h"
#include "common/screen_mode.h"

struct CheckedPicture {
    std::vector<std::string> faults;   // empty when every rule holds
    std::vector<MsxColour> shown;      // width x height as the machine shows it (palette screens, SCREEN 8; SCREEN 2's nearest levels)
    std::vector<uint8_t> shown_rgb;    // SCREEN 2, 10, 11, 12: 3 x width x height, 0..255 as the machine shows it
};

// The checker's own TMS9918 colour `code` (0..15): red, green, blue as shown.
const uint8_t* checker_tms_colour(int code);

// SCREEN 7 interlaced files of any size the converter takes.
// `backdrop`: the colour register 0 (the border) must hold on every line of both fields.
CheckedPicture check_files(const MsxFiles& files, int width, int height, MsxColour backdrop = {});

// The files of a mode, of the mode's own size: pages (with BASIC's palette
// where the mode keeps one in the page) and, for a palette mode, tables. A tile
// screen's page is read through its name, pattern and colour tables; its sprite
// list must end at once, and SCREEN 2's pixels never take transparent colour 0.
CheckedPicture check_mode_files(const ScreenMode& mode, const MsxFiles& files, MsxColour backdrop = {});
