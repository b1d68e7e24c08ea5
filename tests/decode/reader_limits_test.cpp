// What the readers refuse before decoding, in the user's words: sizes the
// caller does not take, pictures that would have to be decoded whole beyond the
// bound, and the picture formats they do not read, named.
#include <png.h>

#include <gtest/gtest.h>

#include "decode/picture_files.h"
#include "decode/picture_reader.h"
#include "support/results.h"

namespace {

std::string refusal(const Bytes& file, const PictureLimits& limits = {}) {
    ScratchDir dir;
    write_file(dir.file("p"), file);
    PictureReader reader;
    reader.limits = limits;
    const Status opened = open_picture(dir.file("p"), {}, reader);
    if (opened.ok()) return "";
    EXPECT_EQ(opened.failure().what, dir.file("p"));  // the file is named apart from the cause
    return opened.failure().cause;
}

Bytes small_jpeg(bool progressive) {
    RgbImage picture{16, 16, Bytes(16 * 16 * 3, 90)};
    JpegOptions options;
    options.progressive = progressive;
    return jpeg_file(picture, options);
}

Bytes bmp_header(int32_t width, int32_t height, uint16_t bits, uint32_t compression) {
    BmpPicture fields;
    fields.width = width;
    fields.height = height;
    fields.bits = bits;
    fields.compression = compression;
    if (bits <= 8) fields.palette = {{0, 0, 0}, {255, 255, 255}};
    fields.pixels = {0, 0, 0, 1};
    return bmp_file(fields);
}

TEST(ReaderLimits, SizesBeyondTheCallersAreRefusedInItsWords) {
    const PictureLimits convert{MAX_PICTURE_SIDE, MAX_PICTURE_SIDE, "sc7convert"};
    const PictureLimits quality{512, 512, "sc7quality"};
    const Bytes grey_600 = png_file({600, 2, PNG_COLOR_TYPE_GRAY, 8, Bytes(1200, 7), {}, {}, false, {}});
    const struct {
        const char* name;
        Bytes file;
        PictureLimits limits;
        const char* refusal;
    } cases[] = {
        {"wide PNG", png_header_file(40000, 100, PNG_COLOR_TYPE_RGB, 8, false), convert,
         "40000 x 100 is wider than sc7convert takes (at most 32768)"},
        {"tall PNG", png_header_file(100, 40000, PNG_COLOR_TYPE_RGB, 8, false), convert,
         "100 x 40000 is taller than sc7convert takes (at most 32768)"},
        {"PNG at the PNG maximum", png_header_file(0x7FFFFFFF, 1, PNG_COLOR_TYPE_GRAY, 1, false), convert,
         "2147483647 x 1 is wider than sc7convert takes (at most 32768)"},
        {"a side beyond libjpeg's own limit", with_jpeg_size(small_jpeg(false), 65535, 10), convert,
         "65535 x 10 is wider than sc7convert takes (at most 32768)"},
        {"JPEG taller than the caller takes", with_jpeg_size(small_jpeg(false), 500, 40000), convert,
         "500 x 40000 is taller than sc7convert takes (at most 32768)"},
        {"BMP both ways", bmp_header(40000, 40000, 24, 0), convert,
         "40000 x 40000 is larger than sc7convert takes (at most 32768 x 32768)"},
        {"1-bit PNG of 32768 x 32768 for sc7quality", png_header_file(32768, 32768, PNG_COLOR_TYPE_GRAY, 1, false), quality,
         "32768 x 32768 is larger than sc7quality takes (at most 512 x 512)"},
        {"a real PNG wider than sc7quality takes", grey_600, quality, "600 x 2 is wider than sc7quality takes (at most 512)"},
        {"the default wording", png_header_file(40000, 100, PNG_COLOR_TYPE_RGB, 8, false), {},
         "40000 x 100 is wider than this program takes (at most 32768)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.file, c.limits), c.refusal);
    }
}

TEST(ReaderLimits, WholePicturesBeyondTheBoundAreRefusedBeforeDecoding) {
    const struct {
        const char* name;
        Bytes file;
        const char* refusal;
    } cases[] = {
        {"interlaced PNG", png_header_file(8192, 8192, PNG_COLOR_TYPE_GRAY, 1, true),
         "an interlaced PNG of 8192 x 8192 needs 256 MB to decode, more than this program gives one picture (192 MB)"},
        {"progressive JPEG", with_jpeg_size(small_jpeg(true), 9000, 9000),
         "a progressive JPEG of 9000 x 9000 needs 233 MB to decode, more than this program gives one picture (192 MB)"},
        {"RLE BMP", bmp_header(16000, 16000, 8, 1),
         "an RLE BMP of 16000 x 16000 needs 245 MB to decode, more than this program gives one picture (192 MB)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal(c.file), c.refusal);
    }
}

TEST(ReaderLimits, WholePicturesWithinTheBoundAreRead) {
    ScratchDir dir;
    write_file(dir.file("p.jpg"), small_jpeg(true));
    RgbImage image;
    ASSERT_TRUE(took(decode_picture(dir.file("p.jpg"), {}), image));
    EXPECT_EQ(image.width, 16);
    EXPECT_NEAR(image.pixels[0], 90, 2);
    // 4096 x 4096 interlaced: 64 MB of rows, within the bound; its header alone
    // gets as far as the first row, which the file then lacks.
    write_file(dir.file("i.png"), png_header_file(4096, 4096, PNG_COLOR_TYPE_GRAY, 1, true));
    const Result<RgbImage> damaged = decode_picture(dir.file("i.png"), {});
    ASSERT_FALSE(damaged.ok());
    EXPECT_NE(damaged.failure().cause.find("damaged PNG"), std::string::npos) << damaged.text();
}

TEST(ReaderLimits, ForeignFormatsAreNamed) {
    const struct {
        Bytes head;
        const char* format;
    } cases[] = {
        {{'G', 'I', 'F', '8', '9', 'a', 1, 0}, "a GIF picture"},
        {{'G', 'I', 'F', '8', '7', 'a', 1, 0}, "a GIF picture"},
        {{'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', ' '}, "a WebP picture"},
        {{'I', 'I', 42, 0, 8, 0, 0, 0}, "a TIFF picture"},
        {{'M', 'M', 0, 42, 0, 0, 0, 8}, "a TIFF picture"},
        {{0, 0, 0, 24, 'f', 't', 'y', 'p', 'h', 'e', 'i', 'c', 0, 0, 0, 0}, "a HEIC picture"},
        {{0, 0, 0, 24, 'f', 't', 'y', 'p', 'm', 'i', 'f', '1', 0, 0, 0, 0}, "a HEIC picture"},
        {{0, 0, 0, 28, 'f', 't', 'y', 'p', 'a', 'v', 'i', 'f', 0, 0, 0, 0}, "an AVIF picture"},
        {{'q', 'o', 'i', 'f', 0, 0, 0, 4}, "a QOI picture"},
        {{'8', 'B', 'P', 'S', 0, 1, 0, 0}, "a Photoshop (PSD) picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(refusal(c.head, {MAX_PICTURE_SIDE, MAX_PICTURE_SIDE, "sc7convert"}),
                  std::string(c.format) + ": sc7convert reads PNG, JPEG and BMP");
    }
    // Near misses stay unknown: RIFF that is no WebP, an ISO file of another brand.
    EXPECT_EQ(refusal({'R', 'I', 'F', 'F', 9, 0, 0, 0, 'W', 'A', 'V', 'E'}), "not a PNG, JPEG or BMP file (starts with 52 49 46 46)");
    EXPECT_EQ(refusal({0, 0, 0, 24, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm'}), "not a PNG, JPEG or BMP file (starts with 00 00 00 18)");
}

}  // namespace
