// Test pictures for the quality converter, and the error of a preview against them.
#include "pictures.h"

#include <vector>

#include "common/msx_format.h"

RgbImage generated_picture(PictureKind kind, uint32_t seed, int32_t width, int32_t height) {
    RgbImage image{width, height, std::vector<uint8_t>(3 * static_cast<size_t>(width) * static_cast<size_t>(height))};
    std::vector<uint8_t> row(3 * static_cast<size_t>(width));
    for (int32_t y = 0; y < height; ++y) {
        picture_row(kind, seed, width, height, y, row);
        for (int32_t x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                image.pixels[rgb_index(image, x, y) + static_cast<size_t>(c)] = row[3 * static_cast<size_t>(x) + 2 - static_cast<size_t>(c)];
    }
    return image;
}

double shown_error(const RgbImage& picture, const std::vector<MsxColour>& preview) {
    double sum = 0;
    for (size_t p = 0; p < preview.size(); ++p) {
        const uint8_t levels[3] = {preview[p].red, preview[p].green, preview[p].blue};
        for (int c = 0; c < 3; ++c) {
            const double d = double(shown_level(levels[c])) - picture.pixels[3 * p + static_cast<size_t>(c)];
            sum += d * d;
        }
    }
    return sum;
}
