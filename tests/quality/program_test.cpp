// sc7quality as a program: its five files, and msxdecode of the four MSX files
// equal to its preview byte for byte; Linux habits for help and refusals.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "pictures.h"
#include "quality/quality.h"
#include "support/claimed_png.h"
#include "support/fixture.h"

#if defined(PROGRAM_sc7quality) && defined(PROGRAM_msxdecode)

namespace {

Bytes bmp_of(const RgbImage& picture) {
    Bytes bgr(picture.pixels.size());
    for (size_t p = 0; p < bgr.size(); p += 3) {
        bgr[p] = picture.pixels[p + 2];
        bgr[p + 1] = picture.pixels[p + 1];
        bgr[p + 2] = picture.pixels[p];
    }
    return make_bmp(picture.width, picture.height, bgr);
}

TEST(QualityProgram, WritesTheFilesThatMsxdecodeShowsAsThePreview) {
    for (const char* mode : {"none", "frame"}) {
        SCOPED_TRACE(mode);
        ScratchDir dir;
        write_file(dir.file("in.bmp"), bmp_of(generated_picture(PictureKind::Photo, 4, 512, 424)));
        const RunResult run = run_program(PROGRAM_sc7quality, {"in.bmp", "--dither", mode, "--strength", "0.5"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(read_file(dir.file("out514.sc7")).size(), 54279u);
        EXPECT_EQ(read_file(dir.file("paldump1")).size(), 1299u);
        const RunResult decode = run_program(PROGRAM_msxdecode, {".", "-o", "seen.bmp"}, dir.path());
        ASSERT_EQ(decode.status, 0) << decode.output;
        EXPECT_TRUE(read_file(dir.file("seen.bmp")) == read_file(dir.file("out522.bmp")));
    }
}

// SCREEN 12's preview holds the values the screen shows (five-bit levels), and
// msxdecode shows the same from the pages, byte for byte, one page or interlaced.
TEST(QualityProgram, ScreenTwelveWritesItsPagesAndAPreviewOfShownValues) {
    for (const bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "one page");
        ScratchDir dir;
        write_file(dir.file("in.bmp"), bmp_of(generated_picture(PictureKind::Photo, 6, 256, interlaced ? 424 : 212)));
        const RunResult run = run_program(
            PROGRAM_sc7quality, {"in.bmp", "--screen", "12", interlaced ? "--interlace" : "--no-interlace", "--name", "P"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(read_file(dir.file("P.SCC")).size(), 54279u);
        EXPECT_EQ(file_exists(dir.file("P.S1C")), interlaced);
        const Bytes preview = read_file(dir.file("P.BMP"));
        ASSERT_EQ(preview.size(), 54u + 3 * 256 * (interlaced ? 424 : 212));
        bool off_the_old_levels = false;  // a value no 3-bit level shows: the preview is not levels x 32
        for (size_t at = 54; at < preview.size(); ++at) off_the_old_levels = off_the_old_levels || preview[at] % 32 != 0;
        EXPECT_TRUE(off_the_old_levels);
        const RunResult decode = run_program(PROGRAM_msxdecode, {"P.SCC", "-o", "seen.bmp"}, dir.path());
        ASSERT_EQ(decode.status, 0) << decode.output;
        EXPECT_TRUE(read_file(dir.file("seen.bmp")) == preview);
    }
}

// The tile screens: their page (and SCREEN 4's table) and the preview, which
// msxdecode's reading of the files equals byte for byte (SCREEN 2 in its own colours).
TEST(QualityProgram, WritesTheTileScreensFiles) {
    for (const int screen : {2, 4}) {
        SCOPED_TRACE(screen);
        ScratchDir dir;
        write_file(dir.file("in.bmp"), bmp_of(generated_picture(PictureKind::Photo, 6, 256, 192)));
        const RunResult run = run_program(PROGRAM_sc7quality, {"in.bmp", "--screen", std::to_string(screen), "--name", "T"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        const std::vector<std::string> two = {"T.BMP", "T.SC2", "in.bmp"}, four = {"T.BMP", "T.PL4", "T.SC4", "in.bmp"};
        EXPECT_EQ(names, screen == 2 ? two : four);
        EXPECT_EQ(read_file(dir.file("T.SC" + std::to_string(screen))).size(), 7u + 0x3800);
        const RunResult decode = run_program(PROGRAM_msxdecode, {"T.SC" + std::to_string(screen), "-o", "seen.bmp"}, dir.path());
        ASSERT_EQ(decode.status, 0) << decode.output;
        EXPECT_TRUE(read_file(dir.file("seen.bmp")) == read_file(dir.file("T.BMP")));
    }
}

// A BMP with a negative height holds its top row first; it is the same picture.
TEST(QualityProgram, ReadsTopRowFirstFilesAsTheSamePicture) {
    ScratchDir dir;
    const int32_t width = 16, height = 6;
    const Bytes bottom_up = bmp_of(generated_picture(PictureKind::Photo, 9, width, height));
    Bytes top_down(bottom_up.begin(), bottom_up.begin() + 54);
    put_le(top_down, 22, static_cast<uint32_t>(-height), 4);
    const size_t row = 3 * width;
    for (int32_t y = height - 1; y >= 0; --y)
        top_down.insert(top_down.end(), bottom_up.begin() + 54 + static_cast<std::ptrdiff_t>(row * y),
                        bottom_up.begin() + 54 + static_cast<std::ptrdiff_t>(row * (y + 1)));
    write_file(dir.file("up.bmp"), bottom_up);
    write_file(dir.file("down.bmp"), top_down);
    Bytes previews[2];
    for (int k = 0; k < 2; ++k) {
        const RunResult run = run_program(PROGRAM_sc7quality, {k == 0 ? "up.bmp" : "down.bmp"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        previews[k] = read_file(dir.file("out522.bmp"));
    }
    EXPECT_TRUE(previews[0] == previews[1]);
}

TEST(QualityProgram, HelpAndRefusals) {
    ScratchDir dir;
    const Bytes odd = bmp_of(generated_picture(PictureKind::Photo, 4, 16, 7));
    write_file(dir.file("odd.bmp"), odd);
    Bytes cut = bmp_of(generated_picture(PictureKind::Photo, 4, 16, 8));
    cut.resize(60);
    write_file(dir.file("cut.bmp"), cut);
    Bytes tall = cut;
    put_le(tall, 22, 0x80000000u, 4);  // a height of -2^31: top row first, 2^31 rows
    write_file(dir.file("tall.bmp"), tall);
    const RunResult help = run_program(PROGRAM_sc7quality, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: sc7quality"), std::string::npos);
    for (const char* asked : {"-h", "--help"}) {
        const RunResult again = run_program(PROGRAM_sc7quality, {asked}, dir.path());
        EXPECT_EQ(again.status, 0) << asked;
        EXPECT_EQ(again.output, help.output) << asked;
    }
    const RunResult version = run_program(PROGRAM_sc7quality, {"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "sc7quality 1.0\n");
    struct Refusal {
        std::vector<std::string> args;
        std::string says;
    };
    const Refusal refusals[] = {
        {{}, "no input picture"},
        {{"missing.bmp"}, "missing.bmp: No such file"},
        {{"odd.bmp"}, "height 7"},
        {{"cut.bmp"}, "cut.bmp: pixel data cut short"},
        {{"tall.bmp"}, "tall.bmp: height out of range"},
        {{"odd.bmp", "--dither", "fancy"}, "unknown --dither"},
        {{"odd.bmp", "--strength", "2"}, "--strength '2'"},
        {{"odd.bmp", "--strength", ""}, "--strength ''"},
        {{"odd.bmp", "--shimmer", "-1"}, "--shimmer '-1'"},
        {{"odd.bmp", "--shimmer", "lots"}, "--shimmer 'lots'"},
        {{"odd.bmp", "-o"}, "unexpected argument '-o'"},
        {{"odd.bmp", "--screen", "13"}, "--screen '13' is not 2, 4, 5, 6, 7, 8, 10, 11 or 12"},
        {{"odd.bmp", "--screen", "012"}, "--screen '012' is not"},
        {{"odd.bmp", "--screen", "12", "--refine"}, "--refine chooses palette registers again; SCREEN 12 has none"},
        {{"odd.bmp", "--screen", "10", "--shimmer", "2"}, "--refine chooses palette registers again; SCREEN 10 chooses"},
        {{"odd.bmp", "--screen", "4", "--refine"}, "--refine chooses palette registers again; SCREEN 4 gives each 8-pixel row"},
        {{"odd.bmp", "--simplest"}, "--simplest is SCREEN 10 and 11's plain YJK, not SCREEN 7 interlaced"},
        {{"odd.bmp", "--screen", "8", "--thorough"}, "--thorough chooses a palette schedule; SCREEN 8 has none"},
        {{"odd.bmp", "--screen", "2", "--interlace"}, "--interlace: SCREEN 2 has one page only"},
        {{"odd.bmp", "--screen", "4"}, "SCREEN 4 takes a picture of 256 x 192, not 16 x 7"},
    };
    for (const Refusal& refusal : refusals) {
        const RunResult run = run_program(PROGRAM_sc7quality, refusal.args, dir.path());
        EXPECT_EQ(run.status, 1) << refusal.says;
        EXPECT_NE(run.output.find(refusal.says), std::string::npos) << run.output;
    }
    EXPECT_FALSE(file_exists(dir.file("out514.sc7")));
}

// The picture read is never one of the files written, under any name; the run
// is refused before anything is written.
TEST(QualityProgram, NeverWritesOverThePictureItReads) {
    const Bytes picture = bmp_of(generated_picture(PictureKind::Photo, 4, 16, 8));
    const struct {
        const char* input;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"out522.bmp", {"out522.bmp"}, "./out522.bmp: would replace the input out522.bmp"},
        {"sub/paldump0", {"sub/paldump0", "-o", "sub"}, "sub/paldump0: would replace the input sub/paldump0"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        ASSERT_EQ(run_program("/bin/mkdir", {"sub"}, dir.path()).status, 0);
        write_file(dir.file(c.input), picture);
        const RunResult run = run_program(PROGRAM_sc7quality, c.args, dir.path());
        EXPECT_EQ(run.status, 1) << c.says;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir.file(c.input)), picture) << c.says;
        EXPECT_FALSE(file_exists(dir.file("out514.sc7")) || file_exists(dir.file("sub/out514.sc7"))) << c.says;
    }
}

// -o names a folder, made with its parents when missing.
TEST(QualityProgram, MakesTheOutputFolder) {
    ScratchDir dir;
    write_file(dir.file("in.bmp"), bmp_of(generated_picture(PictureKind::Photo, 4, 16, 8)));
    const RunResult run = run_program(PROGRAM_sc7quality, {"in.bmp", "--output", "new/deeper"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* name : {"out514.sc7", "out514.s17", "paldump0", "paldump1", "out522.bmp"})
        EXPECT_TRUE(file_exists(dir.file(std::string("new/deeper/") + name))) << name;
    write_file(dir.file("plain"), Bytes{1});
    const RunResult refused = run_program(PROGRAM_sc7quality, {"in.bmp", "-o", "plain/sub"}, dir.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("plain/sub: cannot make the output folder"), std::string::npos) << refused.output;
}

// The size comes from the header and is refused before a row is read: a small
// PNG that claims 32768 x 32768 costs no memory.
// The preview is the largest file: under a limit that takes the pages and tables
// but not the preview, the earlier set stays as it was, with nothing staged left.
TEST(QualityProgram, AFailedWriteLeavesTheEarlierSetWhole) {
    ScratchDir dir;
    write_file(dir.file("a.bmp"), bmp_of(generated_picture(PictureKind::Photo, 1, 512, 424)));
    write_file(dir.file("b.bmp"), bmp_of(generated_picture(PictureKind::Photo, 2, 512, 424)));
    ASSERT_EQ(run_program(PROGRAM_sc7quality, {"a.bmp", "-o", "out"}, dir.path()).status, 0);
    const std::vector<std::string> names = {"out514.sc7", "out514.s17", "paldump0", "paldump1", "out522.bmp"};
    std::vector<Bytes> earlier;
    for (const std::string& name : names) earlier.push_back(read_file(dir.file("out/" + name)));
    const RunResult run = run_program_with(
        [] {
            const rlimit limit{100 * 1024, 100 * 1024};  // pages 54 KB, preview 651 KB
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        PROGRAM_sc7quality, {"b.bmp", "-o", "out"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("out/out522.bmp: cannot write (disk full)"), std::string::npos) << run.output;
    for (size_t i = 0; i < names.size(); ++i) EXPECT_TRUE(read_file(dir.file("out/" + names[i])) == earlier[i]) << names[i];
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.file("out"))) ++entries;
    EXPECT_EQ(entries, names.size());
}

TEST(QualityProgram, RefusesAHugeSizeBeforeReadingAPixel) {
    ScratchDir dir;
    write_file(dir.file("huge.png"), png_claiming(32768, 32768));
    const RunResult run = run_program_with(
        [] {
            if (under_address_sanitizer()) return;
            const rlimit limit{1u << 30, 1u << 30};  // far below a decoded 32768 x 32768
            setrlimit(RLIMIT_AS, &limit);
        },
        PROGRAM_sc7quality, {"huge.png"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("huge.png: 32768 x 32768 is larger than sc7quality takes (at most 512 x 512)"), std::string::npos) << run.output;
}

// The refinement is on unless --no-refine turns it off; --refine and
// --shimmer ask for it; the files are the converter's own with those options.
TEST(QualityProgram, RefinesUnlessToldNotTo) {
    ScratchDir dir;
    const RgbImage picture = generated_picture(PictureKind::Photo, 6, 64, 40);
    write_file(dir.file("in.bmp"), bmp_of(picture));
    QualityOptions dither, steady, thorough;
    dither.refine = false;
    steady.shimmer = 3.0f;
    thorough.thorough = true;
    const struct {
        std::vector<std::string> options;
        QualityOptions quality;
    } cases[] = {{{}, QualityOptions{}}, {{"--no-refine"}, dither}, {{"--no-refine", "--refine"}, QualityOptions{}},
                 {{"--no-refine", "--shimmer", "3"}, steady}, {{"--thorough"}, thorough}};
    for (const auto& c : cases) {
        std::vector<std::string> args = {"in.bmp", "-o", "out"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(args.size());
        const RunResult run = run_program(PROGRAM_sc7quality, args, dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        const QualityResult expected = convert_quality(picture, c.quality).value();
        EXPECT_TRUE(read_file(dir.file("out/out514.sc7")) == expected.files.page[0]);
        EXPECT_TRUE(read_file(dir.file("out/out514.s17")) == expected.files.page[1]);
    }
    EXPECT_FALSE(convert_quality(picture, dither).value().files.page[0] == convert_quality(picture, {}).value().files.page[0]);
    EXPECT_FALSE(convert_quality(picture, thorough).value().files.page[0] == convert_quality(picture, {}).value().files.page[0]);
}

}  // namespace

#endif
