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
    std::vector<MsxColour> shown;      // width x height as the machine shows it (palette screens, SCREEN 8)
    std::vector<uint8_t> shown_rgb;    // SCREEN 10, 11, 12: 3 x width x height, 0..255 as the MSX2+ shows it
};

// SCREEN 7 interlaced files of any size the converter takes.
// `backdrop`: the colour register 0 (the border) must hold on every line of both fields.
CheckedPicture check_files(const MsxFiles& files, int width, int height, MsxColour backdrop = {});

// The files of a mode, of the mode's own size: pages (with BASIC's palette
// where the mode keeps one in the page) and, for a palette mode, tables.
CheckedPicture check_mode_files(const ScreenMode& mode, const MsxFiles& files, MsxColour backdrop = {});
