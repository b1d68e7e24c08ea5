// sc7convert's outputs and the user's files: only files that sc7convert wrote
// are replaced (others with --force), a rename that fails puts the earlier set
// back, and the PNGs say their pixels' shape and who wrote them.
#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "decode/picture_files.h"
#include "decode/png_writer.h"
#include "sc7convert/sc7convert.h"
#include "support/fixture.h"
#include "support/png_facts.h"
#include "tools/picture.h"
#include "support/results.h"

namespace {

const char* const SUFFIXES[] = {".SC7", ".S17", ".PL0", ".PL1", ".PNG", ".PRV.PNG"};

std::map<std::string, Bytes> files_of(const ScratchDir& dir, const std::string& stem) {
    std::map<std::string, Bytes> files;
    for (const char* suffix : SUFFIXES)
        if (std::filesystem::is_regular_file(dir.file(stem + suffix))) files[stem + suffix] = read_file(dir.file(stem + suffix));
    return files;
}

bool no_hidden_files(const ScratchDir& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string()[0] == '.') return false;
    return true;
}

Bytes user_png(int32_t width, int32_t height) {
    Bytes png;
    EXPECT_TRUE(took(encode_png({width, height, Bytes(3 * static_cast<size_t>(width * height), 77)}), png));
    return png;
}

