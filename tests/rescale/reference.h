// A plain model of the resizer for the tests: every value worked out step by
// step from the area-averaging rule, every file the program writes built in memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/fixture.h"

// Target index i of the line `values` resized to m, before it becomes a byte.
int32_t model_value(const std::vector<int16_t>& values, int32_t m, int32_t i);
std::vector<int32_t> model_line(const std::vector<int16_t>& values, int32_t m);

// Everything one run leaves behind, for a picture of width x height pixels
// (top line first, 3 bytes each) resized to new_width x new_height.
struct ModelRun {
    Bytes planes[3];   // "cred", "cgreen", "cblue"
    Bytes raw;         // "craw2" after the last channel
    Bytes resized[3];  // "cred2", "cgreen2", "cblue2"
    Bytes pixels;      // the output's pixel data, bottom row first
};
ModelRun model_run(int32_t width, int32_t height, const Bytes& pixels, int32_t new_width, int32_t new_height);

// Pseudo-random pixel bytes, the same for the same seed.
Bytes random_pixels(int32_t width, int32_t height, uint32_t seed);

// Whether `line` is the failure report of `text`: "<text> in module RESCALE  at
// address " and a location of four hex digits, a colon and four more.
bool is_failure_report(const std::string& line, const std::string& text);
