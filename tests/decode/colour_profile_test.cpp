// Embedded ICC profiles: a PNG (iCCP) or JPEG (APP2) in a wide-gamut RGB
// space comes out in sRGB, as Little CMS's own transform of the same values
// gives; a profile that is no profile is ignored and the pixels taken as sRGB.
#include <lcms2.h>
#include <png.h>

#include <gtest/gtest.h>


#include "decode/picture_files.h"
#include "decode/picture_reader.h"
#include "support/results.h"

namespace {

// An RGB profile with Adobe RGB's primaries, D65 white and a 2.2 gamma.
Bytes wide_gamut_profile() {
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve* gamma = cmsBuildGamma(nullptr, 2.2);
    cmsToneCurve* curves[3] = {gamma, gamma, gamma};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(gamma);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// Little CMS's own transform of RGB bytes from `icc` to sRGB.
Bytes to_srgb(const Bytes& icc, Bytes pixels) {
    cmsHPROFILE from = cmsOpenProfileFromMem(icc.data(), static_cast<cmsUInt32Number>(icc.size()));
    cmsHPROFILE to = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(from, TYPE_RGB_8, to, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    cmsDoTransform(transform, pixels.data(), pixels.data(), static_cast<cmsUInt32Number>(pixels.size() / 3));
    cmsDeleteTransform(transform);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    return pixels;
}

RgbImage decoded(const Bytes& file) {
    ScratchDir dir;
    write_file(dir.file("p"), file);
    RgbImage image;
    EXPECT_TRUE(took(decode_picture(dir.file("p"), {}), image));
    return image;
}

// Saturated and mid colours, where the two gamuts differ most, and grey.
RgbImage known_colours() {
    const Bytes values = {255, 0, 0, 0, 255, 0, 0, 0, 255, 200, 120, 40, 30, 160, 90, 128, 128, 128, 255, 255, 255, 10, 20, 30};
    return {8, 1, values};
}

TEST(ColourProfile, AWideGamutPngComesOutInSrgb) {
    const Bytes icc = wide_gamut_profile();
    const RgbImage picture = known_colours();
    PngPicture fields{8, 1, PNG_COLOR_TYPE_RGB, 8, picture.pixels, {}, {}, false, icc};
    const RgbImage image = decoded(png_file(fields));
    EXPECT_EQ(image.pixels, to_srgb(icc, picture.pixels));
    EXPECT_NE(image.pixels, picture.pixels);  // the profile made a difference
    // With alpha the colour is turned before it goes over the background.
    PngPicture rgba{1, 1, PNG_COLOR_TYPE_RGBA, 8, {0, 255, 0, 255}, {}, {}, false, icc};
    EXPECT_EQ(decoded(png_file(rgba)).pixels, to_srgb(icc, {0, 255, 0}));
}

TEST(ColourProfile, AWideGamutJpegComesOutInSrgb) {
    const Bytes icc = wide_gamut_profile();
    RgbImage picture{16, 8, {}};
    for (int i = 0; i < 16 * 8; ++i) picture.pixels.insert(picture.pixels.end(), {uint8_t(i * 2), uint8_t(255 - i), 60});
    JpegOptions plain, profiled;
    profiled.icc = icc;
    const RgbImage as_stored = decoded(jpeg_file(picture, plain));
    const RgbImage image = decoded(jpeg_file(picture, profiled));
    EXPECT_EQ(image.pixels, to_srgb(icc, as_stored.pixels));
    EXPECT_NE(image.pixels, as_stored.pixels);
}

// An sRGB profile as a tool of the field ships it (Ghostscript's, from Debian's
// libgs-common): Little CMS turning it into its own sRGB moves some levels by one.
Bytes shipped_srgb_profile() { return read_file("/usr/share/color/icc/ghostscript/srgb.icc"); }

// An embedded sRGB profile changes nothing: the pixels keep their exact values.
TEST(ColourProfile, AnSrgbProfileKeepsThePixelsAsStored) {
    const Bytes icc = shipped_srgb_profile();
    ASSERT_FALSE(icc.empty()) << "the test needs libgs-common";
    RgbImage picture{256, 1, {}};
    for (int v = 0; v < 256; ++v) picture.pixels.insert(picture.pixels.end(), {uint8_t(v), uint8_t(255 - v), uint8_t(v / 3 + 40)});
    ASSERT_NE(to_srgb(icc, picture.pixels), picture.pixels);  // a transform would move some levels
    PngPicture fields{256, 1, PNG_COLOR_TYPE_RGB, 8, picture.pixels, {}, {}, false, icc};
    EXPECT_EQ(decoded(png_file(fields)).pixels, picture.pixels);
}

TEST(ColourProfile, ABrokenProfileIsIgnored) {
    const RgbImage picture = known_colours();
    Bytes broken = wide_gamut_profile();
    broken.resize(broken.size() / 2);  // its tags now point past its end
    JpegOptions plain, profiled;
    profiled.icc = broken;
    EXPECT_EQ(decoded(jpeg_file(picture, profiled)).pixels, decoded(jpeg_file(picture, plain)).pixels);
    profiled.icc = Bytes(300, 0x5A);
    EXPECT_EQ(decoded(jpeg_file(picture, profiled)).pixels, decoded(jpeg_file(picture, plain)).pixels);
}

}  // namespace
