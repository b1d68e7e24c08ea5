// The component rule of the quantiser, for one byte and for a run of pixels.
#include "reduc1/quantise.h"

namespace {

// Bit 4 of the input decides; a flip to 1 rounds up, and 256 comes back to 224.
inline uint8_t quantise(uint32_t value, uint8_t& flag) {
    const uint32_t half = (value >> 4) & 1;
    flag = static_cast<uint8_t>(flag ^ half);
    uint32_t level = (value & 0xE0) + ((flag & half) << 5);
    level -= (level >> 8) << 5;
    return static_cast<uint8_t>(level);
}

}  // namespace

uint8_t quantise_component(uint8_t value, int position, RoundUpPhase& phase) {
    return quantise(value, phase.flag[static_cast<size_t>(position) % 3]);
}

void quantise_pixels(std::span<uint8_t> bytes, RoundUpPhase& phase) {
    const size_t done = quantise_pixels_wide(bytes, phase);
    // The wide blocks end at a multiple of 64 bytes, which need not be a pixel's
    // end: the rest starts at byte position done % 3.
    const size_t lead = (3 - done % 3) % 3;
    for (size_t i = 0; i < lead && done + i < bytes.size(); ++i)
        bytes[done + i] = quantise_component(bytes[done + i], static_cast<int>((done + i) % 3), phase);
    if (done + lead < bytes.size()) quantise_pixels_plain(bytes.subspan(done + lead), phase);
}

void quantise_pixels_plain(std::span<uint8_t> bytes, RoundUpPhase& phase) {
    uint8_t blue = phase.flag[0], green = phase.flag[1], red = phase.flag[2];
    uint8_t* p = bytes.data();
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        p[i] = quantise(p[i], blue);
        p[i + 1] = quantise(p[i + 1], green);
        p[i + 2] = quantise(p[i + 2], red);
    }
    phase.flag = {blue, green, red};
}