// What lies at an output's name before the run, and whether the run may replace it.
TEST(Sc7convertOutputs, OnlyFilesItWroteAreReplacedUnlessForced) {
    const struct {
        const char* what;
        std::function<void(const ScratchDir&)> before;  // after an earlier run of IMG_0001.bmp
        bool earlier_run;
        const char* refused;  // the output named in the refusal, or null when replaced
    } cases[] = {
        {"the user's photo at the view's name", [](const ScratchDir& d) { write_file(d.file("IMG_0001.PNG"), user_png(160, 90)); }, false, "IMG_0001.PNG"},
        {"the user's page", [](const ScratchDir& d) { write_file(d.file("IMG_0001.SC7"), {'h', 'i'}); }, false, "IMG_0001.SC7"},
        {"the user's folder at the preview's name", [](const ScratchDir& d) { std::filesystem::create_directory(d.file("IMG_0001.PRV.PNG")); }, false, "IMG_0001.PRV.PNG"},
        {"an earlier set of ours", [](const ScratchDir&) {}, true, nullptr},
        {"an earlier set with the user's table in it", [](const ScratchDir& d) { write_file(d.file("IMG_0001.PL1"), Bytes(5, 1)); }, true, "IMG_0001.PL1"},
        {"our page without our view beside it", [](const ScratchDir& d) { std::filesystem::remove(d.file("IMG_0001.PNG")); }, true, "IMG_0001.SC7"},
        {"our view with its mark altered", [](const ScratchDir& d) {
             Bytes png = read_file(d.file("IMG_0001.PNG"));
             const auto mark = std::search(png.begin(), png.end(), std::begin("sc7convert"), std::end("sc7convert") - 1);
             ASSERT_NE(mark, png.end());
             *mark = 'S';
             write_file(d.file("IMG_0001.PNG"), png);
         }, true, "IMG_0001.PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        ASSERT_TRUE(write_picture_bmp(dir.file("IMG_0001.bmp"), PictureKind::Photo, 1, 48, 32).ok());
        if (c.earlier_run) {
            ASSERT_EQ(run_program(PROGRAM_sc7convert, {"IMG_0001.bmp"}, dir.path()).status, 0);
        }
        c.before(dir);
        ASSERT_TRUE(write_picture_bmp(dir.file("IMG_0001.bmp"), PictureKind::Photo, 2, 48, 32).ok());  // a new picture
        const std::map<std::string, Bytes> before = files_of(dir, "IMG_0001");
        const RunResult run = run_program(PROGRAM_sc7convert, {"IMG_0001.bmp"}, dir.path());
        if (c.refused == nullptr) {
            EXPECT_EQ(run.status, 0) << run.output;
            EXPECT_NE(files_of(dir, "IMG_0001"), before);
            continue;
        }
        EXPECT_EQ(run.status, 1) << run.output;
        EXPECT_EQ(run.output, std::string("IMG_0001.bmp: ./") + c.refused +
                                  ": exists, not written by sc7convert (use --force to replace it)\n");
        EXPECT_EQ(files_of(dir, "IMG_0001"), before);  // nothing written, nothing lost
        EXPECT_TRUE(no_hidden_files(dir));
        if (std::filesystem::is_directory(dir.file(c.refused))) continue;  // --force cannot rename over a folder
        const RunResult forced = run_program(PROGRAM_sc7convert, {"--force", "IMG_0001.bmp"}, dir.path());
        EXPECT_EQ(forced.status, 0) << forced.output;
        EXPECT_EQ(files_of(dir, "IMG_0001").size(), 6u);
    }
}

// A rename that fails halfway (a folder at the preview's name, --force given)
// leaves the earlier complete set as it was and none of the new files.
TEST(Sc7convertOutputs, FailedRenamePutsTheEarlierSetBack) {
    ScratchDir in, out;
    ASSERT_TRUE(write_picture_bmp(in.file("holiday.bmp"), PictureKind::Photo, 1, 64, 48).ok());
    ASSERT_EQ(run_program(PROGRAM_sc7convert, {"holiday.bmp", "-o", out.path()}, in.path()).status, 0);
    std::filesystem::remove(out.file("HOLIDAY.PRV.PNG"));
    std::filesystem::create_directory(out.file("HOLIDAY.PRV.PNG"));
    const std::map<std::string, Bytes> earlier = files_of(out, "HOLIDAY");
    ASSERT_EQ(earlier.size(), 5u);
    ASSERT_TRUE(write_picture_bmp(in.file("holiday.bmp"), PictureKind::Photo, 2, 64, 48).ok());
    const RunResult run = run_program(PROGRAM_sc7convert, {"--force", "holiday.bmp", "-o", out.path()}, in.path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("/HOLIDAY.PRV.PNG: Is a directory"), std::string::npos) << run.output;
    EXPECT_EQ(files_of(out, "HOLIDAY"), earlier);
    EXPECT_TRUE(no_hidden_files(out));
}

TEST(Sc7convertOutputs, PngsCarryThePixelAspectAndTheirMaker) {
    ScratchDir dir;
    ASSERT_TRUE(write_picture_bmp(dir.file("p.bmp"), PictureKind::Photo, 3, 64, 48).ok());
    ASSERT_EQ(run_program(PROGRAM_sc7convert, {"p.bmp"}, dir.path()).status, 0);
    for (const char* name : {"P.PNG", "P.PRV.PNG"}) {
        SCOPED_TRACE(name);
        const PngFacts facts = png_facts(dir.file(name));
        EXPECT_EQ(facts.x, 8u);  // 8 : 7 pixels per unit, x : y, the unit unknown
        EXPECT_EQ(facts.y, 7u);
        EXPECT_EQ(facts.unit, PNG_RESOLUTION_UNKNOWN);
        EXPECT_EQ(facts.software, "sc7convert");
    }
}

TEST(Sc7convertOutputs, MarkIsFoundOnlyWhereOurWriterPutsIt) {
    Bytes marked, plain, other;
    const RgbImage picture{4, 3, Bytes(36, 9)};
    ASSERT_TRUE(took(encode_png(picture, {8, 7, "sc7convert"}), marked));
    ASSERT_TRUE(took(encode_png(picture, {8, 7, ""}), plain));
    ASSERT_TRUE(took(encode_png(picture, {0, 0, "sc7convert 2"}), other));
    Bytes cut(marked.begin(), marked.begin() + 40);  // the signature and IHDR, the chunk's start
    EXPECT_TRUE(png_carries_our_mark(marked));
    EXPECT_FALSE(png_carries_our_mark(plain));
    EXPECT_FALSE(png_carries_our_mark(other));
    EXPECT_FALSE(png_carries_our_mark(cut));
    EXPECT_FALSE(png_carries_our_mark({}));
}

// The pixel count that orders a batch, from each format's header.
TEST(Sc7convertOutputs, PictureSizeFromTheHeaderAlone) {
    ScratchDir dir;
    const RgbImage picture{30, 20, Bytes(30 * 20 * 3, 120)};
    Bytes png, bmp = make_bmp(7, 5, Bytes(7 * 5 * 3, 1)), top_down = make_bmp_top_down(9, 4, Bytes(9 * 4 * 3, 1));
    ASSERT_TRUE(took(encode_png(picture), png));
    write_file(dir.file("a.png"), png);
    write_file(dir.file("b.bmp"), bmp);
    write_file(dir.file("c.bmp"), top_down);
    write_file(dir.file("d.jpg"), jpeg_file(picture, false, 6));  // an EXIF segment before the frame
    write_file(dir.file("e.jpg"), {0xFF, 0xD8, 0xFF, 0xE0, 0x00});
    write_file(dir.file("f.txt"), {'h', 'e', 'l', 'l', 'o'});
    const std::pair<const char*, uint64_t> cases[] = {{"a.png", 600}, {"b.bmp", 35}, {"c.bmp", 36}, {"d.jpg", 600},
                                                      {"e.jpg", 0}, {"f.txt", 0}, {"missing.png", 0}};
    for (const auto& [name, pixels] : cases) EXPECT_EQ(picture_pixels(dir.file(name)), pixels) << name;
}

}  // namespace

