// msxdecode on a page file of any screen: the set and the mode it finds from the
// names and the page's header, --screen and --interlace saying it outright, and
// what it refuses.
#include <gtest/gtest.h>

#include <filesystem>

#include "msx_handmade.h"
#include "support/fixture.h"
#include "support/png_facts.h"
#include "tools/msxdecode.h"

#ifdef PROGRAM_msxdecode

namespace {

// The mode's files under STEM's names in `dir`, each line of its own pattern.
ModeFiles write_mode_set(const ScratchDir& dir, const ScreenMode& mode, const std::string& stem) {
    ModeFiles made = blank_mode_files(mode, distinct_palette());
    for (int32_t y = 0; y < mode.height; ++y)
        for (int32_t x = 0; x < mode.width; ++x)
            put_pixel_value(mode, mode_page_line(made, y), x, static_cast<uint8_t>((x / 3 + y * 5) % 256));
    const PictureSet set = picture_set(mode, stem);
    for (int k = 0; k < 2; ++k) {
        if (!set.page[k].empty()) write_file(dir.file(set.page[k]), made.files.page[k]);
        if (!set.table[k].empty()) write_file(dir.file(set.table[k]), made.files.table[k]);
    }
    return made;
}

Bytes shown_bmp(const ModeFiles& made) {
    const MsxDecoding decoding = decode_msx_files(*made.mode, made.files);
    EXPECT_TRUE(decoding.problems.empty());
    return msx_picture_bmp(decoding.picture, LevelScale::Times32);
}

TEST(MsxDecodeModes, APageFindsItsSetAndMode) {
    const struct {
        std::vector<std::pair<int, bool>> sets;  // the modes written under X's names, in order
        std::vector<std::string> args;           // before -o
        int screen;
        bool interlaced;  // the mode it should show
    } cases[] = {
        {{{5, true}}, {"x.sc5"}, 5, true},             // X.S15 beside it: interlaced
        {{{5, true}}, {"X.S15"}, 5, true},             // the second page finds the first
        {{{5, false}}, {"X.SC5"}, 5, false},           // no X.S15: one page
        {{{5, true}}, {"--no-interlace", "X.SC5"}, 5, false},
        {{{6, true}}, {"X.SC6"}, 6, true},
        {{{7, true}, {7, false}}, {"X.SC7"}, 7, false},  // the header ends at FA9F: one page, whatever is beside it
        {{{7, false}, {7, true}}, {"X.SC7"}, 7, true},   // the header ends at D401: today's files
        {{{8, false}}, {"X.SC8"}, 8, false},
        {{{8, true}}, {"X.S18"}, 8, true},
        {{{10, true}}, {"X.SCA"}, 10, true},
        {{{11, false}}, {"x.scb"}, 11, false},
        {{{12, true}}, {"x.scc"}, 12, true},            // X.S1C beside it
        {{{12, false}}, {"X.SCC"}, 12, false},
        {{{8, false}}, {"--screen", "12", "X.SC8"}, 12, false},  // the same bytes read as YJK
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back() + " SCREEN " + std::to_string(c.screen) + (c.interlaced ? " interlaced" : ""));
        ScratchDir dir;
        ModeFiles made{};
        for (const auto& [screen, interlaced] : c.sets) made = write_mode_set(dir, *find_screen_mode(screen, interlaced), "X");
        const ScreenMode& mode = *find_screen_mode(c.screen, c.interlaced);
        if (made.mode != &mode) made = {&mode, {{made.files.page[0], {}}, {made.files.table[0], {}}}, made.palette};  // page 0 alone
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-o", "shown.bmp"});
        const RunResult run = run_program(PROGRAM_msxdecode, args, dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(read_file(dir.file("shown.bmp")), shown_bmp(made));
    }
}

// A PNG of what the MSX shows carries the screen's pixel shape, as sc7convert's do.
TEST(MsxDecodeModes, APngCarriesTheScreensPixelShape) {
    for (const auto& [screen, interlaced] : {std::pair{5, false}, std::pair{6, false}, std::pair{8, true}, std::pair{7, true}}) {
        const ScreenMode& mode = *find_screen_mode(screen, interlaced);
        SCOPED_TRACE(std::string(mode.name));
        ScratchDir dir;
        write_mode_set(dir, mode, "X");
        const RunResult run = run_program(PROGRAM_msxdecode, {picture_set(mode, "X").page[0], "-o", "shown.png"}, dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        const PngFacts facts = png_facts(dir.file("shown.png"));
        EXPECT_EQ(facts.x, static_cast<png_uint_32>(mode.aspect_x));
        EXPECT_EQ(facts.y, static_cast<png_uint_32>(mode.aspect_y));
        EXPECT_EQ(facts.unit, PNG_RESOLUTION_UNKNOWN);
    }
}

TEST(MsxDecodeModes, ScreenGivenOutrightReadsAnyName) {
    ScratchDir dir;
    const ScreenMode& mode = *find_screen_mode(8, false);
    const ModeFiles made = write_mode_set(dir, mode, "X");
    std::filesystem::rename(dir.file("X.SC8"), dir.file("X.GE8"));
    RunResult run = run_program(PROGRAM_msxdecode, {"X.GE8", "-o", "shown.png"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("X.GE8: no screen mode names its pages so (use --screen)"), std::string::npos) << run.output;
    run = run_program(PROGRAM_msxdecode, {"--screen", "8", "X.GE8", "-o", "shown.bmp"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("256 x 212 SCREEN 8 picture written to shown.bmp"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir.file("shown.bmp")), shown_bmp(made));
}

TEST(MsxDecodeModes, RefusalsNameTheFileAndWriteNothing) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"X.SC5", "--interlace"}, "X.S15: cannot read"},  // the other page is not there
        {{"X.SC5", "-s", "256x212"}, "--size is for SCREEN 7 interlaced files; SCREEN 5 is 256 x 212"},
        {{"--screen", "5"}, "--screen and --interlace name the mode of a page file; give one"},
        {{"--screen", "9", "X.SC5"}, "bad --screen '9' (use 2, 4, 5, 6, 7, 8, 10, 11 or 12)"},
        {{"--interlace", "--no-interlace", "X.SC5"}, "--interlace and --no-interlace exclude each other"},
        {{"--screen", "6", "X.SC5"}, "X.PL6: cannot read"},
        {{"X.SC5", "-o", "X.PL5"}, "would replace the input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        ScratchDir dir;
        write_mode_set(dir, *find_screen_mode(5, false), "X");
        const RunResult run = run_program(PROGRAM_msxdecode, c.args, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(dir.file("msxview.bmp")));
    }
    ScratchDir dir;
    ModeFiles made = write_mode_set(dir, *find_screen_mode(5, false), "X");
    made.files.table[0][BLOAD_HEADER_SIZE] ^= 1;  // the table's first palette no longer the page's
    write_file(dir.file("X.PL5"), made.files.table[0]);
    const RunResult run = run_program(PROGRAM_msxdecode, {"X.SC5"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("the files do not fit SCREEN 5:\nmsxdecode: X.SC5: the palette at 7680h differs"), std::string::npos)
        << run.output;
    EXPECT_FALSE(std::filesystem::exists(dir.file("msxview.bmp")));
}

}  // namespace

#endif
