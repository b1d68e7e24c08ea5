// A field's first palette, for its first two lines together: the background in
// the backdrop register and the 15 most frequent other nearest colours, then the
// best single swap of another register as long as it lowers the error.
#include <algorithm>
#include <numeric>

#include "quality/steps.h"

namespace {

constexpr int MAX_SWAPS = 64;  // a bound only; photos settle in far fewer

MsxPalette most_frequent_colours(const LineTargets& lines, MsxColour background, uint16_t usable) {
    std::array<int, COLOUR_COUNT> frequency{};
    for (int p = 0; p < lines.count; ++p) {
        const size_t at = 3 * static_cast<size_t>(p);
        const MsxColour c{nearest_level(lines.target[at]), nearest_level(lines.target[at + 1]),
                          nearest_level(lines.target[at + 2])};
        ++frequency[colour_index(c)];
    }
    std::array<int, COLOUR_COUNT> order;
    std::iota(order.begin(), order.end(), 0);
    // Most frequent first; equal counts keep the lower colour index first.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return frequency[a] > frequency[b]; });
    MsxPalette palette;
    palette[BACKDROP_REGISTER] = background;
    int next = 0;
    for (int reg = 0; reg < MSX_REGISTER_COUNT; ++reg) {
        if (reg == BACKDROP_REGISTER || !(usable >> reg & 1)) continue;
        if (order[next] == colour_index(background)) ++next;  // already held by the backdrop
        palette[reg] = colour_of_index(order[next++]);
    }
    return palette;
}

}  // namespace

MsxPalette first_palette(const LineTargets& lines, MsxColour background, uint16_t usable) {
    usable = static_cast<uint16_t>(usable | 1u << BACKDROP_REGISTER);
    MsxPalette palette = most_frequent_colours(lines, background, usable);
    for (int step = 0; step < MAX_SWAPS; ++step) {
        const Swap swap = best_swap(lines, palette, usable, CHANGEABLE_REGISTERS);
        if (swap.reg < 0) break;
        palette[swap.reg] = colour_of_index(swap.colour);
    }
    return palette;
}
