// The three-bit channel quantiser: every component byte is cut to its top three
// bits, and of the bytes whose dropped part is 16 or more, every other one (counted
// per byte position of the pixel, over the whole picture) is rounded up instead.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "common/classic/bmp_file.h"

// One flag per byte position of a pixel (blue, green, red), never reset.
struct RoundUpPhase {
    std::array<uint8_t, 3> flag{};
};

struct QuantiserState {
    BmpDimensions size;
    BmpLayout layout;
    RoundUpPhase phase;
};

// The output byte for component byte `value` at pixel position `position` (0 to 2).
uint8_t quantise_component(uint8_t value, int position, RoundUpPhase& phase);

// Quantises whole pixels in place: bytes.size() must be a multiple of 3.
void quantise_pixels(std::span<uint8_t> bytes, RoundUpPhase& phase);

// The same, one byte at a time.
void quantise_pixels_plain(std::span<uint8_t> bytes, RoundUpPhase& phase);

// Quantises the leading whole 64-byte blocks where the processor allows it, and
// returns how many bytes it did (0 without AVX2).
size_t quantise_pixels_wide(std::span<uint8_t> bytes, RoundUpPhase& phase);

// The program: checks the input, copies its header and quantises its pixel rows
// into "out512.bmp"; padding bytes are copied as they are.
void run_quantiser(QuantiserState& state, const std::string& input_name);
