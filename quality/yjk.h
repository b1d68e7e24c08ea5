// The search for a run of four YJK pixels (SCREEN 10, 11 and 12 of the MSX2+):
// the chroma pair J, K the run shares and each pixel's Y that together come
// nearest to four targets as the V9958 shows them (common/yjk.h).
#pragma once

#include <cstdint>
#include <span>

#include "common/yjk.h"

struct YjkSearch {
    // Bit n set: pixel n's error does not count (SCREEN 10/11's palette pixels);
    // its Y is still the best for its own target.
    uint8_t ignored = 0;
    // Only even Y (SCREEN 10/11, whose Y has four bits).
    bool even_y = false;
};

struct YjkRunChoice {
    YjkRun run;
    float error = 0;  // the counted pixels' summed squared RGB error, on shown 0..255 values
};

// The best run for four targets: red, green, blue of pixel 0, then pixel 1, ...
// on a 0..255 scale (values outside it are fine: dithered targets overshoot).
// Every Y is the best for its J, K; J, K are searched from the run's mean colour
// downhill (within a hair of the best of all 4096 pairs on a photo's runs).
YjkRunChoice best_yjk_run(std::span<const float, 12> targets, const YjkSearch& search = {});

// The plain run: J, K from the four targets' mean colour, each Y from its own
// pixel (Y = B / 2 + R / 4 + G / 8 on 5-bit levels, rounded).
YjkRun mean_yjk_run(std::span<const float, 12> targets, bool even_y = false);

// A pixel's squared error against a target (0..255 scale), as best_yjk_run counts it.
float yjk_error(YjkLevels shown, std::span<const float, 3> target);
