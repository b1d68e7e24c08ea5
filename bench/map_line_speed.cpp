// The field dither alone (map_line) on one 512 x 424 picture, line after line
// in serpentine order with the down error carried, as the converter runs it:
// the best of 15 passes, and a sum of the registers so that two builds can be
// seen to agree. Built by bench/map_line_speed.sh, natively and for WebAssembly.
#include <chrono>
#include <cstdio>
#include <vector>

#include "quality/steps.h"

float shown(uint8_t level) { return static_cast<float>((level * 255 + 3) / 7); }

int main(int argc, char** argv) {
    constexpr int WIDTH = 512, HEIGHT = 424, HEADER = 54, ROW = 3 * WIDTH;
    std::vector<unsigned char> bmp(HEADER + static_cast<size_t>(ROW) * HEIGHT);
    FILE* file = argc == 2 ? std::fopen(argv[1], "rb") : nullptr;
    const bool read = file && std::fread(bmp.data(), 1, bmp.size(), file) == bmp.size();
    if (file) std::fclose(file);
    if (!read) {
        std::fprintf(stderr, "usage: map_line_speed PICTURE.bmp (512 x 424, 24 bits)\n");
        return 1;
    }
    std::vector<float> rgb(3 * static_cast<size_t>(WIDTH) * HEIGHT);
    for (int y = 0; y < HEIGHT; ++y)
        for (int x = 0; x < ROW; ++x)  // bottom-up rows of blue, green, red
            rgb[static_cast<size_t>(ROW) * y + x] = bmp[HEADER + static_cast<size_t>(ROW) * (HEIGHT - 1 - y) + x / 3 * 3 + 2 - x % 3];
    MsxPalette palette;
    for (int r = 0; r < 16; ++r)
        palette[r] = MsxColour{static_cast<uint8_t>(r * 5 % 8), static_cast<uint8_t>(r * 3 % 8), static_cast<uint8_t>(r * 7 % 8)};
    double best = 1e9;
    unsigned sum = 0;
    for (int pass = 0; pass < 15; ++pass) {
        std::vector<float> work = rgb;
        std::vector<uint8_t> registers(WIDTH);
        const auto start = std::chrono::steady_clock::now();
        for (int y = 0; y < HEIGHT; ++y) {
            const std::span<float> line = std::span<float>(work).subspan(static_cast<size_t>(ROW) * y, ROW);
            const std::span<float> below = y + 1 < HEIGHT ? std::span<float>(work).subspan(static_cast<size_t>(ROW) * (y + 1), ROW)
                                                          : std::span<float>();
            map_line(line, palette, 0xFFFE, 0.7f, y & 1, registers, below);
            for (uint8_t reg : registers) sum += reg;
        }
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::printf("%.2f ms (best of 15; registers' sum %u)\n", best, sum);
}
