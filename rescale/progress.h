// The progress screen of the passes: titles and counter lines in the colour of
// the channel being worked on.
#pragma once

#include <cstdint>

// Rows of the counter lines.
constexpr int HORIZONTAL_ROW = 2;
constexpr int VERTICAL_ROW = 4;

// Switches to the progress screen, which clears it.
void progress_start();

// Channel 1, 2 or 3: text colour red, green or blue, then a cleared screen.
void progress_channel(int channel);

// "line  k  of  total  " on `row`, column 1.
void progress_line(int row, int32_t count, int32_t total);
