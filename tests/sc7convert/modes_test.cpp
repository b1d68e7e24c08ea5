// sc7convert's screen modes on the command line: which record the options name,
// and the choices a mode cannot take, refused before a picture is read.
#include <gtest/gtest.h>

#include <filesystem>

#include "sc7convert/sc7convert.h"
#include "support/fixture.h"
#include "tools/picture.h"

namespace {

// Builds the argument list a real start of the program would give, with the program's name at
// index 0. The name goes in before any pointer is taken, because inserting it moves the strings.
// The pointers in argv lead into args, so they hold only until this function returns; argv has no
// closing null, and the count alone bounds it.
Result<Options> parsed(std::vector<std::string> args) {
    args.insert(args.begin(), "sc7convert");
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    return parse_options(static_cast<int>(argv.size()), argv.data());
}

// With neither interlace option, the chosen screen decides: 7 gives two pages, 5 and 12 give one.
// An explicit option overrides that in either direction, and repeating the same one is accepted.
TEST(ModeOptions, ScreenAndInterlaceNameOneRecord) {
    const struct {
        std::vector<std::string> args;
        int screen;
        bool interlaced;
    } cases[] = {
        {{"p.png"}, 7, true},
        {{"--screen", "5", "p.png"}, 5, false},  // one page unless told: SCREEN 7 alone is interlaced
        {{"--screen", "7", "p.png"}, 7, true},
        {{"--screen", "5", "--interlace", "p.png"}, 5, true},
        {{"--screen=6", "--no-interlace", "p.png"}, 6, false},
        {{"--no-interlace", "p.png"}, 7, false},
        {{"--interlace", "--screen", "8", "--interlace", "p.png"}, 8, true},
        {{"--screen", "8", "--screen", "5", "--no-interlace", "p.png"}, 5, false},  // the last screen given
        {{"--screen", "12", "p.png"}, 12, false},
        {{"--screen=12", "--interlace", "p.png"}, 12, true},
    };
    for (const auto& c : cases) {
        const Result<Options> parsing = parsed(c.args);
        ASSERT_TRUE(parsing.ok()) << c.args[0] << ": " << parsing.text();
        const Options& options = parsing.value();
        // Stops the test here on a null mode, since the next two checks read through the pointer.
        ASSERT_NE(options.convert.mode, nullptr);
        EXPECT_EQ(options.convert.mode->screen, c.screen) << c.args[0];
        EXPECT_EQ(options.convert.mode->interlaced, c.interlaced) << c.args[0];
    }
    // Compares addresses, not contents: without options the mode must be the default record
    // itself, and an equal copy would fail.
    EXPECT_EQ(parsed({"p.png"}).value().convert.mode, &default_screen_mode());
}

// Runs the built program rather than parsed(), so that exit status, the printed message and the
// absence of the output folder are checked together.
TEST(ModeOptions, ChoicesAModeCannotTakeAreRefusedBeforeAnythingIsRead) {
    ScratchDir dir;
    // A valid picture, so that a refusal cannot come from a missing or broken input; the accepted
    // run at the end converts it too.
    ASSERT_TRUE(write_picture_bmp(dir.file("p.bmp"), PictureKind::Photo, 3, 64, 48).ok());
    // Each text is searched for within the output, so a row may give just the start of a message;
    // a closing \n also pins where the line ends. The --shimmer row expects a message about
    // --refine, which its own line never names.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--classic", "--screen", "5"}, "--classic makes SCREEN 7 interlaced only, not SCREEN 5\n"},
        {{"--no-interlace", "--classic"}, "--classic makes SCREEN 7 interlaced only, not SCREEN 7\n"},
        {{"--strength", "0.5", "--dither", "none"}, "--strength has nothing to diffuse with --dither none"},
        {{"--dither=none", "--screen=8", "--strength=1"}, "--strength has nothing to diffuse with --dither none"},
        {{"--interlace", "--no-interlace"}, "--interlace and --no-interlace exclude each other"},
        {{"--screen", "3"}, "bad --screen '3' (use 2, 4, 5, 6, 7, 8, 10, 11 or 12)"},
        {{"--screen", "12", "--shimmer", "2"}, "--refine chooses palette registers again; SCREEN 12 has none"},
        {{"--refine", "--screen", "8", "--interlace"}, "--refine chooses palette registers again; SCREEN 8 interlaced has none"},
        {{"--screen", "2", "--interlace"}, "--interlace: SCREEN 2 has one page only"},
        {{"--thorough", "--screen", "12"}, "--thorough chooses a palette schedule; SCREEN 12 has none that it works on"},
        {{"--classic", "--screen", "4"}, "--classic makes SCREEN 7 interlaced only, not SCREEN 4\n"},
        {{"--screen", "12a"}, "bad --screen '12a'"},
        {{"--screen", "11", "--refine"}, "--refine chooses palette registers again; SCREEN 11 chooses each pixel's YJK or register"},
        {{"--screen", "55"}, "bad --screen '55'"},
        {{"--screen="}, "bad --screen ''"},
        {{"--screen", "2", "--rom", "p.bmp"}, "--rom and --disk with several pictures make a slideshow, which holds the bitmap screens, not SCREEN 2"},
    };
    for (const auto& [args, says] : cases) {
        std::vector<std::string> line = args;
        // The --rom row already has a p.bmp, so this second one makes it several pictures. The
        // relative "out" falls in dir, the run's working folder, where the last check looks for
        // it.
        line.insert(line.end(), {"p.bmp", "-o", "out"});
        const RunResult run = run_program(PROGRAM_sc7convert, line, dir.path());
        EXPECT_EQ(run.status, 1) << says;
        EXPECT_NE(run.output.find(std::string("sc7convert: ") + says), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(dir.file("out"))) << says;  // not even the folder
    }
    // What SCREEN 7 interlaced takes, it still takes.
    const RunResult run = run_program(PROGRAM_sc7convert, {"--classic", "--screen", "7", "--interlace", "p.bmp", "-o", "out"}, dir.path());
    // Shows that --classic is refused for the mode and not for itself: the same option passes once
    // the mode fits.
    EXPECT_EQ(run.status, 0) << run.output;
}

}  // namespace
