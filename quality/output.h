// What the converter keeps per field while it works, and the files and preview made from it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "common/msx_format.h"
#include "common/screen_mode.h"
#include "quality/quality.h"

struct FieldWork {
    MsxPalette palette;        // as it stands on the line being converted
    uint16_t used_before = 0;  // registers the field's previous line uses
    std::vector<MsxPalette> palettes;  // per field line; line 1's is the full palette
    std::vector<std::array<PaletteChange, CHANGES_PER_RECORD>> changes;  // per field line from 2
    std::vector<uint8_t> registers;    // lines x width register numbers
};

FieldWork start_field(int32_t lines, int32_t width);

// The two pages, the two tables and the preview, all through msx_format.h.
QualityResult finish_result(const FieldWork (&fields)[2], int32_t width, int32_t height);
// The same for any mode: its pages (registers hold SCREEN 8's colour bytes
// there), its tables where it has a palette, and the preview as the files show it.
QualityResult finish_mode_result(const ScreenMode& mode, const FieldWork (&fields)[2], int32_t width, int32_t height);
