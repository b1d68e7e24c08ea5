// sc7convert and sc7quality read a picture from standard input as "-"; the
// readers' refusals reach the user with the file's name and the program's own.
#include <png.h>

#include <gtest/gtest.h>

#include "decode/picture_files.h"

namespace {

std::string as_text(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

Bytes grey_png(int width, int height) {
    return png_file({width, height, PNG_COLOR_TYPE_GRAY, 8, Bytes(static_cast<size_t>(width * height), 99), {}, {}, false, {}});
}

TEST(StandardInput, ADashIsThePictureOnStandardInputNamedStdin) {
    ScratchDir dir;
    const RunResult run = run_program(PROGRAM_sc7convert, {"-j", "1", "-"}, dir.path(), as_text(grey_png(64, 53)));
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* name : {"STDIN.SC7", "STDIN.S17", "STDIN.PL0", "STDIN.PL1", "STDIN.PNG", "STDIN.PRV.PNG"})
        EXPECT_TRUE(file_exists(dir.file(name))) << name;
    const RunResult twice = run_program(PROGRAM_sc7convert, {"-", "-"}, dir.path(), as_text(grey_png(64, 53)));
    EXPECT_NE(twice.status, 0);
    EXPECT_NE(twice.output.find("standard input ('-') given more than once"), std::string::npos) << twice.output;
    const RunResult quality = run_program(PROGRAM_sc7quality, {"-"}, dir.path(), as_text(grey_png(512, 424)));
    EXPECT_EQ(quality.status, 0) << quality.output;
    EXPECT_TRUE(file_exists(dir.file("out514.sc7")));
}

TEST(StandardInput, RefusalsNameTheFileAndTheProgram) {
    ScratchDir dir;
    write_file(dir.file("wide.png"), png_header_file(40000, 100, PNG_COLOR_TYPE_RGB, 8, false));
    write_file(dir.file("big.png"), png_header_file(32768, 32768, PNG_COLOR_TYPE_GRAY, 1, false));
    write_file(dir.file("anim.gif"), {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0});
    const RunResult convert = run_program(PROGRAM_sc7convert, {"-j", "1", "wide.png", "anim.gif"}, dir.path());
    EXPECT_EQ(convert.status, 1);
    EXPECT_NE(convert.output.find("wide.png: 40000 x 100 is wider than sc7convert takes (at most 32768)"), std::string::npos)
        << convert.output;
    EXPECT_NE(convert.output.find("anim.gif: a GIF picture: sc7convert reads PNG, JPEG and BMP"), std::string::npos)
        << convert.output;
    const RunResult quality = run_program(PROGRAM_sc7quality, {"big.png"}, dir.path());
    EXPECT_EQ(quality.status, 1);
    EXPECT_NE(quality.output.find("sc7quality: big.png: 32768 x 32768 is larger than sc7quality takes (at most 512 x 512)"),
              std::string::npos)
        << quality.output;
}

}  // namespace