namespace {

std::set<std::string> entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// Every mode: the record's names and nothing else, the view at the mode's size and
// pixel shape, and that view what the decoder makes of the files written.
TEST(Sc7convertOutputs, EveryModeWritesItsOwnFilesAndTheirView) {
    ScratchDir dir;
    ASSERT_TRUE(write_picture_bmp(dir.file("p.bmp"), PictureKind::Photo, 7, 96, 64).ok());
    for (const ScreenMode& mode : screen_modes()) {
        SCOPED_TRACE(std::string(mode.name));
        char folder_name[8];  // s5, s5i ...: formatted, as GCC 12 warns falsely on the string sum here
        std::snprintf(folder_name, sizeof folder_name, "s%d%s", mode.screen, mode.interlaced ? "i" : "");
        const std::string folder = folder_name;
        const RunResult run = run_program(PROGRAM_sc7convert,
                                          {"--screen", std::to_string(mode.screen), mode.interlaced ? "--interlace" : "--no-interlace",
                                           "p.bmp", "-o", folder},
                                          dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
        const PictureSet set = picture_set(mode, "P");
        std::set<std::string> expected = {"P.PNG", "P.PRV.PNG"};
        for (const std::string* name : msx_file_names(set)) expected.insert(*name);
        EXPECT_EQ(entries(dir.file(folder)), expected);
        MsxFiles files;
        for (int k = 0; k < 2; ++k) {
            if (!set.page[k].empty()) files.page[k] = read_file(dir.file(folder + "/" + set.page[k]));
            if (!set.table[k].empty()) files.table[k] = read_file(dir.file(folder + "/" + set.table[k]));
        }
        const MsxDecoding decoding = decode_msx_files(mode, files);
        ASSERT_TRUE(decoding.problems.empty()) << decoding.problems.front();
        RgbImage view;
        ASSERT_TRUE(took(decode_picture(dir.file(folder + "/P.PNG"), {}), view));
        ASSERT_EQ(view.width, mode.width);
        ASSERT_EQ(view.height, mode.height);
        // Levels as shown (x 255 / 7), the YJK screens' colours as they are.
        const std::vector<uint8_t> want = picture_rgb(decoding.picture, LevelScale::Full);
        ASSERT_EQ(want.size(), view.pixels.size());
        int64_t wrong = 0;
        for (size_t i = 0; i < want.size(); ++i) wrong += view.pixels[i] != want[i];
        EXPECT_EQ(wrong, 0);
        for (const char* png : {"/P.PNG", "/P.PRV.PNG"}) {
            const PngFacts facts = png_facts(dir.file(folder + png));
            EXPECT_EQ(facts.x, static_cast<png_uint_32>(mode.aspect_x)) << png;
            EXPECT_EQ(facts.y, static_cast<png_uint_32>(mode.aspect_y)) << png;
        }
    }
}

// A picture made again in another mode replaces the files of ours under its
// names (STEM.SC7 of SCREEN 7 interlaced by one of SCREEN 7), not the user's.
TEST(Sc7convertOutputs, AnotherModesFilesOfOursAreReplacedTheUsersAreNot) {
    ScratchDir dir;
    ASSERT_TRUE(write_picture_bmp(dir.file("p.bmp"), PictureKind::Photo, 5, 64, 48).ok());
    const std::vector<std::string> runs[] = {{"p.bmp"}, {"--no-interlace", "p.bmp"}, {"p.bmp"}, {"--screen", "5", "p.bmp"},
                                             {"--screen", "5", "--no-interlace", "p.bmp"}, {"--screen", "5", "p.bmp"}};
    for (const auto& args : runs) {
        const RunResult run = run_program(PROGRAM_sc7convert, args, dir.path());
        EXPECT_EQ(run.status, 0) << args[0] << "\n" << run.output;
    }
    // The user's file at a name of another mode's page, of that page's length.
    Bytes users(64167, 0);
    users[0] = 0xFE;
    write_file(dir.file("P.SC7"), users);
    const RunResult run = run_program(PROGRAM_sc7convert, {"p.bmp"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("P.SC7: exists, not written by sc7convert"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir.file("P.SC7")), users);
}

}  // namespace
