// The YJK run search (quality/yjk.h). Red shows y + j, green y + k and blue
// (5y - 2j - k + 2) / 4, each clamped. For each pixel, three tables hold the
// squared error of each channel by its sum before clamping, laid out so that
// the 32 values of Y for one J, K read three runs of consecutive entries: every
// Y is tried, cheaply. Without the clamping the best J, K of a run would be
// its mean colour's; the search starts there and walks downhill over J, K
// (the clamping makes the error no bowl, so a fixed window would miss the
// saturated colours), stopping a pair once its error passes the best so far.
#include <algorithm>
#include <array>
#include <cmath>

#include "quality/yjk.h"

namespace {

constexpr float LEVEL_SCALE = 255.0f / 31.0f;  // a 5-bit level on the 0..255 scale
constexpr int CHROMA_REACH = 1;                // J, K tried on each side of the best so far
constexpr int WIDE_REACH = 2;                  // and once more, where that finds nothing better

// Red and green by y + j + 32 (0..94); blue by 5y - 2j - k + 93 (0..344),
// kept as blue[r][m] for the sum 5m + r, so that 5y + c reads blue[c % 5][y + c / 5].
constexpr int SUM_COUNT = 95, BLUE_ROWS = 5, BLUE_WIDTH = 70;

struct PixelTables {
    alignas(32) float red[SUM_COUNT];
    alignas(32) float green[SUM_COUNT];
    alignas(32) float blue[BLUE_ROWS][BLUE_WIDTH];
};

float shown(int level) { return yjk_shown_level(static_cast<uint8_t>(std::clamp(level, 0, 31))); }

// The shown value of each table entry, the same for every pixel.
const PixelTables& shown_tables() {
    static const PixelTables made = [] {
        PixelTables t{};
        for (int s = 0; s < SUM_COUNT; ++s) t.red[s] = t.green[s] = shown(s - 32);
        for (int r = 0; r < BLUE_ROWS; ++r)
            for (int m = 0; m < BLUE_WIDTH; ++m) t.blue[r][m] = shown((5 * m + r - 91) / 4);
        return t;
    }();
    return made;
}

void fill_tables(PixelTables& t, const float* target) {
    const PixelTables& s = shown_tables();
    for (int n = 0; n < SUM_COUNT; ++n) {
        const float r = s.red[n] - target[0], g = s.green[n] - target[1];
        t.red[n] = r * r;
        t.green[n] = g * g;
    }
    for (int r = 0; r < BLUE_ROWS; ++r)
        for (int m = 0; m < BLUE_WIDTH; ++m) {
            const float b = s.blue[r][m] - target[2];
            t.blue[r][m] = b * b;
        }
}

struct PixelBest {
    uint8_t y = 0;
    float error = 0;
};

// Each Y's error for chroma j, k.
void y_errors(const PixelTables& t, int j, int k, float (&error)[32]) {
    const float* red = t.red + j + 32;
    const float* green = t.green + k + 32;
    const int c = 93 - 2 * j - k;
    const float* blue = t.blue[c % 5] + c / 5;
    for (int y = 0; y < 32; ++y) error[y] = red[y] + green[y] + blue[y];
}

// The least error over every Y (or every even one) for chroma j, k: what the
// search compares, without the Y, which only the chosen pair needs.
float least_error(const PixelTables& t, int j, int k, bool even_y) {
    float error[32];
    y_errors(t, j, k, error);
    if (even_y) {
        float least = error[0];
        for (int y = 2; y < 32; y += 2) least = std::min(least, error[y]);
        return least;
    }
    // Eight lanes side by side, so that the compiler takes them as one vector.
    float lane[8];
    for (int i = 0; i < 8; ++i) lane[i] = error[i];
    for (int block = 8; block < 32; block += 8)
        for (int i = 0; i < 8; ++i) lane[i] = error[block + i] < lane[i] ? error[block + i] : lane[i];
    for (int width = 4; width > 0; width /= 2)
        for (int i = 0; i < width; ++i) lane[i] = lane[i + width] < lane[i] ? lane[i + width] : lane[i];
    return lane[0];
}

// The best Y (of every one, or every even one) for chroma j, k.
PixelBest best_y(const PixelTables& t, int j, int k, bool even_y) {
    float error[32];
    y_errors(t, j, k, error);
    const int step = even_y ? 2 : 1;
    PixelBest best{0, error[0]};
    for (int y = step; y < 32; y += step)
        if (error[y] < best.error) best = {static_cast<uint8_t>(y), error[y]};
    return best;
}

struct MeanChroma {
    int j, k;
};

// The chroma of the mean of `count` targets from `first`.
MeanChroma mean_chroma(std::span<const float, 12> targets, int first = 0, int count = YJK_RUN) {
    float mean[3] = {0, 0, 0};
    for (int n = first; n < first + count; ++n)
        for (int c = 0; c < 3; ++c) mean[c] += targets[static_cast<size_t>(3 * n + c)] / (static_cast<float>(count) * LEVEL_SCALE);
    const float y = mean[2] / 2 + mean[0] / 4 + mean[1] / 8;
    const auto chroma = [](float v) { return std::clamp(static_cast<int>(std::lround(v)), -32, 31); };
    return {chroma(mean[0] - y), chroma(mean[1] - y)};
}

// The error of chroma j, k with each counted pixel's best Y; once the sum
// passes `bound` it stops (the error then above the bound, not the whole sum).
float chroma_error(const std::array<PixelTables, YJK_RUN>& tables, int j, int k, const YjkSearch& search, float bound) {
    float total = 0;
    for (int n = 0; n < YJK_RUN && total <= bound; ++n)
        if ((search.ignored >> n & 1) == 0) total += least_error(tables[static_cast<size_t>(n)], j, k, search.even_y);
    return total;
}

}  // namespace

