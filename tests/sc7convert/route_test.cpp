// The routes: by default the quality converter with its own defaults, --dither,
// --strength, --shimmer, --no-refine and --thorough passed through to it, --classic the three programs' code.
#include <gtest/gtest.h>

#include "sc7convert/sc7convert.h"
#include "support/fixture.h"
#include "tools/picture.h"
#include "support/results.h"

namespace {

TEST(Route, QualityConverterByDefaultWithItsOptionsPassedThrough) {
    ScratchDir dir;
    ASSERT_TRUE(write_picture_bmp(dir.file("p.bmp"), PictureKind::Photo, 11, 320, 240).ok());
    RgbImage screen;
    ASSERT_TRUE(took(screen_picture(dir.file("p.bmp"), ConvertOptions{}), screen));
    QualityOptions plain;
    plain.dither = Dither::Frame;  // --strength with --dither none is refused
    plain.strength = 0.5f;
    QualityOptions steady;
    steady.shimmer = 5.0f;
    steady.refine = true;  // --shimmer asks for the refinement
    QualityOptions dither;
    dither.refine = false;
    QualityOptions thorough;
    thorough.thorough = true;
    const struct {
        std::vector<std::string> options;
        QualityOptions quality;
        const char* folder;
    } cases[] = {{{}, QualityOptions{}, "default"}, {{"--dither", "frame", "--strength=0.5"}, plain, "plain"},
                 {{"--shimmer", "5"}, steady, "steady"}, {{"--no-refine"}, dither, "dither"},
                 {{"--thorough"}, thorough, "thorough"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"p.bmp", "-o", c.folder});
        const RunResult run = run_program(PROGRAM_sc7convert, args, dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        const QualityResult expected = convert_quality(screen, c.quality).value();
        const std::string out = dir.file(c.folder) + "/";
        EXPECT_EQ(read_file(out + "P.SC7"), expected.files.page[0]);
        EXPECT_EQ(read_file(out + "P.S17"), expected.files.page[1]);
        EXPECT_EQ(read_file(out + "P.PL0"), expected.files.table[0]);
        EXPECT_EQ(read_file(out + "P.PL1"), expected.files.table[1]);
    }
    // The two option sets give different pictures, so the options did reach the converter.
    EXPECT_NE(read_file(dir.file("default/P.SC7")), read_file(dir.file("plain/P.SC7")));
    EXPECT_NE(read_file(dir.file("default/P.SC7")), read_file(dir.file("steady/P.SC7")));
    EXPECT_NE(read_file(dir.file("default/P.SC7")), read_file(dir.file("dither/P.SC7")));
    EXPECT_NE(read_file(dir.file("default/P.SC7")), read_file(dir.file("thorough/P.SC7")));
}

TEST(Route, QualityOptionsAreChecked) {
    ScratchDir dir;
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--dither", "lots", "p.bmp"}, "sc7convert: bad --dither 'lots' (use none, field or frame)\n"},
        {{"--strength", "1.5", "p.bmp"}, "sc7convert: bad --strength '1.5' (use a number from 0 to 1)\n"},
        {{"--strength", "", "p.bmp"}, "sc7convert: bad --strength ''"},
        {{"--shimmer", "-2", "p.bmp"}, "sc7convert: bad --shimmer '-2' (use a number from 0 to 100)\n"},
    };
    for (const auto& [args, says] : cases) {
        const RunResult run = run_program(PROGRAM_sc7convert, args, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(says), std::string::npos) << run.output;
    }
}

}  // namespace
