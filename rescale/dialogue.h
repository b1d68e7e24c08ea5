// The resizer's dialogue and the target size it settles.
#pragma once

#include <cstdint>

#include "rescale/resize_job.h"

// Banner, the two names, the input checks, the mode menu and the sizes the mode
// needs; leaves the input open in SLOT_INPUT. Ends the program on a refusal.
void run_dialogue(ResizeJob& job);

// a x b / c in real arithmetic, rounded to the nearest integer (ties to even).
int32_t aspect_value(int32_t a, int32_t b, int32_t c);

// The nearest multiple of 4; a remainder of 2 goes down (510 gives 508).
int32_t round_width_to_four(int32_t width);

// Bytes per stored input row: 3 x width rounded up to a multiple of 4, as a
// signed 16-bit value ("Overflow" beyond 10921 pixels).
int16_t input_row_stride(int32_t width);

// From the mode and the typed sizes: the size the mode computes, then the width
// rounded to four. Modes other than 1 to 3 leave both sizes 0.
void complete_target_size(ResizeJob& job);

// Target sizes the passes can take: below 0 is "Illegal function call", above
// 32767 "Overflow", an output beyond 32-bit file positions "Bad record number".
// A source taller than the line buffers can index is "Subscript out of range"
// before any plane is written.
void check_sizes(const ResizeJob& job);
