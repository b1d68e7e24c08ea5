// Our PNG encoder read back by zlib and libpng: streams of every shape inflate
// to their bytes (runs past the longest match, several blocks, counts skewed
// enough that the Huffman code must be cut to 15 bits), and PNGs give back
// their pixels, pixel shape and Software text.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <random>

#include "common/png_file.h"
#include "support/fixture.h"
#include "support/png_facts.h"

namespace {

Bytes inflated(const Bytes& stream, size_t size) {
    Bytes out(size + 1);
    uLongf length = static_cast<uLongf>(out.size());
    const int status = uncompress(out.data(), &length, stream.data(), static_cast<uLong>(stream.size()));
    EXPECT_EQ(status, Z_OK);
    out.resize(status == Z_OK ? length : 0);
    return out;
}

Bytes skewed_counts() {
    // Byte k appears Fibonacci(k) times, shuffled: counts as skewed as they come.
    Bytes data;
    uint32_t a = 1, b = 1;
    for (uint8_t k = 0; k < 25; ++k) {
        data.insert(data.end(), a, static_cast<uint8_t>(k * 7));
        const uint32_t next = a + b;
        a = b;
        b = next;
    }
    std::shuffle(data.begin(), data.end(), std::mt19937(3));
    return data;
}

TEST(PngFile, ZlibStreamsInflateToTheirBytes) {
    std::mt19937 random(11);
    Bytes noise(200000), pattern(70000);
    for (uint8_t& v : noise) v = static_cast<uint8_t>(random());
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i % 7 == 0 ? random() : i % 5);
    const struct {
        const char* name;
        Bytes data;
        size_t stride;
    } cases[] = {{"empty", {}, 1},           {"one byte", {42}, 1},       {"long run", Bytes(100000, 9), 1},
                 {"noise, several blocks", noise, 301}, {"pattern with rows", pattern, 700}, {"skewed", skewed_counts(), 97}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = zlib_stream(c.data, c.stride);
        EXPECT_EQ(inflated(stream, c.data.size()), c.data);
    }
    EXPECT_LT(zlib_stream(Bytes(100000, 9), 1).size(), 1000u);  // runs become matches
}

RgbImage read_back(const Bytes& png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    RgbImage out;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return out;
    image.format = PNG_FORMAT_RGB;
    out.width = static_cast<int32_t>(image.width);
    out.height = static_cast<int32_t>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) out = {};
    return out;
}

TEST(PngFile, PicturesComeBackWithTheirShapeAndMark) {
    std::mt19937 random(5);
    RgbImage noise{513, 7, Bytes(3 * 513 * 7)};
    for (uint8_t& v : noise.pixels) v = static_cast<uint8_t>(random());
    RgbImage few{512, 424, Bytes(3 * 512 * 424)};  // few colours, dithered in a pattern, as the MSX shows
    for (int32_t y = 0; y < few.height; ++y)
        for (int32_t x = 0; x < few.width; ++x)
            for (size_t c = 0; c < 3; ++c)
                few.pixels[rgb_index(few, x, y) + c] = static_cast<uint8_t>(((x / 3 + y / 5 + (x ^ y) % 2) * 36 * (c + 1)) % 256);
    const RgbImage cases[] = {{1, 1, {1, 2, 3}}, noise, few};
    ScratchDir dir;
    for (const RgbImage& image : cases) {
        SCOPED_TRACE(std::to_string(image.width) + "x" + std::to_string(image.height));
        const Bytes png = png_file(image, {8, 7, "sc7convert"}).value();
        const RgbImage back = read_back(png);
        EXPECT_EQ(back.width, image.width);
        EXPECT_EQ(back.height, image.height);
        EXPECT_EQ(back.pixels, image.pixels);
        write_file(dir.file("p.png"), png);
        const PngFacts facts = png_facts(dir.file("p.png"));
        EXPECT_EQ(facts.x, 8u);
        EXPECT_EQ(facts.y, 7u);
        EXPECT_EQ(facts.unit, PNG_RESOLUTION_UNKNOWN);
        EXPECT_EQ(facts.software, "sc7convert");
    }
    EXPECT_EQ(png_facts([&] {
                  write_file(dir.file("plain.png"), png_file(noise).value());
                  return dir.file("plain.png");
              }()).unit,
              -1);
}

TEST(PngFile, RefusesPixelsThatDoNotMatchTheSize) {
    EXPECT_EQ(png_file(RgbImage{2, 2, Bytes(11)}).text(), "no picture to write");
    EXPECT_EQ(png_file(RgbImage{0, 0, {}}).text(), "no picture to write");
}

}  // namespace
