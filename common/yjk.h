// The V9958's YJK colours (SCREEN 10, 11 and 12 of the MSX2+), stated once.
//
// A line is cut into runs of four pixels; each pixel is one byte, and the run's
// low bits together hold one chroma pair J, K (6 bits each, two's complement):
//
//   byte    7  6  5  4  3 | 2  1  0
//   x + 0   Y of pixel 0  | K bits 2..0
//   x + 1   Y of pixel 1  | K bits 5..3 (bit 5 the sign)
//   x + 2   Y of pixel 2  | J bits 2..0
//   x + 3   Y of pixel 3  | J bits 5..3 (bit 5 the sign)
//
// SCREEN 12 (R#25 YJK): Y is the 5-bit value of bits 7..3. SCREEN 10 and 11
// (R#25 YJK and YAE): bit 3 is an attribute; set, the pixel shows palette
// register (byte >> 4) instead; clear, its Y is bits 7..4 as a 5-bit value
// (bits 7..3, bit 3 being 0: an even Y).
//
// The VDP shows, on 5-bit levels each clamped to 0..31:
//   R = Y + J,  G = Y + K,  B = (5Y - 2J - K + 2) / 4   (division towards zero)
// which is the rounding openMSX takes from a real turbo R; a V9958 datasheet
// writes B = (5Y - 2J - K) / 4. Every level shows as level x 255 / 31 (truncated,
// as openMSX's rasterizer at gamma 1.0 gives it).
#pragma once

#include <array>
#include <cstdint>
#include <span>

struct YjkLevels {
    uint8_t red = 0, green = 0, blue = 0;  // 0..31
};

struct YjkRun {
    std::array<uint8_t, 4> y{};  // 0..31
    int8_t j = 0, k = 0;         // -32..31
};

constexpr int YJK_RUN = 4;

// The colour a pixel of luminance y shows in a run with chroma j, k.
YjkLevels yjk_levels(int y, int j, int k);

// A level 0..31 as the screen shows it, 0..255.
uint8_t yjk_shown_level(uint8_t level);

// The four bytes of a run (SCREEN 12: every Y as it is).
std::array<uint8_t, 4> yjk_run_bytes(const YjkRun& run);

// The run that four bytes hold, Y read as SCREEN 12 reads it.
YjkRun yjk_run_of(std::span<const uint8_t, 4> bytes);

// A SCREEN 12 line of bytes (a whole number of runs) as the screen shows it:
// red, green, blue 0..255 per pixel into `rgb` (3 x the bytes).
void yjk_shown_line(std::span<const uint8_t> bytes, std::span<uint8_t> rgb);

// SCREEN 10 and 11: whether a byte is a palette pixel, and its register.
constexpr bool yae_palette_pixel(uint8_t byte) { return (byte & 0x08) != 0; }
constexpr uint8_t yae_register(uint8_t byte) { return static_cast<uint8_t>(byte >> 4); }
