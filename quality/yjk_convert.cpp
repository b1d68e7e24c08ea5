// The converter for the YJK screens without attribute (SCREEN 12): each run of
// four pixels takes the best run for its targets (quality/yjk.h), then the error
// each of its four pixels is left with goes on, Floyd-Steinberg style: its down
// shares to the line below pixel by pixel, its along shares (which cannot reach
// pixels of its own run, chosen together) spread over the next run of the line.
#include <algorithm>

#include "common/yjk.h"
#include "quality/output.h"
#include "quality/steps.h"
#include "quality/yjk.h"

namespace {

// The line's bytes; `rgb` its targets with the error from above, `below` (may be
// empty) the line that takes the down error.
void convert_yjk_line(std::span<const float> rgb, float strength, bool right_to_left, std::span<uint8_t> bytes,
                      std::span<float> below) {
    const int count = static_cast<int>(bytes.size());
    const int runs = count / YJK_RUN;
    const int step = right_to_left ? -1 : 1;
    const bool down = below.size() >= 3 * bytes.size();
    float along[3] = {0, 0, 0};  // for each pixel of the next run
    for (int r = 0; r < runs; ++r) {
        const int first = (right_to_left ? runs - 1 - r : r) * YJK_RUN;
        std::array<float, 12> target{};
        for (size_t at = 0; at < target.size(); ++at)
            target[at] = std::clamp(rgb[3 * static_cast<size_t>(first) + at] + along[at % 3], -64.0f, 319.0f);
        const YjkRun run = best_yjk_run(target).run;
        const auto run_bytes = yjk_run_bytes(run);
        std::copy(run_bytes.begin(), run_bytes.end(), bytes.begin() + first);
        float total[3] = {0, 0, 0};
        for (int n = 0; n < YJK_RUN; ++n) {
            const YjkLevels levels = yjk_levels(run.y[static_cast<size_t>(n)], run.j, run.k);
            const uint8_t shown[3] = {yjk_shown_level(levels.red), yjk_shown_level(levels.green), yjk_shown_level(levels.blue)};
            const int x = first + n;
            for (int c = 0; c < 3; ++c) {
                const float error = (target[static_cast<size_t>(3 * n + c)] - shown[c]) * strength;
                total[c] += error;
                if (!down) continue;
                const auto share = [&](int to, float weight) {
                    if (to >= 0 && to < count) below[3 * static_cast<size_t>(to) + static_cast<size_t>(c)] += error * weight;
                };
                share(x - step, 3.0f / 16);
                share(x, 5.0f / 16);
                share(x + step, 1.0f / 16);
            }
        }
        for (int c = 0; c < 3; ++c) along[c] = total[c] * (7.0f / 16) / YJK_RUN;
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
