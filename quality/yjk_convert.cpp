// The converter for the YJK screens without attribute (SCREEN 12), Floyd-
// Steinberg style. Each run of four pixels takes its chroma from the best run
// (quality/yjk.h) for its targets with the error carried along the line spread
// over them; then, the chroma fixed, each pixel in the line's direction takes
// its Y for its own target plus the error its neighbour just left, and passes
// its own error on: along to the next pixel (in this run or the next), down to
// the line below. Luminance so dithers pixel by pixel, chroma run by run.
#include <algorithm>
#include <cmath>

#include "common/yjk.h"
#include "quality/output.h"
#include "quality/steps.h"
#include "quality/yjk.h"

namespace {

// How far a Y may move from the run's own choice once the error just left is added.
constexpr int Y_REACH = 3;

// Levels 0..31 as shown, for the Y of one pixel under a chosen chroma.
struct ShownLevels {
    float value[32];
};

const ShownLevels& shown_levels() {
    static const ShownLevels made = [] {
        ShownLevels levels{};
        for (int l = 0; l < 32; ++l) levels.value[l] = yjk_shown_level(static_cast<uint8_t>(l));
        return levels;
    }();
    return made;
}

// The Y within `reach` of `near` nearest to `target` under chroma j, k.
uint8_t nearest_y(const float* target, int j, int k, int near, int reach) {
    const float* shown = shown_levels().value;
    const auto at = [&](int sum) { return shown[std::clamp(sum, 0, 31)]; };
    float best = INFINITY;
    int chosen = near;
    for (int y = std::max(0, near - reach); y <= std::min(31, near + reach); ++y) {
        const float dr = at(y + j) - target[0], dg = at(y + k) - target[1], db = at((5 * y - 2 * j - k + 2) / 4) - target[2];
        const float error = dr * dr + dg * dg + db * db;
        if (error < best) best = error, chosen = y;
    }
    return static_cast<uint8_t>(chosen);
}

// The line's bytes; `rgb` its targets with the error from above, `below` (may be
// empty) the line that takes the down error.
void convert_yjk_line(std::span<const float> rgb, float strength, bool right_to_left, std::span<uint8_t> bytes,
                      std::span<float> below) {
    const int count = static_cast<int>(bytes.size());
    const int runs = count / YJK_RUN;
    const int step = right_to_left ? -1 : 1;
    const bool down = below.size() >= 3 * bytes.size();
    float along[3] = {0, 0, 0};  // into the next pixel in the line's direction
    for (int r = 0; r < runs; ++r) {
        const int first = (right_to_left ? runs - 1 - r : r) * YJK_RUN;
        std::array<float, 12> target{};
        for (size_t at = 0; at < target.size(); ++at) target[at] = std::clamp(rgb[3 * static_cast<size_t>(first) + at], -64.0f, 319.0f);
        std::array<float, 12> spread = target;
        for (size_t at = 0; at < spread.size(); ++at) spread[at] += along[at % 3] / YJK_RUN;
        YjkRun run = best_yjk_run(spread).run;
        for (int k = 0; k < YJK_RUN; ++k) {
            const int n = right_to_left ? YJK_RUN - 1 - k : k;
            float* pixel = &target[static_cast<size_t>(3 * n)];
            for (int c = 0; c < 3; ++c) pixel[c] = std::clamp(pixel[c] + along[c], -64.0f, 319.0f);
            run.y[static_cast<size_t>(n)] = nearest_y(pixel, run.j, run.k, run.y[static_cast<size_t>(n)], Y_REACH);
            const YjkLevels levels = yjk_levels(run.y[static_cast<size_t>(n)], run.j, run.k);
            const uint8_t shown[3] = {yjk_shown_level(levels.red), yjk_shown_level(levels.green), yjk_shown_level(levels.blue)};
            const int x = first + n;
            for (int c = 0; c < 3; ++c) {
                const float error = (pixel[c] - shown[c]) * strength;
                diffuse_error(error, static_cast<size_t>(c), x, step, count, down, along[c], below);
            }
        }
        const auto run_bytes = yjk_run_bytes(run);
        std::copy(run_bytes.begin(), run_bytes.end(), bytes.begin() + first);
    }
}

}  // namespace

QualityResult convert_yjk(const RgbImage& picture, const QualityOptions& options) {
    const ScreenMode& mode = *options.mode;
    const auto width = static_cast<size_t>(picture.width);
    const int pages = mode.pages;
    std::vector<float> carried(picture.pixels.begin(), picture.pixels.end());
    std::vector<uint8_t> page_bytes[2];
    for (int k = 0; k < pages; ++k) page_bytes[k].assign(width * static_cast<size_t>(picture.height / pages), 0);
    const float strength = options.dither == Dither::None ? 0.0f : options.strength;
    for (int32_t y = 0; y < picture.height; ++y) {
        const int32_t i = y / pages;
        const bool right_to_left = ((options.dither == Dither::Frame ? y : i) & 1) != 0;
        const int32_t next = options.dither == Dither::Frame ? y + 1 : y + pages;
        const std::span<float> below = options.dither == Dither::None || next >= picture.height
                                           ? std::span<float>()
                                           : std::span<float>(carried).subspan(3 * width * static_cast<size_t>(next), 3 * width);
        convert_yjk_line(std::span<const float>(carried).subspan(3 * width * static_cast<size_t>(y), 3 * width), strength,
                         right_to_left, std::span<uint8_t>(page_bytes[y % pages]).subspan(width * static_cast<size_t>(i), width),
                         below);
    }
    QualityResult result;
    for (int k = 0; k < pages; ++k) result.files.page[k] = encode_mode_page(mode, page_bytes[k], MsxPalette{});
    result.shown.resize(3 * width * static_cast<size_t>(picture.height));
    for (int32_t y = 0; y < picture.height; ++y)
        yjk_shown_line(std::span<const uint8_t>(page_bytes[y % pages]).subspan(width * static_cast<size_t>(y / pages), width),
                       std::span<uint8_t>(result.shown).subspan(3 * width * static_cast<size_t>(y), 3 * width));
    return result;
}
