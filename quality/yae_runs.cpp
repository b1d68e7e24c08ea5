// SCREEN 10 and 11, one line: each run's chroma, the pixels YJK serves badly,
// and the bytes (YJK or palette pixel) with the error of what the VDP shows
// passed on.
#include <algorithm>
#include <limits>

#include "common/yae_line.h"
#include "quality/yae.h"
#include "quality/yjk.h"

namespace {

constexpr float LUMA_WEIGHT = 1.0f;  // as map_line's: brightness noise weighs more when dithering
// A pixel whose YJK error is above this (squared, 8-bit RGB: about 16 a channel)
// is one the palette should serve.
constexpr float HARD_ERROR = 3 * 16.0f * 16.0f;

struct Choice {
    float error = std::numeric_limits<float>::max();
    int value = 0;  // Y / 2, or a register
};

Choice nearest_shade(const float* target, const RunShades& shades, float luma_weight) {
    Choice best;
    for (int y = 0; y < 16; ++y) {
        const float d = colour_distance(target, shades.level[y], luma_weight);
        if (d < best.error) best = {d, y};
    }
    return best;
}

struct Registers {
    float level[MSX_REGISTER_COUNT][3];
    uint16_t allowed = 0;
};

Registers registers_of(const MsxPalette& palette, uint16_t allowed) {
    Registers regs;
    regs.allowed = allowed;
    for (int r = 0; r < MSX_REGISTER_COUNT; ++r) {
        regs.level[r][0] = yae_palette_shown(palette[r].red);
        regs.level[r][1] = yae_palette_shown(palette[r].green);
        regs.level[r][2] = yae_palette_shown(palette[r].blue);
    }
    return regs;
}

Choice nearest_register(const float* target, const Registers& regs, float luma_weight) {
    Choice best;
    for (int r = 0; r < MSX_REGISTER_COUNT; ++r) {
        if (!(regs.allowed >> r & 1)) continue;
        const float d = colour_distance(target, regs.level[r], luma_weight);
        if (d < best.error) best = {d, r};
    }
    return best;
}

// Each pixel's error with its nearest shade of the chroma (no brightness weight), and their sum.
float run_shade_errors(std::span<const float, 3 * YJK_RUN> targets, RunChroma chroma, float* errors) {
    const RunShades& shades = run_shades(chroma);
    float sum = 0;
    for (size_t n = 0; n < YJK_RUN; ++n) sum += errors[n] = nearest_shade(targets.data() + 3 * n, shades, 0.0f).error;
    return sum;
}

std::span<const float, 3 * YJK_RUN> run_targets(std::span<const float> rgb, size_t run) {
    return std::span<const float, 3 * YJK_RUN>(rgb.data() + 3 * YJK_RUN * run, 3 * YJK_RUN);
}

// The run's chroma once its palette pixels are known: the chroma for the pixels
// that the registers do not serve better, or for all but the one pixel YJK
// serves worst (a detail of its own colour pulls the whole run's chroma away),
// whichever leaves the run's error least.
RunChroma settle_chroma(std::span<const float, 3 * YJK_RUN> targets, RunChroma first, const Registers& regs,
                        float luma_weight) {
    float palette_error[YJK_RUN];
    float yjk_error[YJK_RUN];
    const auto run_error = [&](RunChroma chroma, uint8_t& mask) {
        const RunShades& shades = run_shades(chroma);
        float sum = 0;
        mask = 0;
        for (size_t n = 0; n < YJK_RUN; ++n) {
            yjk_error[n] = nearest_shade(targets.data() + 3 * n, shades, luma_weight).error;
            if (palette_error[n] < yjk_error[n]) mask = static_cast<uint8_t>(mask | 1u << n);
            sum += std::min(yjk_error[n], palette_error[n]);
        }
        return sum;
    };
    for (size_t n = 0; n < YJK_RUN; ++n) palette_error[n] = nearest_register(targets.data() + 3 * n, regs, luma_weight).error;
    uint8_t mask = 0;
    float best_error = run_error(first, mask);
    if (mask == 0) return first;
    size_t worst = 0;
    for (size_t n = 1; n < YJK_RUN; ++n)
        if (yjk_error[n] - palette_error[n] > yjk_error[worst] - palette_error[worst]) worst = n;
    RunChroma best = first;
    const uint8_t tries[2] = {mask, static_cast<uint8_t>(1u << worst)};
    for (size_t t = 0; t < 2; ++t) {
        const uint8_t ignored = tries[t];
        if (ignored == 15 || (t == 1 && ignored == tries[0])) continue;  // all four from registers; tried already
        const RunChroma again = run_chroma(targets, ignored, false);
        uint8_t unused = 0;
        const float error = run_error(again, unused);
        if (error < best_error) best_error = error, best = again;
    }
    return best;
}

__attribute__((always_inline)) inline float bounded(float v) { return std::clamp(v, -64.0f, 319.0f); }

}  // namespace

RunChroma run_chroma(std::span<const float, 3 * YJK_RUN> targets, uint8_t ignored, bool simplest) {
    if (simplest) {
        const YjkRun run = mean_yjk_run(targets, true);
        return {run.j, run.k};
    }
    YjkSearch search;
    search.ignored = ignored;
    search.even_y = true;
    const YjkRun run = best_yjk_run(targets, search).run;
    return {run.j, run.k};
}

