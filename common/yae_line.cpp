// SCREEN 10 and 11 bytes to shown colours and back (see yae_line.h).
#include "common/yae_line.h"


uint8_t yjk_low_bits(int n, int j, int k) {
    const auto uj = static_cast<unsigned>(j) & 63, uk = static_cast<unsigned>(k) & 63;
    const unsigned low[4] = {uk & 7, uk >> 3, uj & 7, uj >> 3};
    return static_cast<uint8_t>(low[n & 3]);
}

uint8_t yae_yjk_byte(int n, int y, int j, int k) {
    return static_cast<uint8_t>((static_cast<unsigned>(y) & 30u) << 3 | yjk_low_bits(n, j, k));
}

uint8_t yae_palette_byte(int n, int reg, int j, int k) {
    return static_cast<uint8_t>((static_cast<unsigned>(reg) & 15u) << 4 | 8u | yjk_low_bits(n, j, k));
}

uint8_t yae_palette_shown(uint8_t level) {
    const unsigned l = level & 7u;
    return yjk_shown_level(static_cast<uint8_t>(l << 2 | l >> 1));
}

void yae_shown_line(std::span<const uint8_t> bytes, const MsxPalette& palette, std::span<uint8_t> rgb) {
    const size_t runs = bytes.size() / YJK_RUN < rgb.size() / (3 * YJK_RUN) ? bytes.size() / YJK_RUN : rgb.size() / (3 * YJK_RUN);
    for (size_t r = 0; r < runs; ++r) {
        const std::span<const uint8_t, 4> run_bytes(bytes.data() + YJK_RUN * r, 4);
        const YjkRun run = yjk_run_of(run_bytes);
        for (size_t n = 0; n < YJK_RUN; ++n) {
            uint8_t* out = rgb.data() + 3 * (YJK_RUN * r + n);
            if (yae_palette_pixel(run_bytes[n])) {
                const MsxColour c = palette[yae_register(run_bytes[n])];
                out[0] = yae_palette_shown(c.red), out[1] = yae_palette_shown(c.green), out[2] = yae_palette_shown(c.blue);
            } else {
                const YjkLevels c = yjk_levels(run.y[n], run.j, run.k);
                out[0] = yjk_shown_level(c.red), out[1] = yjk_shown_level(c.green), out[2] = yjk_shown_level(c.blue);
            }
        }
    }
}
