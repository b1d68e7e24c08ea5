// SCREEN 10 and 11: palette pixels where YJK cannot follow the picture (small
// details of a colour their run does not share), a palette that follows them
// from line to line, plain YJK for the simplest conversion, and both screens'
// bytes read back by the independent checker.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "checker.h"
#include "pictures.h"
#include "quality/quality.h"

namespace {

RgbImage flat(const ScreenMode& mode, uint8_t red, uint8_t green, uint8_t blue) {
    RgbImage picture{mode.width, mode.height, std::vector<uint8_t>(3 * static_cast<size_t>(mode.width * mode.height))};
    for (size_t p = 0; p < picture.pixels.size(); p += 3) {
        picture.pixels[p] = red;
        picture.pixels[p + 1] = green;
        picture.pixels[p + 2] = blue;
    }
    return picture;
}

void put(RgbImage& picture, int32_t x, int32_t y, const uint8_t (&rgb)[3]) {
    std::copy(rgb, rgb + 3, picture.pixels.begin() + 3 * (static_cast<std::ptrdiff_t>(y) * picture.width + x));
}

const uint8_t* shown_at(const CheckedPicture& checked, int32_t width, int32_t x, int32_t y) {
    return checked.shown_rgb.data() + 3 * (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));
}

// The page byte of picture pixel (x, y).
uint8_t byte_at(const ScreenMode& mode, const MsxFiles& files, int32_t x, int32_t y) {
    const MsxBytes& page = files.page[y % mode.pages];
    return page.at(7 + static_cast<size_t>(y / mode.pages) * static_cast<size_t>(mode.width) + static_cast<size_t>(x));
}

double rgb_error(const RgbImage& picture, const std::vector<uint8_t>& shown) {
    double sum = 0;
    for (size_t p = 0; p < picture.pixels.size(); ++p) {
        const double d = double(picture.pixels[p]) - shown[p];
        sum += d * d;
    }
    return sum;
}

QualityResult convert_in(const ScreenMode& mode, const RgbImage& picture, Dither dither, bool simplest = false) {
    QualityOptions options;
    options.mode = &mode;
    options.dither = dither;
    options.simplest = simplest;
    options.background = {1, 1, 2};
    return convert_quality(picture, options).value();
}

// Single pixels of a saturated colour on a grey field, each in its own run: YJK
// would have to give the whole run that chroma; the palette shows each exactly,
// and the grey around stays YJK (levels as the V9958 shows a palette: 0 32 74
// 106 148 180 222 255). The colours change every 16 lines, 20 of them in
// all, more than one palette holds: the line changes bring them in.
TEST(YaeScreens, SmallDetailsOfTheirOwnColourAreShownExactlyFromAChangingPalette) {
    const uint8_t colours[][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0}, {255, 0, 255},
                                  {0, 255, 255}, {255, 148, 0}, {148, 0, 255}, {0, 148, 74},  {222, 32, 106}};
    for (const auto& [screen, interlaced] : {std::pair{10, false}, {11, false}, {10, true}}) {
        const ScreenMode& mode = *find_screen_mode(screen, interlaced);
        SCOPED_TRACE(mode.name);
        RgbImage picture = flat(mode, 128, 128, 128);
        for (int32_t y = 3; y < mode.height; y += 8)
            for (int32_t x = 5; x < mode.width; x += 24) {
                const auto band = static_cast<size_t>(y / 16 + x / 128);
                put(picture, x, y, colours[band % 10]);
            }
        const QualityResult result = convert_in(mode, picture, Dither::None);
        const CheckedPicture checked = check_mode_files(mode, result.files, {1, 1, 2});
        ASSERT_TRUE(checked.faults.empty()) << checked.faults.front();
        int wrong_details = 0, palette_grey = 0;
        for (int32_t y = 0; y < mode.height; ++y)
            for (int32_t x = 0; x < mode.width; ++x) {
                const uint8_t* want = &picture.pixels[3 * (static_cast<size_t>(y) * static_cast<size_t>(mode.width) + static_cast<size_t>(x))];
                const uint8_t* got = shown_at(checked, mode.width, x, y);
                const bool detail = y % 8 == 3 && x % 24 == 5;
                if (detail) wrong_details += !std::equal(want, want + 3, got);
                if (!detail && (byte_at(mode, result.files, x, y) & 8) != 0) ++palette_grey;
            }
        EXPECT_EQ(wrong_details, 0);
        EXPECT_EQ(palette_grey, 0);
    }
}

// The simplest conversion is plain YJK: no byte has the palette bit.
TEST(YaeScreens, TheSimplestConversionShowsNoPalettePixel) {
    const ScreenMode& mode = *find_screen_mode(10, false);
    const RgbImage photo = generated_picture(PictureKind::Photo, 3, mode.width, mode.height);
    const QualityResult result = convert_in(mode, photo, Dither::None, true);
    int palette_pixels = 0;
    for (size_t at = 7; at < 7 + static_cast<size_t>(page_picture_bytes(mode)); ++at) palette_pixels += result.files.page[0][at] >> 3 & 1;
    EXPECT_EQ(palette_pixels, 0);
    EXPECT_TRUE(check_mode_files(mode, result.files, {1, 1, 2}).faults.empty());
}

// Sharp edges of colour: stripes and letters of saturated colours one to three
// pixels wide. The palette pixels take the edges YJK blurs; the converter beats
// plain YJK by far, dithered or not.
TEST(YaeScreens, SharpColourEdgesComeOutFarBetterThanPlainYjk) {
    const ScreenMode& mode = *find_screen_mode(11, false);
    RgbImage picture = flat(mode, 30, 40, 90);
    const uint8_t ink[][3] = {{250, 240, 30}, {230, 20, 20}, {20, 220, 60}, {250, 250, 250}};
    for (int32_t y = 0; y < mode.height; ++y)
        for (int32_t x = 0; x < mode.width; ++x)
            if ((x / 3 + y / 5) % 4 == 0 && (x % 7 < 2 || y % 9 == 0)) put(picture, x, y, ink[(x / 32 + y / 53) % 4]);
    const double plain = rgb_error(picture, convert_in(mode, picture, Dither::None, true).shown);
    for (Dither dither : {Dither::None, Dither::Field}) {
        const double own = rgb_error(picture, convert_in(mode, picture, dither).shown);
        EXPECT_LT(own, plain / 4) << "dither " << static_cast<int>(dither);  // 6 dB and more
    }
}

// On a smooth picture the dither brings each run's mean nearer the picture than
// the nearest shades do, and neither moves the mean colour much.
TEST(YaeScreens, DitherKeepsTheMeanOfASmoothField) {
    const ScreenMode& mode = *find_screen_mode(10, false);
    const RgbImage tone = flat(mode, 101, 77, 140);
    for (Dither dither : {Dither::None, Dither::Field}) {
        const QualityResult result = convert_in(mode, tone, dither);
        double mean[3] = {0, 0, 0};
        for (size_t p = 0; p < result.shown.size(); ++p) mean[p % 3] += result.shown[p];
        const double pixels = static_cast<double>(result.shown.size() / 3);
        const double off = std::fabs(mean[0] / pixels - 101) + std::fabs(mean[1] / pixels - 77) + std::fabs(mean[2] / pixels - 140);
        if (dither == Dither::None) EXPECT_GT(off, 2.0);  // the grey lies between the shades
        else EXPECT_LT(off, 1.5);
    }
}

}  // namespace