YjkRunChoice best_yjk_run(std::span<const float, 12> targets, const YjkSearch& search) {
    std::array<PixelTables, YJK_RUN> tables;
    for (size_t n = 0; n < YJK_RUN; ++n) fill_tables(tables[n], &targets[3 * n]);
    YjkRunChoice best;
    best.error = INFINITY;
    // A pair once tried never needs trying again: the best error only falls.
    std::array<uint64_t, 64> tried{};
    const auto try_pair = [&](int j, int k) {
        const int at = (j + 32) * 64 + (k + 32);
        uint64_t& word = tried[static_cast<size_t>(at / 64)];
        const uint64_t bit = uint64_t{1} << (at % 64);
        if ((word & bit) != 0) return false;
        word |= bit;
        const float error = chroma_error(tables, j, k, search, best.error);
        if (error >= best.error) return false;
        best.run.j = static_cast<int8_t>(j);
        best.run.k = static_cast<int8_t>(k);
        best.error = error;
        return true;
    };
    const MeanChroma mean = mean_chroma(targets);
    try_pair(mean.j, mean.k);
    // Where colours clamp, a pixel's own chroma may lie downhill of a better pair than the mean's.
    for (int n = 0; n < YJK_RUN; ++n) {
        if ((search.ignored >> n & 1) != 0) continue;
        const MeanChroma own = mean_chroma(targets, n, 1);
        try_pair(own.j, own.k);
    }
    // Downhill one step at a time; where that stops, a wider ring once (where
    // a channel clamps, a step may change no colour and hide the way on).
    for (int reach = CHROMA_REACH; reach <= WIDE_REACH;) {
        const int cj = best.run.j, ck = best.run.k;
        bool moved = false;
        for (int j = std::max(-32, cj - reach); j <= std::min(31, cj + reach); ++j)
            for (int k = std::max(-32, ck - reach); k <= std::min(31, ck + reach); ++k) moved = try_pair(j, k) || moved;
        reach = moved ? CHROMA_REACH : reach == CHROMA_REACH ? WIDE_REACH : WIDE_REACH + 1;
    }
    for (size_t n = 0; n < YJK_RUN; ++n) best.run.y[n] = best_y(tables[n], best.run.j, best.run.k, search.even_y).y;
    return best;
}

YjkRun mean_yjk_run(std::span<const float, 12> targets, bool even_y) {
    const MeanChroma mean = mean_chroma(targets);
    YjkRun run{{}, static_cast<int8_t>(mean.j), static_cast<int8_t>(mean.k)};
    const int step = even_y ? 2 : 1;
    for (size_t n = 0; n < YJK_RUN; ++n) {
        const float* target = &targets[3 * n];
        const float y = (target[2] / 2 + target[0] / 4 + target[1] / 8) / LEVEL_SCALE;
        run.y[n] = static_cast<uint8_t>(std::clamp(static_cast<int>(std::lround(y / static_cast<float>(step))) * step, 0, 32 - step));
    }
    return run;
}

float yjk_error(YjkLevels shown_levels, std::span<const float, 3> target) {
    const float dr = yjk_shown_level(shown_levels.red) - target[0];
    const float dg = yjk_shown_level(shown_levels.green) - target[1];
    const float db = yjk_shown_level(shown_levels.blue) - target[2];
    return dr * dr + dg * dg + db * db;
}
