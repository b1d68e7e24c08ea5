// msxdecode on files as they come from a FAT disk (upper-case names): PNG by the
// output's extension, and a BMP that carries the preview's header.
#include <gtest/gtest.h>

#include <filesystem>

#include "decode/picture_reader.h"
#include "support/fixture.h"
#include "tools/picture.h"
#include "support/results.h"

namespace {

TEST(MsxdecodeOutput, UpperCaseInputsGivePngAndPreviewHeaderedBmp) {
    ScratchDir dir;
    ASSERT_TRUE(write_picture_bmp(dir.file("pic.bmp"), PictureKind::Photo, 3, 64, 48).ok());
    ASSERT_EQ(run_program(PROGRAM_reduc1, {"pic.bmp"}, dir.path()).status, 0);
    ASSERT_EQ(run_program(PROGRAM_reduc2, {"out512.bmp"}, dir.path()).status, 0);
    for (const char* name : {"out514.sc7", "out514.s17", "paldump0", "paldump1", "out522.bmp"}) {
        std::string upper = name;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::filesystem::rename(dir.file(name), dir.file(upper));
    }
    const RunResult png_run = run_program(PROGRAM_msxdecode, {".", "-o", "view.PNG"}, dir.path());
    ASSERT_EQ(png_run.status, 0) << png_run.output;
    EXPECT_NE(png_run.output.find("64 x 48 picture (size from out522.bmp)"), std::string::npos) << png_run.output;
    ASSERT_EQ(run_program(PROGRAM_msxdecode, {".", "-o", "view.bmp"}, dir.path()).status, 0);

    const Bytes preview = read_file(dir.file("OUT522.BMP"));
    const Bytes bmp = read_file(dir.file("view.bmp"));
    ASSERT_EQ(bmp.size(), preview.size());
    EXPECT_TRUE(std::equal(bmp.begin(), bmp.begin() + 54, preview.begin()));
    // Every line but the top two (the first of each field) as the preview; rows go bottom up.
    const size_t row = 3 * 64;
    EXPECT_TRUE(std::equal(bmp.begin() + 54, bmp.end() - 2 * row, preview.begin() + 54));

    RgbImage png;
    ASSERT_TRUE(took(decode_picture(dir.file("view.PNG"), {}), png));
    ASSERT_EQ(png.width, 64);
    ASSERT_EQ(png.height, 48);
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) {
            const uint8_t* b = &bmp[54 + static_cast<size_t>(47 - y) * row + 3 * static_cast<size_t>(x)];
            const uint8_t* p = &png.pixels[rgb_index(png, x, y)];
            ASSERT_TRUE(p[0] == b[2] && p[1] == b[1] && p[2] == b[0]) << x << "," << y;
        }
}

}  // namespace
