// Fitting to the screen: the placement of each mode for pictures wider and
// narrower than the screen, and the whole file-to-screen step on a picture
// whose borders and crop show.
#include <gtest/gtest.h>

#include <algorithm>

#include "decode/picture_files.h"
#include "sc7convert/sc7convert.h"
#include "support/fixture.h"
#include "support/results.h"

namespace {

bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(Fit, PlacementKeepsTheShapeAsTheScreenShowsIt) {
    const Rect screen{0, 0, 512, 424};
    const struct {
        int32_t width, height;
        FitMode mode;
        Rect source, target;
    } cases[] = {
        // 4:3 at 8:7 pixels: 424 x 4/3 x 7/8 = 494.67 wide.
        {640, 480, FitMode::Fit, {0, 0, 640, 480}, {8, 0, 495, 424}},
        {1000, 100, FitMode::Fit, {0, 0, 1000, 100}, {0, 182, 512, 59}},  // 512 x 0.1 x 8/7 = 58.5
        {100, 1000, FitMode::Fit, {0, 0, 100, 1000}, {237, 0, 37, 424}},
        {4096, 2968, FitMode::Fit, {0, 0, 4096, 2968}, screen},  // the screen's own shape
        {1, 1, FitMode::Fit, {0, 0, 1, 1}, {70, 0, 371, 424}},
        {1000, 1, FitMode::Fit, {0, 0, 1000, 1}, {0, 211, 512, 1}},  // never below one line
        {1000, 100, FitMode::Fill, {431, 0, 138, 100}, screen},  // 100 x 4096 / 2968 = 138.0
        {100, 1000, FitMode::Fill, {0, 464, 100, 72}, screen},
        {640, 480, FitMode::Stretch, {0, 0, 640, 480}, screen},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " mode " + std::to_string(int(c.mode)));
        const Placement p = place_picture(c.width, c.height, c.mode);
        EXPECT_TRUE(p.source == c.source) << p.source.x << "," << p.source.y << " " << p.source.width << "x" << p.source.height;
        EXPECT_TRUE(p.target == c.target) << p.target.x << "," << p.target.y << " " << p.target.width << "x" << p.target.height;
    }
}

// Every mode shows the same area: a 256-wide pixel is twice as wide as a
// 512-wide one, a line of 212 twice as tall as one of 424.
TEST(Fit, EveryModeKeepsTheShapeWithItsOwnPixels) {
    const struct {
        int screen;
        bool interlaced;
        int32_t width, height;
        FitMode fit;
        Rect source, target;
    } cases[] = {
        // 4:3 on SCREEN 5: 212 x 4/3 x 7/8 = 247.33 wide, half of SCREEN 7 interlaced's 495.
        {5, false, 640, 480, FitMode::Fit, {0, 0, 640, 480}, {4, 0, 247, 212}},
        {8, true, 640, 480, FitMode::Fit, {0, 0, 640, 480}, {4, 0, 247, 424}},
        {7, false, 640, 480, FitMode::Fit, {0, 0, 640, 480}, {8, 0, 495, 212}},
        {6, true, 640, 480, FitMode::Fit, {0, 0, 640, 480}, {8, 0, 495, 424}},
        {5, false, 1000, 100, FitMode::Fit, {0, 0, 1000, 100}, {0, 91, 256, 29}},  // 256 x 0.1 x 8/7 = 29.26
        {6, false, 100, 1000, FitMode::Fit, {0, 0, 100, 1000}, {237, 0, 37, 212}},
        {8, false, 1000, 100, FitMode::Fill, {431, 0, 138, 100}, {0, 0, 256, 212}},  // the crop of every mode
        {5, true, 640, 480, FitMode::Stretch, {0, 0, 640, 480}, {0, 0, 256, 424}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("SCREEN " + std::to_string(c.screen) + (c.interlaced ? " interlaced " : " ") + std::to_string(c.width) + "x" +
                     std::to_string(c.height));
        const Placement p = place_picture(c.width, c.height, c.fit, *find_screen_mode(c.screen, c.interlaced));
        EXPECT_TRUE(p.source == c.source) << p.source.x << "," << p.source.y << " " << p.source.width << "x" << p.source.height;
        EXPECT_TRUE(p.target == c.target) << p.target.x << "," << p.target.y << " " << p.target.width << "x" << p.target.height;
    }
}

TEST(Fit, StoredRectangleOfATurnedPicture) {
    // Stored 100 x 50: to be turned clockwise (upright 50 x 100), half round, upright.
    EXPECT_TRUE((stored_rect({10, 20, 30, 40}, 6, 100, 50) == Rect{20, 10, 40, 30}));
    EXPECT_TRUE((stored_rect({10, 5, 30, 40}, 3, 100, 50) == Rect{60, 5, 30, 40}));
    EXPECT_TRUE((stored_rect({10, 5, 30, 40}, 1, 100, 50) == Rect{10, 5, 30, 40}));
}

// 400 x 100: the left quarter red, the rest white.
std::string red_edged_picture(const ScratchDir& dir) {
    Bytes pixels;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x)
            pixels.insert(pixels.end(), x < 100 ? std::initializer_list<uint8_t>{0, 0, 255} : std::initializer_list<uint8_t>{255, 255, 255});
    write_file(dir.file("wide.bmp"), make_bmp(400, 100, pixels));
    return dir.file("wide.bmp");
}

