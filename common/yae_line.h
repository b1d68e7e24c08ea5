// A line of SCREEN 10 or 11 as the V9958 shows it (layout in yjk.h): a YJK pixel
// takes its own Y with its run's J, K; a palette pixel its register's colour,
// which the V9958 shows a little apart from the V9938's level x 255 / 7.
#pragma once

#include <cstdint>
#include <span>

#include "common/msx_format.h"
#include "common/yjk.h"

// The low three bits of byte n of a run (n = 0..3) that hold its part of J, K.
uint8_t yjk_low_bits(int n, int j, int k);

// The byte of a YJK pixel of Y (0..31, its lowest bit dropped) and of a palette
// pixel of register `reg`, each at place n of a run with chroma j, k.
uint8_t yae_yjk_byte(int n, int y, int j, int k);
uint8_t yae_palette_byte(int n, int reg, int j, int k);

// A palette register's level 0..7 as the V9958 shows it beside YJK: widened to
// five bits (level x 4 + level / 2, as openMSX has it from a turbo R) and shown
// as that 5-bit level (yjk.h): 0 32 74 106 148 180 222 255.
uint8_t yae_palette_shown(uint8_t level);

// Shown 8-bit colours of a line: 3 bytes (red, green, blue) per pixel from
// `bytes` (whole runs of four; a last part run is left out of `rgb`).
void yae_shown_line(std::span<const uint8_t> bytes, const MsxPalette& palette, std::span<uint8_t> rgb);
