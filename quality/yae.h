// SCREEN 10 and 11's converter: each run of four pixels shares J, K as on SCREEN
// 12 (with a 4-bit Y), and a pixel that YJK serves badly (a sharp colour edge, a
// detail of a colour its run does not share) shows a palette register instead;
// the palette changes from line to line by the palette screens' rules.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "common/yjk.h"
#include "quality/output.h"
#include "quality/steps.h"

// A run's chroma pair.
struct RunChroma {
    int j = 0, k = 0;
};

// The chroma for four targets (red, green, blue 0..255 each), the pixels in
// `ignored` (bit n: pixel n) left out: J, K of the four's mean colour when
// `simplest`, else the best pair for the pixels that count (quality/yjk.h).
RunChroma run_chroma(std::span<const float, 3 * YJK_RUN> targets, uint8_t ignored, bool simplest);

// The 16 colours a YJK pixel of SCREEN 10/11 can show with a run's J, K (Y even),
// as shown 8-bit values, [Y / 2][channel]; one table for all pairs, made once.
struct RunShades {
    float level[16][3];
};
const RunShades& run_shades(RunChroma chroma);

// The distance the converter weighs a shown colour by: squared RGB error, plus
// `luma_weight` times the squared brightness error.
inline float colour_distance(const float* target, const float* shown, float luma_weight) {
    const float r = shown[0] - target[0], g = shown[1] - target[1], b = shown[2] - target[2];
    const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
    return r * r + g * g + b * b + luma_weight * luma * luma;
}

// The targets (3 floats each) of a line's pixels that YJK serves badly, even
// with the chroma of their run's other pixels: the ones the palette is chosen for.
void hard_pixels(std::span<const float> rgb, int32_t width, std::vector<float>& hard);

// The line's bytes: per run the chroma for its targets with the error carried
// along the line, chosen again without the pixels a register serves better
// when that lowers the run's error, then each pixel's byte (YJK or register) in
// the given order, Floyd-Steinberg as map_line when `strength` > 0 (the error
// of what the VDP shows). `allowed`: the registers palette pixels may name; none
// when `simplest` (plain YJK). Returns the registers the line's pixels use.
struct YaeLineMap {
    const MsxPalette* palette = nullptr;
    uint16_t allowed = 0;
    float strength = 0;
    bool right_to_left = false;
    bool simplest = false;
};
uint16_t map_yae_line(std::span<const float> rgb, const YaeLineMap& how, std::span<uint8_t> bytes, std::span<float> below);

// The whole picture (the mode one of SCREEN 10/11's records), options already checked.
QualityResult convert_yae(const RgbImage& picture, const QualityOptions& options);