namespace {

// Every chroma pair's shades, made once (4096 x 16 colours, 768 KB): a line asks
// for a run's shades several times.
std::vector<RunShades> all_shades() {
    std::vector<RunShades> table(64 * 64);
    for (int j = -32; j < 32; ++j)
        for (int k = -32; k < 32; ++k) {
            RunShades& shades = table[static_cast<size_t>((j + 32) * 64 + k + 32)];
            for (int y = 0; y < 16; ++y) {
                const YjkLevels c = yjk_levels(2 * y, j, k);
                shades.level[y][0] = static_cast<float>(yjk_shown_level(c.red));
                shades.level[y][1] = static_cast<float>(yjk_shown_level(c.green));
                shades.level[y][2] = static_cast<float>(yjk_shown_level(c.blue));
            }
        }
    return table;
}

}  // namespace

const RunShades& run_shades(RunChroma chroma) {
    static const std::vector<RunShades> table = all_shades();
    const int j = std::clamp(chroma.j, -32, 31), k = std::clamp(chroma.k, -32, 31);
    return table[static_cast<size_t>((j + 32) * 64 + k + 32)];
}

void hard_pixels(std::span<const float> rgb, int32_t width, std::vector<float>& hard) {
    hard.clear();
    for (size_t r = 0; r < static_cast<size_t>(width) / YJK_RUN; ++r) {
        const auto targets = run_targets(rgb, r);
        float error[YJK_RUN];
        const float total = run_shade_errors(targets, run_chroma(targets, 0, true), error);
        const size_t worst = static_cast<size_t>(std::max_element(error, error + YJK_RUN) - error);
        if (error[worst] <= HARD_ERROR) continue;
        // Is the worst pixel a detail of its own colour? Then the others, without it, are served well.
        float without[YJK_RUN];
        const RunChroma rest = run_chroma(targets, static_cast<uint8_t>(1u << worst), false);
        if (run_shade_errors(targets, rest, without) - without[worst] < total - error[worst]) std::copy(without, without + YJK_RUN, error);
        for (size_t n = 0; n < YJK_RUN; ++n)
            if (error[n] > HARD_ERROR) hard.insert(hard.end(), targets.data() + 3 * n, targets.data() + 3 * n + 3);
    }
}

namespace {

// Floyd-Steinberg as map_line: 7/16 along the line, 3/16, 5/16 and 1/16 to the
// line below, each share scaled by the strength.
struct Diffusion {
    float along[3] = {0, 0, 0};
    std::span<float> below;  // empty: no down error
    int count = 0;
    int step = 1;
    float strength = 0;
};

void pass_on(Diffusion& d, int x, const float* target, const float* shown_colour) {
    const bool down = d.below.size() >= 3 * static_cast<size_t>(d.count);
    for (size_t c = 0; c < 3; ++c) {
        const float error = (target[c] - shown_colour[c]) * d.strength;
        diffuse_error(error, c, x, d.step, d.count, down, d.along[c], d.below);
    }
}

// Run r's chroma, for its targets with the error carried along the line into
// its first pixel, so that the dither can correct a run's colour, not its
// brightness alone; then settled against the registers.
RunChroma run_chroma_carried(std::span<const float> rgb, size_t r, const Diffusion& d, const Registers& regs,
                             float luma_weight, bool simplest) {
    std::array<float, 3 * YJK_RUN> carried;
    std::copy_n(rgb.data() + 3 * YJK_RUN * r, 3 * YJK_RUN, carried.begin());
    const size_t entry = d.step < 0 ? 3 * (YJK_RUN - 1) : 0;
    for (size_t c = 0; c < 3; ++c) carried[entry + c] = bounded(carried[entry + c] + d.along[c]);
    const std::span<const float, 3 * YJK_RUN> targets(carried);
    const RunChroma first = run_chroma(targets, 0, simplest);
    return regs.allowed == 0 ? first : settle_chroma(targets, first, regs, luma_weight);
}

}  // namespace

uint16_t map_yae_line(std::span<const float> rgb, const YaeLineMap& how, std::span<uint8_t> bytes, std::span<float> below) {
    const float luma_weight = how.strength > 0 ? LUMA_WEIGHT : 0.0f;
    const Registers regs = registers_of(*how.palette, how.simplest ? 0 : how.allowed);
    const size_t runs = std::min(rgb.size() / (3 * YJK_RUN), bytes.size() / YJK_RUN);
    Diffusion d;
    d.below = below;
    d.count = static_cast<int>(runs * YJK_RUN);
    d.step = how.right_to_left ? -1 : 1;
    d.strength = how.strength;
    uint16_t used = 0;
    for (size_t k = 0; k < runs; ++k) {
        const size_t r = how.right_to_left ? runs - 1 - k : k;
        const RunChroma chroma = run_chroma_carried(rgb, r, d, regs, luma_weight, how.simplest);
        const RunShades& shades = run_shades(chroma);
        for (int m = 0; m < YJK_RUN; ++m) {
            const int n = how.right_to_left ? YJK_RUN - 1 - m : m;
            const int x = static_cast<int>(r) * YJK_RUN + n;
            float target[3];
            for (size_t c = 0; c < 3; ++c) target[c] = bounded(rgb[3 * static_cast<size_t>(x) + c] + d.along[c]);
            // The nearest of the run's shades and the line's registers, as the VDP shows them.
            const Choice yjk = nearest_shade(target, shades, luma_weight);
            const Choice reg = regs.allowed == 0 ? Choice{} : nearest_register(target, regs, luma_weight);
            const bool palette_pixel = reg.error < yjk.error;
            bytes[static_cast<size_t>(x)] = palette_pixel ? yae_palette_byte(n, reg.value, chroma.j, chroma.k)
                                                          : yae_yjk_byte(n, 2 * yjk.value, chroma.j, chroma.k);
            if (palette_pixel) used = static_cast<uint16_t>(used | 1u << reg.value);
            pass_on(d, x, target, palette_pixel ? regs.level[reg.value] : shades.level[yjk.value]);
        }
    }
    return used;
}