// One letter a screen column: B black, R red, W white, ? between.
std::string row_letters(const RgbImage& screen, int32_t y) {
    std::string letters;
    for (int32_t x = 0; x < screen.width; ++x) {
        const uint8_t* p = &screen.pixels[rgb_index(screen, x, y)];
        letters += p[0] == 0 && p[1] == 0 && p[2] == 0 ? 'B' : p[0] == 255 && p[1] == 0 && p[2] == 0 ? 'R' : p[0] == 255 && p[1] == 255 && p[2] == 255 ? 'W' : '?';
    }
    return letters;
}

std::string column_letters(const RgbImage& screen, int32_t x) {
    std::string letters;
    for (int32_t y = 0; y < screen.height; ++y) letters += row_letters(screen, y)[static_cast<size_t>(x)];
    return letters;
}

TEST(Fit, ScreenShowsBordersCropOrStretch) {
    ScratchDir dir;
    const std::string wide = red_edged_picture(dir);
    RgbImage screen;
    ConvertOptions options;

    // Fit: 512 x 146 (512 x 1/4 x 8/7 = 146.3) from line 139, black above and below.
    ASSERT_TRUE(took(screen_picture(wide, options), screen));
    EXPECT_EQ(column_letters(screen, 500), std::string(139, 'B') + std::string(146, 'W') + std::string(139, 'B'));
    EXPECT_EQ(row_letters(screen, 200), std::string(128, 'R') + std::string(384, 'W'));

    // Fill: the middle 138 columns of the source, all white, fill the screen.
    options.fit = FitMode::Fill;
    ASSERT_TRUE(took(screen_picture(wide, options), screen));
    EXPECT_EQ(column_letters(screen, 0), std::string(424, 'W'));
    EXPECT_EQ(row_letters(screen, 0), std::string(512, 'W'));

    // Stretch: the whole source on the whole screen, the red quarter a quarter wide.
    options.fit = FitMode::Stretch;
    ASSERT_TRUE(took(screen_picture(wide, options), screen));
    EXPECT_EQ(column_letters(screen, 0), std::string(424, 'R'));
    EXPECT_EQ(row_letters(screen, 423), std::string(128, 'R') + std::string(384, 'W'));
}

