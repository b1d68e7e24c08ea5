// The tile screens' rows chosen again after the dither (tile_refine.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "common/failure.h"
#include "quality/output.h"
#include "quality/steps.h"

// A tile screen's picture to refine, lines top first: per line the colours its
// pixels show and the ones they may take.
struct TileFrame {
    int32_t width = 0, height = 0;              // width a multiple of 8
    std::span<const uint8_t> source;            // 3 x width x height, red, green, blue
    std::span<const TileColours> colours;       // per line
    std::span<const uint16_t> allowed;          // per line
};

// What the refinement lowers: the squared error after a Gaussian blur of
// sigma 1 plus `plain` times the squared error unblurred; with `balance`, the
// plain error first scaled to the blurred one as they stand after each pass
// (at the start, as the start has them).
struct TileWeights {
    float plain = 0;
    bool balance = true;
    int max_passes = 0;      // 0: the rows stay as they are
    double enough_gain = 0;  // a pass that lowers the sum by less than this share is the last
};

// What a refinement did: its passes, and the weighted sum before and after as
// it counts them, each at the plain weight as used then (after any balance).
struct TileRefinement {
    int passes = 0;
    double start = 0, end = 0;
    float first_plain = 0, plain = 0;
};

// Each 8-pixel row of `values` (width x height, at most two colours a row)
// takes again the pair of its line's allowed colours and the pattern that lower
// the sum, pass after pass, then once more each pair at its best of all 256
// patterns. Fails when the sizes do not match or a value is not allowed.
Result<TileRefinement> refine_tile_rows(const TileFrame& frame, const TileWeights& weights, std::span<uint8_t> values);

// The hook after a tile screen's dither (one page, `field`), with the weights
// the options' strength asks for; nothing without a dither.
Status refine_tile_field(FieldWork& field, const ScreenMode& mode, const RgbImage& picture, const QualityOptions& options);
