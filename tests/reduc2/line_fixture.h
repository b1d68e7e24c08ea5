// Converter states for the unit tests: a line made of colour codes, and a
// previous line's palette set by hand.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "reduc2/converter.h"

using CodeRuns = std::vector<std::pair<Colour9, int>>;  // code, pixels in a row

std::unique_ptr<ConverterState> fresh_state();

// The codes of the runs, in order, left to right.
std::vector<Colour9> line_of(const CodeRuns& runs);

// Makes `codes` the current line (its width the picture's) and analyses it.
void load_line(ConverterState& s, const std::vector<Colour9>& codes);

// The palette steps on the state's parts.
void first_palette(ConverterState& s);
void choose_line(ConverterState& s);

// Registers 0, 1, ... hold `colours` and are in use by the previous line;
// the rest hold NO_COLOUR and are free.
void set_previous_palette(ConverterState& s, const std::vector<Colour9>& colours);

// A code from its levels.
constexpr Colour9 code_of(int blue, int green, int red) { return static_cast<Colour9>(blue * 64 + green * 8 + red); }
