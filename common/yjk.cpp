// YJK runs to bytes and colours (see yjk.h for the layout and the sums).
#include "common/yjk.h"

#include <algorithm>

YjkLevels yjk_levels(int y, int j, int k) {
    const auto level = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 31)); };
    return {level(y + j), level(y + k), level((5 * y - 2 * j - k + 2) / 4)};
}

uint8_t yjk_shown_level(uint8_t level) { return static_cast<uint8_t>((level & 31) * 255 / 31); }

std::array<uint8_t, 4> yjk_run_bytes(const YjkRun& run) {
    const auto j = static_cast<unsigned>(run.j) & 63, k = static_cast<unsigned>(run.k) & 63;
    const unsigned low[4] = {k & 7, k >> 3, j & 7, j >> 3};
    std::array<uint8_t, 4> bytes{};
    for (int n = 0; n < YJK_RUN; ++n)
        bytes[static_cast<size_t>(n)] = static_cast<uint8_t>((run.y[static_cast<size_t>(n)] & 31u) << 3 | low[n]);
    return bytes;
}

YjkRun yjk_run_of(std::span<const uint8_t, 4> bytes) {
    const auto six = [](uint8_t low, uint8_t high) {
        const int v = (low & 7) | (high & 7) << 3;
        return static_cast<int8_t>(v >= 32 ? v - 64 : v);
    };
    YjkRun run;
    for (size_t n = 0; n < 4; ++n) run.y[n] = static_cast<uint8_t>(bytes[n] >> 3);
    run.k = six(bytes[0], bytes[1]);
    run.j = six(bytes[2], bytes[3]);
    return run;
}

void yjk_shown_line(std::span<const uint8_t> bytes, std::span<uint8_t> rgb) {
    for (size_t first = 0; first + YJK_RUN <= bytes.size() && 3 * (first + YJK_RUN) <= rgb.size(); first += YJK_RUN) {
        const YjkRun run = yjk_run_of(std::span<const uint8_t, 4>(bytes.subspan(first, YJK_RUN)));
        for (size_t n = 0; n < YJK_RUN; ++n) {
            const YjkLevels levels = yjk_levels(run.y[n], run.j, run.k);
            rgb[3 * (first + n)] = yjk_shown_level(levels.red);
            rgb[3 * (first + n) + 1] = yjk_shown_level(levels.green);
            rgb[3 * (first + n) + 2] = yjk_shown_level(levels.blue);
        }
    }
}
