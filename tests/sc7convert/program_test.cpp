// sc7convert as a user runs it: the same MSX files as the three programs by
// hand, broken inputs among good ones, results that do not depend on the number
// of workers, and the command line's conventions.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "decode/picture_reader.h"
#include "decode/png_writer.h"
#include "support/fixture.h"
#include "tools/picture.h"
#include "support/results.h"

namespace {

std::set<std::string> folder_entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

std::set<std::string> outputs_of(const std::string& stem) {
    return {stem + ".SC7", stem + ".S17", stem + ".PL0", stem + ".PL1", stem + ".PNG", stem + ".PRV.PNG"};
}

RunResult sc7convert(const std::vector<std::string>& args, const std::string& cwd) {
    return run_program(PROGRAM_sc7convert, args, cwd);
}

TEST(Sc7convert, ClassicStretchGivesTheThreeProgramsFiles) {
    const struct {
        int32_t width, height;
        bool v5_header;
    } cases[] = {{300, 200, false}, {700, 500, false}, {1000, 300, true}, {512, 424, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        ScratchDir hand, out;
        ASSERT_TRUE(write_picture_bmp(hand.file("photo.bmp"), PictureKind::Photo, 7, c.width, c.height).ok());
        if (c.v5_header) {
            // The same pixels behind a 124-byte header, as ImageMagick writes.
            const Bytes classic = read_file(hand.file("photo.bmp"));
            Bytes pixels;
            for (int32_t y = c.height; y-- > 0;) {
                const size_t row = 54 + static_cast<size_t>(y) * ((3 * static_cast<size_t>(c.width) + 3) / 4 * 4);
                pixels.insert(pixels.end(), classic.begin() + static_cast<long>(row),
                              classic.begin() + static_cast<long>(row + 3 * static_cast<size_t>(c.width)));
            }
            write_file(hand.file("photo.bmp"), make_bmp_v5(c.width, c.height, pixels));
        }
        ASSERT_EQ(run_program(PROGRAM_rescale, {}, hand.path(), "photo.bmp\nout.bmp\n3\n424\n512\n").status, 0);
        ASSERT_EQ(run_program(PROGRAM_reduc1, {"out.bmp"}, hand.path()).status, 0);
        ASSERT_EQ(run_program(PROGRAM_reduc2, {"out512.bmp"}, hand.path()).status, 0);
        const RunResult run = sc7convert({"--classic", "--stretch", hand.file("photo.bmp"), "-o", out.path()}, out.path());
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(read_file(out.file("PHOTO.SC7")), read_file(hand.file("out514.sc7")));
        EXPECT_EQ(read_file(out.file("PHOTO.S17")), read_file(hand.file("out514.s17")));
        EXPECT_EQ(read_file(out.file("PHOTO.PL0")), read_file(hand.file("paldump0")));
        EXPECT_EQ(read_file(out.file("PHOTO.PL1")), read_file(hand.file("paldump1")));
    }
}

TEST(Sc7convert, BrokenInputsFailAloneAndLeaveNothingBehind) {
    ScratchDir in, out, temp;
    ASSERT_TRUE(write_picture_bmp(in.file("good.bmp"), PictureKind::Photo, 1, 64, 48).ok());
    RgbImage picture{40, 30, Bytes(40 * 30 * 3, 90)};
    Bytes png;
    ASSERT_TRUE(took(encode_png(picture), png));
    write_file(in.file("second.png"), png);
    png.resize(png.size() - 20);
    write_file(in.file("cut.png"), png);
    write_file(in.file("broken.jpg"), {'h', 'e', 'l', 'l', 'o'});
    std::filesystem::create_directory(in.file("folder.png"));

    std::string tmpdir = "TMPDIR=";
    tmpdir += temp.path();
    const RunResult run = run_program("/usr/bin/env",
                                      {tmpdir, PROGRAM_sc7convert, "good.bmp", "broken.jpg", "cut.png",
                                       "missing.bmp", "folder.png", "second.png", "-o", out.path()},
                                      in.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("broken.jpg: not a JPEG file (starts with 68 65 6C 6C)\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("cut.png: damaged PNG"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("missing.bmp: No such file or directory\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("folder.png: Is a directory\n"), std::string::npos) << run.output;
    std::set<std::string> expected = outputs_of("GOOD");
    expected.merge(outputs_of("SECOND"));
    EXPECT_EQ(folder_entries(out.path()), expected);
    EXPECT_TRUE(folder_entries(temp.path()).empty());  // no private work folder left
}

TEST(Sc7convert, PictureAloneIsReadAheadAndItsDamageReported) {
    // A picture alone is decoded on a second thread; its damage still reaches the message.
    ScratchDir dir;
    RgbImage picture{300, 200, Bytes(300 * 200 * 3)};
    for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<uint8_t>(i * 31 % 253);
    Bytes png;
    ASSERT_TRUE(took(encode_png(picture), png));
    png.resize(png.size() * 2 / 3);
    write_file(dir.file("cut.png"), png);
    const RunResult run = sc7convert({"cut.png"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("cut.png: damaged PNG"), std::string::npos) << run.output;
    EXPECT_EQ(folder_entries(dir.path()), std::set<std::string>{"cut.png"});
}

TEST(Sc7convert, ResultsDoNotDependOnTheNumberOfWorkers) {
    ScratchDir in, one, many;
    std::vector<std::string> args;
    for (int i = 0; i < 5; ++i) {
        std::string name(1, 'p');
        name += std::to_string(i);
        name += ".bmp";
        ASSERT_TRUE(write_picture_bmp(in.file(name), PictureKind::Photo, static_cast<uint32_t>(i), 120 + 30 * i, 90).ok());
        args.push_back(name);
    }
    std::vector<std::string> serial = args, parallel = args;
    serial.insert(serial.end(), {"-j", "1", "-o", one.path()});
    parallel.insert(parallel.end(), {"--jobs=4", "-o", many.path()});
    ASSERT_EQ(sc7convert(serial, in.path()).status, 0);
    ASSERT_EQ(sc7convert(parallel, in.path()).status, 0);
    const std::set<std::string> names = folder_entries(one.path());
    EXPECT_EQ(names.size(), 30u);
    EXPECT_EQ(folder_entries(many.path()), names);
    for (const std::string& name : names) EXPECT_EQ(read_file(one.file(name)), read_file(many.file(name))) << name;
}

TEST(Sc7convert, ClashingNamesGetNumberedAndPlainLinesNameThem) {
    ScratchDir in, out;
    std::filesystem::create_directory(in.file("a"));
    ASSERT_TRUE(write_picture_bmp(in.file("holiday.bmp"), PictureKind::Photo, 1, 32, 32).ok());
    ASSERT_TRUE(write_picture_bmp(in.file("a/Holiday.bmp"), PictureKind::Photo, 2, 32, 32).ok());
    const RunResult run = sc7convert({"holiday.bmp", "a/Holiday.bmp", "-o", out.path()}, in.path());
    ASSERT_EQ(run.status, 0) << run.output;
    std::set<std::string> expected = outputs_of("HOLIDAY");
    expected.merge(outputs_of("HOLIDA~1"));
    EXPECT_EQ(folder_entries(out.path()), expected);
    EXPECT_NE(run.output.find("a/Holiday.bmp: HOLIDA~1.SC7 "), std::string::npos) << run.output;
}

// A camera's IMG_0001.PNG converted in its own folder would be replaced by its
// own MSX view, and A.JPG's view would replace another input, A.PNG: such a
// picture is refused and the input keeps its bytes; the others are converted.
TEST(Sc7convert, OutputThatWouldReplaceAnInputIsRefused) {
    ScratchDir dir;
    RgbImage picture{40, 30, Bytes(40 * 30 * 3, 90)};
    Bytes png;
    ASSERT_TRUE(took(encode_png(picture), png));
    write_file(dir.file("IMG_0001.PNG"), png);
    write_file(dir.file("A.PNG"), png);
    ASSERT_TRUE(write_picture_bmp(dir.file("A.bmp"), PictureKind::Photo, 1, 32, 32).ok());
    ASSERT_TRUE(write_picture_bmp(dir.file("other.bmp"), PictureKind::Photo, 2, 32, 32).ok());
    const RunResult run = sc7convert({"IMG_0001.PNG", "A.bmp", "A.PNG", "other.bmp"}, dir.path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("IMG_0001.PNG: its output ./IMG_0001.PNG would replace the input IMG_0001.PNG"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find("A.bmp: its output ./A.PNG would replace the input A.PNG"), std::string::npos)
        << run.output;
    EXPECT_EQ(read_file(dir.file("IMG_0001.PNG")), png);
    EXPECT_EQ(read_file(dir.file("A.PNG")), png);
    std::set<std::string> expected = {"IMG_0001.PNG", "A.PNG", "A.bmp", "other.bmp"};
    expected.merge(outputs_of("A~1"));  // A.PNG itself converts beside it
    expected.merge(outputs_of("OTHER"));
    EXPECT_EQ(folder_entries(dir.path()), expected);
}

// A rename that fails after others have been made (a folder in the way of the
// fifth file, --force given) takes the renamed ones back: a failed picture
// leaves none of its files.
TEST(Sc7convert, FailedRenameLeavesNoneOfThePicturesFiles) {
    ScratchDir in, out;
    ASSERT_TRUE(write_picture_bmp(in.file("good.bmp"), PictureKind::Photo, 1, 32, 32).ok());
    std::filesystem::create_directory(out.file("GOOD.PNG"));
    const RunResult run = sc7convert({"--force", "good.bmp", "-o", out.path()}, in.path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("/GOOD.PNG: Is a directory"), std::string::npos) << run.output;
    EXPECT_EQ(folder_entries(out.path()), std::set<std::string>{"GOOD.PNG"});
}

TEST(Sc7convert, PngsShowTheMsxLevels) {
    ScratchDir dir;
    ASSERT_TRUE(write_picture_bmp(dir.file("p.bmp"), PictureKind::Photo, 5, 200, 150).ok());
    ASSERT_EQ(sc7convert({"p.bmp"}, dir.path()).status, 0);
    RgbImage view, preview;
    ASSERT_TRUE(took(decode_picture(dir.file("P.PNG"), {}), view));
    ASSERT_TRUE(took(decode_picture(dir.file("P.PRV.PNG"), {}), preview));
    ASSERT_EQ(view.width, 512);
    ASSERT_EQ(view.height, 424);
    const std::set<uint8_t> shown = {0, 36, 73, 109, 146, 182, 219, 255};
    for (uint8_t v : view.pixels) ASSERT_EQ(shown.count(v), 1u) << int(v);
    // The MSX shows the converter's choice on every line but the first of each field.
    const size_t row = 3 * 512;
    EXPECT_TRUE(std::equal(view.pixels.begin() + 2 * row, view.pixels.end(), preview.pixels.begin() + 2 * row));
}

TEST(Sc7convert, CommandLineConventions) {
    ScratchDir dir;
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"--help"}, 0, "usage: sc7convert [OPTIONS] PICTURE..."},
        {{"--version"}, 0, "sc7convert 1.0\n"},
        {{}, 1, "sc7convert: no pictures given\n"},
        {{"--bogus", "x.png"}, 1, "sc7convert: unknown option '--bogus'\n"},
        {{"--background", "red", "x.png"}, 1, "sc7convert: bad colour 'red'"},
        {{"-o"}, 1, "sc7convert: -o needs a value\n"},
        {{"--fit", "--fill", "x.png"}, 1, "sc7convert: --fit, --fill and --stretch exclude each other\n"},
        {{"--stretch", "--fit", "x.png"}, 1, "sc7convert: --fit, --fill and --stretch exclude each other\n"},
        {{"--fill", "--fill", "--help"}, 0, "usage: sc7convert"},  // the same one twice is no contradiction
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const RunResult run = sc7convert(c.args, dir.path());
        EXPECT_EQ(run.status, c.status);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
}

}  // namespace
