// Every file the quality converter writes obeys the machine's rules, read back
// by the independent checker; msxdecode of the files gives the preview on every
// line, the first line of each field included.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>

#include "checker.h"
#include "pictures.h"
#include "quality/quality.h"
#include "tools/msxdecode.h"

namespace {

struct Case {
    PictureKind kind;
    int32_t width;
    int32_t height;
};

const Case CASES[] = {
    {PictureKind::Photo, 512, 424}, {PictureKind::Noise, 512, 424}, {PictureKind::Gradient, 64, 40},
    {PictureKind::Edges, 100, 30},  {PictureKind::Dark, 16, 8},     {PictureKind::Noise, 2, 4},
};

const Dither MODES[] = {Dither::None, Dither::Field, Dither::Frame};

std::string case_name(const Case& c, Dither mode) {
    return std::to_string(static_cast<int>(c.kind)) + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
           " dither " + std::to_string(static_cast<int>(mode));
}

TEST(QualityRules, EveryPictureAndModeObeysTheRulesAndDecodesAsItsPreview) {
    for (const Case& c : CASES) {
        const RgbImage picture = generated_picture(c.kind, 7, c.width, c.height);
        for (Dither mode : MODES) {
            SCOPED_TRACE(case_name(c, mode));
            const QualityResult result = convert_quality(picture, {mode, 1.0f}).value();
            const CheckedPicture checked = check_files(result.files, c.width, c.height);
            EXPECT_TRUE(checked.faults.empty()) << checked.faults.front();
            EXPECT_TRUE(checked.shown == result.preview);
            const MsxDecoding decoded = decode_msx_files(result.files, {c.width, c.height});
            ASSERT_TRUE(decoded.problems.empty()) << decoded.problems.front();
            EXPECT_TRUE(decoded.picture.pixels == result.preview);
        }
    }
}

// The checker itself: a change to a register the line before uses, and a
// no-op entry that is not the register's own colour, are both caught.
TEST(QualityRules, CheckerCatchesAChangeOfAUsedRegister) {
    const RgbImage picture = generated_picture(PictureKind::Photo, 3, 32, 12);
    QualityResult result = convert_quality(picture, {Dither::None, 0.0f}).value();
    ASSERT_TRUE(check_files(result.files, 32, 12).faults.empty());
    // Field 0, line 2's first entry: name the register of line 1's first pixel, with a colour it does not have.
    MsxFiles bad = result.files;
    const int used = bad.page[0][7 + 16] >> 4;
    const size_t entry = 7 + 32;
    const MsxColour current = result.preview[static_cast<size_t>(2) * 32];
    bad.table[0][entry] = static_cast<uint8_t>(used);
    bad.table[0][entry + 2] = static_cast<uint8_t>((current.green + 1) & 7);
    bad.table[0][entry + 1] = static_cast<uint8_t>(((current.red + 1) & 7) << 4);
    EXPECT_FALSE(check_files(bad, 32, 12).faults.empty());
}

// Above 1 is 1; below 0, not a number and the options' own default are the
// mode's default strength, which differs between the modes.
// The border is the backdrop register: it holds the background on every line of
// both fields, whatever colour that is (one the picture has or not), while the
// pixels may still use it. The checker sees a border that changes or starts wrong.
TEST(QualityRules, TheBorderRegisterHoldsTheBackgroundOnEveryLine) {
    const MsxColour backgrounds[] = {{0, 0, 0}, {7, 7, 7}, {2, 5, 6}};
    for (const Case& c : {CASES[0], CASES[1], CASES[4]}) {
        const RgbImage picture = generated_picture(c.kind, 7, c.width, c.height);
        for (const MsxColour background : backgrounds) {
            SCOPED_TRACE(case_name(c, Dither::Field) + " background " + std::to_string(background.red * 64 + background.green * 8 + background.blue));
            QualityOptions options;
            options.background = background;
            const QualityResult result = convert_quality(picture, options).value();
            const CheckedPicture checked = check_files(result.files, c.width, c.height, background);
            EXPECT_TRUE(checked.faults.empty()) << checked.faults.front();
            EXPECT_TRUE(checked.shown == result.preview);
        }
    }
    // Pixels use the backdrop where it is their colour: black on the dark
    // picture's left half, made black.
    RgbImage dark = generated_picture(PictureKind::Dark, 7, 64, 40);
    for (int32_t y = 0; y < dark.height; ++y) std::fill_n(dark.pixels.begin() + static_cast<std::ptrdiff_t>(rgb_index(dark, 0, y)), 3 * 32, 0);
    const QualityResult result = convert_quality(dark, {}).value();
    int backdrop_pixels = 0;
    for (int field = 0; field < 2; ++field)
        for (size_t at = 7; at < result.files.page[field].size(); ++at) {
            const uint8_t pair = result.files.page[field][at];
            backdrop_pixels += ((pair >> 4) == 0 ? 1 : 0) + ((pair & 15) == 0 ? 1 : 0);
        }
    EXPECT_GT(backdrop_pixels, 0);

    const RgbImage photo = generated_picture(PictureKind::Photo, 3, 32, 12);
    const QualityResult black = convert_quality(photo, {}).value();
    ASSERT_TRUE(check_files(black.files, 32, 12).faults.empty());
    EXPECT_FALSE(check_files(black.files, 32, 12, {1, 0, 0}).faults.empty()) << "a border of another colour";
    MsxFiles changed = black.files;  // field 1, line 3's second entry: register 0 to white
    const size_t entry = 7 + 32 + 6 + 3;
    changed.table[1][entry] = 0;
    changed.table[1][entry + 1] = 0x77;
    changed.table[1][entry + 2] = 7;
    EXPECT_FALSE(check_files(changed, 32, 12).faults.empty()) << "a border that changes";
}

TEST(QualityRules, StrengthIsHeldToItsRangeAndEachModeHasItsOwnDefault) {
    const RgbImage picture = generated_picture(PictureKind::Noise, 2, 40, 12);
    const auto preview = [&](Dither mode, float strength) { return convert_quality(picture, {mode, strength}).value().preview; };
    EXPECT_TRUE(preview(Dither::Frame, 7.0f) == preview(Dither::Frame, 1.0f));
    EXPECT_FALSE(preview(Dither::Frame, 1.0f) == preview(Dither::Frame, 0.0f));
    for (Dither mode : {Dither::Field, Dither::Frame}) {
        SCOPED_TRACE(static_cast<int>(mode));
        const auto own = preview(mode, default_strength(mode));
        EXPECT_TRUE(preview(mode, -3.0f) == own);
        EXPECT_TRUE(preview(mode, std::numeric_limits<float>::quiet_NaN()) == own);
        QualityOptions options;
        options.dither = mode;
        EXPECT_TRUE(convert_quality(picture, options).value().preview == own);
    }
    EXPECT_NE(default_strength(Dither::Field), default_strength(Dither::Frame));
}

TEST(QualityRules, RefusesSizesItCannotLayOut) {
    for (auto [width, height] : {std::pair{0, 424}, {513, 424}, {511, 424}, {512, 2}, {512, 425}, {512, 514}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        EXPECT_FALSE(quality_size_refusal(width, height).ok());
        // The converter refuses it in the same words, as a failure: nothing is thrown.
        RgbImage picture{width, height, std::vector<uint8_t>(3 * static_cast<size_t>(std::max(width * height, 0)))};
        const Result<QualityResult> refused = convert_quality(picture, {});
        ASSERT_FALSE(refused.ok());
        EXPECT_EQ(refused.text(), quality_size_refusal(width, height).text());
    }
    EXPECT_TRUE(quality_size_refusal(512, 424).ok());
    RgbImage short_pixels{16, 8, std::vector<uint8_t>(10)};
    EXPECT_EQ(convert_quality(short_pixels, {}).text(), "the pixels do not match the picture's size");
}

}  // namespace
