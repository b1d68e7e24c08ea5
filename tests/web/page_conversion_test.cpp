// The page's conversion, natively: from RGBA pixels and the page's command line
// to the very files sc7convert writes for the same picture, for several
// choices; sizes and command lines the page refuses, in words.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <random>
#include <set>

#include "common/png_file.h"
#include "support/fixture.h"
#include "support/results.h"
#include "web/page_conversion.h"

namespace {

RgbImage photo_like(int32_t width, int32_t height) {
    std::mt19937 random(17);
    RgbImage image{width, height, Bytes(3 * static_cast<size_t>(width) * static_cast<size_t>(height))};
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &image.pixels[rgb_index(image, x, y)];
            const int noise = static_cast<int>(random() % 16) - 8;
            p[0] = static_cast<uint8_t>(std::clamp(255 * x / width + noise, 0, 255));
            p[1] = static_cast<uint8_t>(std::clamp(255 * y / height + noise, 0, 255));
            p[2] = static_cast<uint8_t>(std::clamp((x * y) % 256 + noise, 0, 255));
        }
    return image;
}

// The RGB pixels of a PNG file, through libpng.
Bytes read_png_pixels(const std::string& path) {
    const Bytes file = read_file(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return {};
    image.format = PNG_FORMAT_RGB;
    Bytes pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

Bytes rgba_of(const RgbImage& image) {
    Bytes rgba;
    for (size_t i = 0; i < image.pixels.size(); i += 3) rgba.insert(rgba.end(), {image.pixels[i], image.pixels[i + 1], image.pixels[i + 2], 255});
    return rgba;
}

TEST(PageConversion, GivesTheCommandsFiles) {
    ScratchDir dir;
    const RgbImage picture = photo_like(300, 420);
    write_file(dir.file("tall.png"), png_file(picture).value());
    const std::vector<std::vector<std::string>> choices = {
        {},
        {"--screen", "5", "--dither", "frame", "--strength", "0.5", "--fill", "--background", "#203040"},
        {"--screen", "8", "--interlace", "--dither", "none", "--background", "ff8000"},
        {"--screen", "6", "--no-interlace", "--stretch"},
    };
    for (size_t k = 0; k < choices.size(); ++k) {
        std::string joined;
        for (const std::string& a : choices[k]) joined += a + " ";
        SCOPED_TRACE(joined);
        const std::string out = dir.file("out" + std::to_string(k));
        std::vector<std::string> args = choices[k];
        args.insert(args.end(), {"--rom", "--disk", "-o", out, dir.file("tall.png")});
        const RunResult run = run_program(PROGRAM_sc7convert, args, dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<std::string> page_args = choices[k];
        page_args.insert(page_args.end(), {"--", "tall.png"});
        PageResult result;
        const Status done = convert_for_page(rgba_of(picture), picture.width, picture.height, page_args, result);
        ASSERT_TRUE(done.ok()) << done.text();
        ASSERT_GE(result.files.size(), 6u);
        EXPECT_EQ(result.files[result.rom_file].name, "TALL.ROM");
        EXPECT_EQ(result.files.back().name, "TALL.DSK");
        // The pages and tables at once; the PNGs, the ROM and the disk when asked for, once.
        const std::set<std::string> later = {"TALL.PNG", "TALL.PRV.PNG", "TALL.ROM", "TALL.DSK"};
        for (size_t i = 0; i < result.files.size(); ++i) {
            const PageFile& file = result.files[i];
            EXPECT_EQ(file_on_request(result, i), later.count(file.name) == 1) << file.name;
            if (later.count(file.name)) {
                EXPECT_TRUE(file.bytes.empty()) << file.name;
            } else {
                EXPECT_TRUE(read_file(out + "/" + file.name) == file.bytes) << file.name;
            }
        }
        for (int twice = 0; twice < 2; ++twice) ASSERT_TRUE(succeeded(make_requested_files(result)));
        for (size_t i = 0; i < result.files.size(); ++i) EXPECT_FALSE(file_on_request(result, i));
        for (const PageFile& file : result.files)
            EXPECT_TRUE(read_file(out + "/" + file.name) == file.bytes) << file.name;
        EXPECT_EQ(result.view.pixels, read_png_pixels(out + "/TALL.PNG"));
    }
}

TEST(PageConversion, RefusesInWords) {
    const Bytes pixel(4, 255);
    PageResult result;
    const struct {
        int32_t width, height;
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {1, 1, {"--strength", "7", "--", "a.png"}, "bad --strength '7' (use a number from 0 to 1)"},
        {1, 1, {"--dither", "none", "--strength", "0.5", "--", "a.png"}, "--strength has nothing to diffuse with --dither none"},
        {1, 1, {"--classic", "--", "a.png"}, "--classic runs the three programs, which the page does not have"},
        {1, 1, {}, "no pictures given"},
        {33000, 2, {"--", "a.png"}, "the picture is too large: 33000 x 2 pixels (at most 32768 a side and 50 megapixels)"},
        {8000, 8000, {"--", "a.png"}, "the picture is too large: 8000 x 8000 pixels (at most 32768 a side and 50 megapixels)"},
        {2, 1, {"--", "a.png"}, "the picture's pixels do not match its size"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(convert_for_page(pixel, c.width, c.height, c.args, result).text(), c.error);
        EXPECT_TRUE(result.files.empty());
        EXPECT_EQ(make_requested_files(result).text(), "no conversion to make the files of");
    }
}

}  // namespace
