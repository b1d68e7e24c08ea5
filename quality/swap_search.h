// What best_swap's search shares between its steps: each colour's gain, the
// bound that lets it price few colours.
#pragma once

#include <vector>

#include "quality/lanes.h"
#include "quality/steps.h"

// Per colour of the line's useful levels, what the pixels nearer to it than to their
// nearest register gain: the sum of e1 - d over them, so that the line's error
// after any swap to it is at least the total less the gain (as floats, within
// `error` of it). `nearer` lists the colours with a gain; `far` holds, per red
// and green (red x 8 + green), the blues (a bit each) of the colours with none
// whose red and green alone are nearer than e1 to some pixel (the rest can never
// lower the error). A line searched again is only brought up to date.
struct ColourGains {
    float gain[COLOUR_COUNT];
    double error = 0;
    std::vector<int> nearer;
    uint8_t far[LEVELS * LEVELS];
};
void colour_gains(const LineTargets& line, const Nearest& nearest, ColourGains& gains);