// The colour of --background is under transparent pixels and in the borders of --fit alike.
TEST(Fit, BordersTakeTheBackgroundColour) {
    ScratchDir dir;
    const std::string wide = red_edged_picture(dir);
    RgbImage screen;
    ConvertOptions options;
    options.background = {255, 0, 0};
    ASSERT_TRUE(took(screen_picture(wide, options), screen));
    EXPECT_EQ(column_letters(screen, 500), std::string(139, 'R') + std::string(146, 'W') + std::string(139, 'R'));
    EXPECT_EQ(row_letters(screen, 0), std::string(512, 'R'));
}

// Like row_letters, within a JPEG's error.
std::string near_letters(const RgbImage& screen, int32_t y0, int32_t x0, int32_t dx, int32_t dy, int32_t count) {
    std::string letters;
    for (int32_t k = 0; k < count; ++k) {
        const uint8_t* p = &screen.pixels[rgb_index(screen, x0 + k * dx, y0 + k * dy)];
        const auto is = [&](int r, int g, int b) { return std::abs(p[0] - r) < 24 && std::abs(p[1] - g) < 24 && std::abs(p[2] - b) < 24; };
        letters += is(0, 0, 0) ? 'B' : is(255, 0, 0) ? 'R' : is(255, 255, 255) ? 'W' : '?';
    }
    return letters;
}

TEST(Fit, ExtremeShapesFitEveryMode) {
    ScratchDir dir;
    const std::pair<int32_t, int32_t> sizes[] = {{1, 1}, {1, 3000}, {3000, 1}, {3, 2}, {32768, 1}, {1, 32768}};
    for (const auto& [width, height] : sizes) {
        write_file(dir.file("x.bmp"), make_bmp(width, height, Bytes(3 * static_cast<size_t>(width) * static_cast<size_t>(height), 200)));
        for (FitMode mode : {FitMode::Fit, FitMode::Fill, FitMode::Stretch}) {
            SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " mode " + std::to_string(int(mode)));
            ConvertOptions options;
            options.fit = mode;
            RgbImage screen;
            ASSERT_TRUE(took(screen_picture(dir.file("x.bmp"), options), screen));
            ASSERT_EQ(screen.pixels.size(), 3u * 512 * 424);
            // The picture's grey is on the screen, nothing else but black borders.
            const auto grey = std::count(screen.pixels.begin(), screen.pixels.end(), uint8_t{200});
            EXPECT_GT(grey, 0);
            EXPECT_EQ(grey + std::count(screen.pixels.begin(), screen.pixels.end(), uint8_t{0}),
                      static_cast<std::ptrdiff_t>(screen.pixels.size()));
        }
    }
}

TEST(Fit, TurnedJpegIsFittedUpright) {
    // Stored 400 x 100 with its left quarter red, to be turned clockwise: upright
    // 100 x 400 with its top quarter red.
    RgbImage stored{400, 100, {}};
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 400; ++x) stored.pixels.insert(stored.pixels.end(), {255, uint8_t(x < 100 ? 0 : 255), uint8_t(x < 100 ? 0 : 255)});
    ScratchDir dir;
    write_file(dir.file("turned.jpg"), jpeg_file(stored, false, 6));
    RgbImage screen;
    ConvertOptions options;
    ASSERT_TRUE(took(screen_picture(dir.file("turned.jpg"), options), screen));
    // 93 x 424 (424 x 1/4 x 7/8 = 92.75) from column 209; the red quarter at the top.
    EXPECT_EQ(near_letters(screen, 300, 0, 1, 0, 512), std::string(209, 'B') + std::string(93, 'W') + std::string(210, 'B'));
    const std::string column = near_letters(screen, 0, 255, 0, 1, 424);
    EXPECT_EQ(column.substr(0, 100), std::string(100, 'R'));
    EXPECT_EQ(column.substr(112), std::string(312, 'W'));

    options.fit = FitMode::Fill;  // the middle 72 lines of the upright picture, all white
    ASSERT_TRUE(took(screen_picture(dir.file("turned.jpg"), options), screen));
    EXPECT_EQ(near_letters(screen, 0, 0, 1, 1, 424), std::string(424, 'W'));
}

}  // namespace
