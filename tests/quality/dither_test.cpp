// Dithering on flat colours that fall between the screen's levels: without it
// every pixel shows the nearest colour; with it the diffused error brings the
// picture, seen from a distance (blurred), close to the true colour, in both
// directions the down error may take.
#include <gtest/gtest.h>

#include <string>

#include "pictures.h"
#include "quality/quality.h"
#include "tools/metrics.h"

namespace {

RgbImage flat_picture(uint8_t red, uint8_t green, uint8_t blue) {
    RgbImage picture{96, 64, std::vector<uint8_t>(3 * 96 * 64)};
    for (size_t at = 0; at < picture.pixels.size(); at += 3) {
        picture.pixels[at] = red;
        picture.pixels[at + 1] = green;
        picture.pixels[at + 2] = blue;
    }
    return picture;
}

RgbImage shown_picture(const RgbImage& like, const std::vector<MsxColour>& preview) {
    RgbImage shown{like.width, like.height, std::vector<uint8_t>(like.pixels.size())};
    for (size_t p = 0; p < preview.size(); ++p) {
        shown.pixels[3 * p] = shown_level(preview[p].red);
        shown.pixels[3 * p + 1] = shown_level(preview[p].green);
        shown.pixels[3 * p + 2] = shown_level(preview[p].blue);
    }
    return shown;
}

// Each mode at its own default strength.
TEST(QualityDither, FlatColoursBetweenLevelsComeCloseWhenBlurred) {
    const uint8_t colours[][3] = {{50, 120, 200}, {20, 30, 50}, {230, 200, 180}, {128, 128, 128}};
    for (const auto& c : colours) {
        const RgbImage picture = flat_picture(c[0], c[1], c[2]);
        const auto blurred = [&](Dither mode) {
            return measure_quality(picture, shown_picture(picture, convert_quality(picture, {mode}).value().preview))->blurred_psnr;
        };
        SCOPED_TRACE(std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]));
        const double plain = blurred(Dither::None);
        EXPECT_GT(blurred(Dither::Field), plain + 6);
        EXPECT_GT(blurred(Dither::Frame), plain + 9);
    }
}

}  // namespace
