// A true-colour picture in memory, as the decoders give it and the converters
// take it: top line first, three bytes a pixel in the order red, green, blue
// (the reverse of a BMP's byte order), no row padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RgbImage {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;  // 3 x width x height bytes
};

// Byte index of pixel (x, y); callers keep x and y inside the picture.
inline size_t rgb_index(const RgbImage& image, int32_t x, int32_t y) {
    return 3 * (static_cast<size_t>(y) * static_cast<size_t>(image.width) + static_cast<size_t>(x));
}
