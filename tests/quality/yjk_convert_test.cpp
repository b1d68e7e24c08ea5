// The converter on SCREEN 12: colours the screen can show come back (all but a
// rare run, where the search stops short, exactly) in one page and interlaced,
// whatever the dither; a flat colour between YJK's
// colours comes close when blurred only with the dither; the page holds each
// picture line where the machine shows it.
#include <gtest/gtest.h>

#include <random>

#include "checker.h"
#include "common/yjk.h"
#include "pictures.h"
#include "quality/quality.h"
#include "tools/metrics.h"

namespace {

const ScreenMode& screen_12(bool interlaced) { return *find_screen_mode(12, interlaced); }

QualityResult convert_12(const RgbImage& picture, bool interlaced, Dither dither) {
    QualityOptions options;
    options.mode = &screen_12(interlaced);
    options.dither = dither;
    return convert_quality(picture, options).value();
}

// A picture every run of which some YJK run shows exactly: random runs, line by line.
RgbImage yjk_exact_picture(const ScreenMode& mode, uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> y(0, 31), chroma(-10, 10);
    RgbImage picture{mode.width, mode.height, std::vector<uint8_t>(3 * static_cast<size_t>(mode.width * mode.height))};
    for (size_t first = 0; first < picture.pixels.size(); first += 12) {
        std::array<uint8_t, 4> bytes{};
        const YjkRun run{{static_cast<uint8_t>(y(random)), static_cast<uint8_t>(y(random)), static_cast<uint8_t>(y(random)),
                          static_cast<uint8_t>(y(random))},
                         static_cast<int8_t>(chroma(random)), static_cast<int8_t>(chroma(random))};
        bytes = yjk_run_bytes(run);
        yjk_shown_line(bytes, std::span<uint8_t>(picture.pixels).subspan(first, 12));
    }
    return picture;
}

TEST(QualityYjk, ColoursTheScreenShowsComeBackExactly) {
    for (bool interlaced : {false, true})
        for (Dither dither : {Dither::None, Dither::Field, Dither::Frame}) {
            SCOPED_TRACE(std::string(screen_12(interlaced).name) + " dither " + std::to_string(static_cast<int>(dither)));
            const RgbImage picture = yjk_exact_picture(screen_12(interlaced), 21);
            const QualityResult result = convert_12(picture, interlaced, dither);
            const CheckedPicture checked = check_mode_files(screen_12(interlaced), result.files);
            ASSERT_TRUE(checked.faults.empty()) << checked.faults.front();
            EXPECT_TRUE(checked.shown_rgb == result.shown);
            EXPECT_TRUE(result.preview.empty());
            ASSERT_EQ(picture.pixels.size(), result.shown.size());
            size_t runs = 0, differ = 0;
            for (size_t first = 0; first < picture.pixels.size(); first += 12, ++runs)
                differ += std::equal(picture.pixels.begin() + static_cast<std::ptrdiff_t>(first),
                                     picture.pixels.begin() + static_cast<std::ptrdiff_t>(first + 12),
                                     result.shown.begin() + static_cast<std::ptrdiff_t>(first))
                              ? 0
                              : 1;
            EXPECT_LE(differ, runs / 1000) << differ << " of " << runs << " runs differ";
        }
}

// The top left run of each page: picture line 0 in page 0, line 1 in page 1 when interlaced.
TEST(QualityYjk, EachPageHoldsItsOwnLines) {
    const ScreenMode& mode = screen_12(true);
    RgbImage picture{mode.width, mode.height, std::vector<uint8_t>(3 * static_cast<size_t>(mode.width * mode.height), 0)};
    for (int x = 0; x < mode.width; ++x) picture.pixels[3 * static_cast<size_t>(mode.width + x)] = 255;  // line 1 red
    const QualityResult result = convert_12(picture, true, Dither::None);
    const YjkRun top0 = yjk_run_of(std::span<const uint8_t, 4>(result.files.page[0].data() + 7, 4));
    const YjkRun top1 = yjk_run_of(std::span<const uint8_t, 4>(result.files.page[1].data() + 7, 4));
    const YjkLevels black = yjk_levels(top0.y[0], top0.j, top0.k), red = yjk_levels(top1.y[0], top1.j, top1.k);
    EXPECT_EQ(0, black.red + black.green + black.blue);
    EXPECT_EQ(31, red.red);
    EXPECT_LE(red.green + red.blue, 2);
}

RgbImage flat(const ScreenMode& mode, uint8_t red, uint8_t green, uint8_t blue) {
    RgbImage picture{mode.width, mode.height, std::vector<uint8_t>(3 * static_cast<size_t>(mode.width * mode.height))};
    for (size_t at = 0; at < picture.pixels.size(); at += 3) {
        picture.pixels[at] = red;
        picture.pixels[at + 1] = green;
        picture.pixels[at + 2] = blue;
    }
    return picture;
}

TEST(QualityYjk, FlatColoursBetweenItsColoursComeCloseOnlyWithTheDither) {
    // Colours whose nearest YJK colour is off by a few steps in some channel
    // (36 to 40 dB blurred as a flat picture).
    const uint8_t colours[][3] = {{200, 40, 60}, {30, 200, 210}, {250, 250, 20}, {90, 60, 30}};
    for (bool interlaced : {false, true})
        for (const auto& c : colours) {
            const ScreenMode& mode = screen_12(interlaced);
            SCOPED_TRACE(std::string(mode.name) + " colour " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " +
                         std::to_string(c[2]));
            const RgbImage picture = flat(mode, c[0], c[1], c[2]);
            const auto blurred = [&](Dither dither) {
                const QualityResult result = convert_12(picture, interlaced, dither);
                return measure_quality(picture, RgbImage{mode.width, mode.height, result.shown})->blurred_psnr;
            };
            const double none = blurred(Dither::None);
            for (Dither dither : {Dither::Field, Dither::Frame}) {
                EXPECT_GT(blurred(dither), 40.0);
                EXPECT_GT(blurred(dither), none + 2.0);
            }
        }
}

// A grey halfway between two Y steps (123 and 131 for J = K = 0): each Y is
// chosen with the error its neighbour just left, so the dither alternates
// pixel by pixel inside a run instead of a run at a time.
TEST(QualityYjk, TheDitherReachesEachPixelOfARun) {
    const ScreenMode& mode = screen_12(false);
    const RgbImage picture = flat(mode, 127, 127, 127);
    const QualityResult result = convert_12(picture, false, Dither::Field);
    ASSERT_EQ(result.shown.size(), picture.pixels.size());
    size_t same = 0, pairs = 0;
    for (int32_t y = 0; y < mode.height; ++y)
        for (int32_t x = 0; x + 1 < mode.width; ++x, ++pairs) {
            const uint8_t* left = &result.shown[3 * static_cast<size_t>(y * mode.width + x)];
            same += std::equal(left, left + 3, left + 3) ? 1 : 0;
        }
    EXPECT_LT(same, pairs / 4) << same << " of " << pairs << " neighbours show the same colour";
}

}  // namespace
