// The msxdecode program: which size it assumes, what it writes, and how it refuses.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <algorithm>
#include <cstdio>
#include <string>

#include "msx_handmade.h"
#include "support/claimed_png.h"
#include "support/fixture.h"
#include "tools/msxdecode.h"
#include "tools/picture.h"

#ifdef PROGRAM_msxdecode

namespace {

void write_msx_files(const ScratchDir& dir, const MsxFiles& files) {
    for (int field = 0; field < 2; ++field) {
        write_file(dir.file(std::string(MSX_PAGE_NAMES[field])), files.page[field]);
        write_file(dir.file(std::string(MSX_TABLE_NAMES[field])), files.table[field]);
    }
}

// A small picture whose every line shows something of its own.
HandMade patterned_files(int32_t width, int32_t height) {
    HandMade made = blank_msx_files(width, height);
    set_full_palette(made, 2, distinct_palette());
    set_full_palette(made, 3, distinct_palette());
    for (int32_t line = 0; line < height / 2 * 2; ++line)
        for (int32_t x = 0; x < width / 2 * 2; ++x) set_pixel_register(made, line, x, static_cast<uint8_t>((x + line) % 16));
    return made;
}

Bytes expected_bmp(const HandMade& made, LevelScale scale) {
    const MsxDecoding decoding = decode_msx_files(made.files, made.geometry);
    EXPECT_TRUE(decoding.problems.empty());
    return msx_picture_bmp(decoding.picture, scale);
}

TEST(MsxDecodeTool, TakesTheSizeFromThePreviewElseTheDefault) {
    ScratchDir dir;
    const HandMade standard = patterned_files(512, 424);
    write_msx_files(dir, standard.files);
    RunResult run = run_program(PROGRAM_msxdecode, {}, dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("512 x 424 picture (size default) written to ./msxview.bmp"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir.file("msxview.bmp")), expected_bmp(standard, LevelScale::Times32));

    const HandMade small = patterned_files(10, 8);
    write_msx_files(dir, small.files);
    write_file(dir.file("out522.bmp"), make_bmp(10, 8, Bytes(10 * 8 * 3, 0)));
    run = run_program(PROGRAM_msxdecode, {"--full"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("10 x 8 picture (size from out522.bmp)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("note: an MSX2 page is 512 x 212"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir.file("msxview.bmp")), expected_bmp(small, LevelScale::Full));
}

TEST(MsxDecodeTool, AGivenSizeFolderAndOutputWin) {
    ScratchDir dir, elsewhere;
    const HandMade made = patterned_files(6, 5);
    write_msx_files(dir, made.files);
    write_file(dir.file("out522.bmp"), make_bmp(10, 8, Bytes(10 * 8 * 3, 0)));  // a stale preview of another size
    const RunResult run = run_program(PROGRAM_msxdecode, {dir.path(), "-s", "6x5", "-o", "shown.bmp"}, elsewhere.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(elsewhere.file("shown.bmp")), expected_bmp(made, LevelScale::Times32));
    EXPECT_FALSE(file_exists(dir.file("msxview.bmp")));
}

// One picture's files named after it, as sc7convert writes them, in any letter
// case: the page's name stands for all four, and a preview of reduc2's in the
// folder says nothing of their size.
TEST(MsxDecodeTool, APageNamedAfterItsPictureFindsTheOtherThree) {
    ScratchDir dir, elsewhere;
    const HandMade made = patterned_files(512, 424);
    const std::pair<const char*, const MsxBytes*> named[] = {{"HOLIDAY.SC7", &made.files.page[0]},
                                                             {"holiday.s17", &made.files.page[1]},
                                                             {"Holiday.PL0", &made.files.table[0]},
                                                             {"HOLIDAY.pl1", &made.files.table[1]}};
    for (const auto& [name, bytes] : named) write_file(dir.file(name), *bytes);
    write_file(dir.file("out522.bmp"), make_bmp(10, 8, Bytes(10 * 8 * 3, 0)));
    const RunResult run = run_program(PROGRAM_msxdecode, {dir.path() + "/holiday.sc7", "-o", "shown.bmp"}, elsewhere.path());
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(elsewhere.file("shown.bmp")), expected_bmp(made, LevelScale::Times32));

    // A file that does not fit is named as the user has it.
    Bytes cut = *named[3].second;
    cut.resize(cut.size() - 6);
    write_file(dir.file("HOLIDAY.pl1"), cut);
    const RunResult refused = run_program(PROGRAM_msxdecode, {dir.path() + "/holiday.sc7"}, elsewhere.path());
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("/HOLIDAY.pl1: 1293 bytes, 6 too few"), std::string::npos) << refused.output;
}

TEST(MsxDecodeTool, FilesThatDoNotFitAreNamedAndNothingIsWritten) {
    ScratchDir dir;
    HandMade made = blank_msx_files(512, 424);
    made.files.table[0].push_back(0);
    made.files.page[1][4] = 0xD3;
    write_msx_files(dir, made.files);
    RunResult run = run_program(PROGRAM_msxdecode, {}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("the files do not fit a 512 x 424 picture (size default)"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("msxdecode: out514.s17: BLOAD header FE 00 00 01 D3 00 00, expected FE 00 00 01 D4 00 00"),
              std::string::npos) << run.output;
    EXPECT_NE(run.output.find("msxdecode: paldump0: 1300 bytes, 1 too many; expected 1299"), std::string::npos) << run.output;
    EXPECT_FALSE(file_exists(dir.file("msxview.bmp")));

    std::remove(dir.file("paldump1").c_str());
    run = run_program(PROGRAM_msxdecode, {}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("./paldump1: cannot read (No such file or directory)"), std::string::npos) << run.output;
}

TEST(MsxDecodeTool, CommandLineMistakesShowTheUsage) {
    ScratchDir dir;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-s", "512"}, {"-s", "0x9999999"},
                                                 {"one", "two"}, {"--bogus"}, {"-o"}}) {
        const RunResult run = run_program(PROGRAM_msxdecode, args, dir.path());
        EXPECT_EQ(run.status, 1) << args[0];
        EXPECT_NE(run.output.find("usage: msxdecode"), std::string::npos) << run.output;
    }
    const RunResult help = run_program(PROGRAM_msxdecode, {"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.output.find("usage: msxdecode"), std::string::npos);
    const RunResult version = run_program(PROGRAM_msxdecode, {"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.output, "msxdecode 1.0\n");
}

// The output never replaces one of the inputs, whatever name or link points at
// it; nothing is written and every input stays as it was.
TEST(MsxDecodeTool, RefusesAnOutputThatIsAnInput) {
    const HandMade made = patterned_files(512, 424);
    for (const char* output : {"out514.sc7", "paldump1", "out522.bmp", "link"}) {
        ScratchDir dir;
        write_msx_files(dir, made.files);
        const Bytes preview = expected_bmp(made, LevelScale::Times32);
        write_file(dir.file("out522.bmp"), preview);
        ASSERT_EQ(symlink("paldump0", dir.file("link").c_str()), 0);
        const RunResult run = run_program(PROGRAM_msxdecode, {".", "-o", output}, dir.path());
        EXPECT_EQ(run.status, 1) << output;
        EXPECT_NE(run.output.find(std::string(output) + ": would replace the input"), std::string::npos) << run.output;
        EXPECT_EQ(read_file(dir.file("out514.sc7")), made.files.page[0]) << output;
        EXPECT_EQ(read_file(dir.file("paldump0")), made.files.table[0]) << output;
        EXPECT_EQ(read_file(dir.file("paldump1")), made.files.table[1]) << output;
        EXPECT_EQ(read_file(dir.file("out522.bmp")), preview) << output;
    }
}

// A write that fails halfway (here a file-size limit, as on a full disk) leaves
// the older output whole and no partial file beside it; a device is written directly.
TEST(MsxDecodeTool, WritesItsOutputWholeOrNotAtAll) {
    ScratchDir dir;
    write_msx_files(dir, patterned_files(512, 424).files);
    write_file(dir.file("msxview.bmp"), Bytes{1, 2, 3});
    const RunResult run = run_program_with(
        [] {
            std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            const rlimit limit{102400, 102400};
            setrlimit(RLIMIT_FSIZE, &limit);
        },
        PROGRAM_msxdecode, {}, dir.path());
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("msxview.bmp: cannot write"), std::string::npos) << run.output;
    EXPECT_EQ(read_file(dir.file("msxview.bmp")), (Bytes{1, 2, 3}));
    for (const char* name : {"out514.sc7", "out514.s17", "paldump0", "paldump1", "msxview.bmp"}) EXPECT_TRUE(file_exists(dir.file(name)));
    const RunResult listing = run_program("/bin/ls", {"-A"}, dir.path());
    EXPECT_EQ(listing.output, "msxview.bmp\nout514.s17\nout514.sc7\npaldump0\npaldump1\n") << "a staged file left behind";

    const RunResult device = run_program(PROGRAM_msxdecode, {".", "-o", "/dev/stdout"}, dir.path());
    EXPECT_EQ(device.status, 0) << device.output;
    EXPECT_EQ(device.output.compare(0, 2, "BM"), 0) << "the picture goes to the pipe";
}

// A page far longer than any picture's is refused by its length, before it is read.
TEST(MsxDecodeTool, RefusesAnOverlongPageBeforeReadingIt) {
    ScratchDir dir;
    write_msx_files(dir, patterned_files(512, 424).files);
    ASSERT_EQ(truncate(dir.file("out514.s17").c_str(), off_t{1} << 30), 0);  // 1 GB, sparse
    const RunResult run = run_program_with(
        [] {
            if (under_address_sanitizer()) return;
            const rlimit limit{256u << 20, 256u << 20};
            setrlimit(RLIMIT_AS, &limit);
        },
        PROGRAM_msxdecode, {}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("out514.s17: 1073741824 bytes, 1073687545 too many; expected 54279 for 512 x 424"),
              std::string::npos) << run.output;
    EXPECT_FALSE(file_exists(dir.file("msxview.bmp")));
}

#ifdef PROGRAM_reduc2
// Past the first line of each field, the tool's picture is the preview, byte for byte.
TEST(MsxDecodeTool, ShowsWhatThePreviewShowsAfterTheConverter) {
    constexpr int32_t width = 64, height = 40;
    ScratchDir dir;
    ASSERT_TRUE(write_picture_bmp(dir.file("in.bmp"), PictureKind::Photo, 5, width, height).ok());
    ASSERT_EQ(run_program(PROGRAM_reduc2, {"in.bmp"}, dir.path()).status, 0);
    const RunResult run = run_program(PROGRAM_msxdecode, {}, dir.path());
    ASSERT_EQ(run.status, 0) << run.output;
    const Bytes shown = read_file(dir.file("msxview.bmp"));
    const Bytes preview = read_file(dir.file("out522.bmp"));
    const size_t rows = 54 + (height - 2) * width * 3;  // the file's rows below lines 0 and 1
    ASSERT_EQ(shown.size(), preview.size());
    EXPECT_TRUE(std::equal(shown.begin() + 54, shown.begin() + static_cast<long>(rows), preview.begin() + 54));
}
#endif

}  // namespace

#endif  // PROGRAM_msxdecode
