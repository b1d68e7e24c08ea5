// rescale as a whole program: its console transcript, every file it leaves
// behind, its refusals and its failure ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "reference.h"
#include "support/fixture.h"

namespace {

const char* const TEMPORARY_FILES[] = {"cred", "cgreen", "cblue", "craw2", "cred2", "cgreen2", "cblue2"};

RunResult run_rescale(const ScratchDir& dir, const std::string& answers) {
    return run_program(PROGRAM_rescale, {}, dir.path(), answers);
}

std::string answers_for(int32_t height, int32_t width) {
    return "in.bmp\nout.bmp\n3\n" + std::to_string(height) + "\n" + std::to_string(width) + "\n";
}

std::string counter(int32_t k, int32_t total) {
    return "line  " + std::to_string(k) + "  of  " + std::to_string(total) + "  \r\n";
}

std::string dialogue_transcript(bool mode_three) {
    std::string text =
        "Quorbin true color BMP resizer V1.2\r\n\r\n"
        "infile ? \r\noutfile ? \r\n"
        "1. resize to height\r\n2. resize to width\r\n3. resize to height and width\r\n? \r\n";
    if (mode_three) text += "new height ? \r\nnew width ? \r\n";
    return text;
}

std::string passes_transcript(int32_t source_height, int32_t new_width) {
    std::string text;
    for (int c = 0; c < 3; ++c) {
        text += "resizing horizontally\r\n";
        for (int32_t r = 1; r <= source_height; ++r) text += counter(r, source_height);
        text += "resizing vertically\r\n";
        for (int32_t x = 1; x <= new_width; ++x) text += counter(x, new_width);
    }
    return text + "making BMP\r\n";
}

// The report of a failure end: a line end, then the report as the last line.
void expect_failure_end(const RunResult& result, const std::string& text) {
    EXPECT_EQ(result.status, 1) << result.output;
    const std::string& out = result.output;
    ASSERT_GE(out.size(), 4u);
    ASSERT_EQ(out.substr(out.size() - 2), "\r\n") << out;
    const size_t start = out.rfind("\r\n", out.size() - 3);
    ASSERT_NE(start, std::string::npos) << out;
    EXPECT_TRUE(is_failure_report(out.substr(start + 2, out.size() - start - 4), text)) << out;
    EXPECT_EQ(out.substr(start - 2, 2), "\r\n") << out;  // the report follows a line end of its own
}

Bytes header_of(const Bytes& file) { return Bytes(file.begin(), file.begin() + 54); }

// The input's header with the four fields the resizer writes.
Bytes patched_header(const Bytes& input, int32_t width, int32_t height, uint32_t length) {
    Bytes header = header_of(input);
    put_le(header, 2, length, 4);
    put_le(header, 34, length - 54, 4);
    put_le(header, 18, static_cast<uint32_t>(width), 4);
    put_le(header, 22, static_cast<uint32_t>(height), 4);
    return header;
}

void expect_files_of(const ScratchDir& dir, const ModelRun& model) {
    const char* const plane_names[] = {"cred", "cgreen", "cblue"};
    const char* const resized_names[] = {"cred2", "cgreen2", "cblue2"};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(read_file(dir.file(plane_names[c])), model.planes[c]) << plane_names[c];
        EXPECT_EQ(read_file(dir.file(resized_names[c])), model.resized[c]) << resized_names[c];
    }
    EXPECT_EQ(read_file(dir.file("craw2")), model.raw);
    const Bytes output = read_file(dir.file("out.bmp"));
    ASSERT_GE(output.size(), 54u);
    EXPECT_EQ(Bytes(output.begin() + 54, output.end()), model.pixels);
}

TEST(RescaleRun, PipedDialogueTranscriptAndHeaderOf512By424) {
    ScratchDir dir;
    const Bytes pixels = random_pixels(8, 6, 1);
    const Bytes input = make_bmp(8, 6, pixels);
    write_file(dir.file("in.bmp"), input);
    const RunResult result = run_rescale(dir, "in.bmp\nout.bmp\n3\n424\n512\n");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, dialogue_transcript(true) + passes_transcript(6, 512));
    const Bytes output = read_file(dir.file("out.bmp"));
    ASSERT_EQ(output.size(), 651318u);
    EXPECT_EQ(header_of(output), patched_header(input, 512, 424, 651318));
    EXPECT_EQ(get_le(output, 34, 4), 651264u);
    expect_files_of(dir, model_run(8, 6, pixels, 512, 424));
}

struct ResizeCase {
    const char* name;
    int32_t width, height, new_width, new_height;
};

class RescaleResize : public testing::TestWithParam<ResizeCase> {};

// Every file of the run against the model: reducing and enlarging both ways, a
// one-pixel source, and an output tall enough that its columns take two sweeps.
TEST_P(RescaleResize, EveryFileMatchesTheModel) {
    const ResizeCase& c = GetParam();
    ScratchDir dir;
    const Bytes pixels = random_pixels(c.width, c.height, static_cast<uint32_t>(c.width * 977 + c.height));
    const Bytes input = make_bmp(c.width, c.height, pixels);
    write_file(dir.file("in.bmp"), input);
    const RunResult result = run_rescale(dir, answers_for(c.new_height, c.new_width));
    ASSERT_EQ(result.status, 0) << result.output;
    expect_files_of(dir, model_run(c.width, c.height, pixels, c.new_width, c.new_height));
    const Bytes output = read_file(dir.file("out.bmp"));
    EXPECT_EQ(header_of(output), patched_header(input, c.new_width, c.new_height, static_cast<uint32_t>(output.size())));
}

INSTANTIATE_TEST_SUITE_P(Cases, RescaleResize,
                         testing::Values(ResizeCase{"Enlarge", 7, 5, 12, 9}, ResizeCase{"Reduce", 13, 11, 4, 3},
                                         ResizeCase{"WiderLower", 5, 40, 132, 3}, ResizeCase{"NarrowerTaller", 100, 3, 64, 50},
                                         ResizeCase{"OnePixel", 1, 1, 4, 4}, ResizeCase{"ThreeByTwoToFourByTwo", 3, 2, 4, 2},
                                         ResizeCase{"Wide", 9, 7, 1100, 5},
                                         ResizeCase{"TwoColumnTiles", 3, 5, 520, 2048}),
                         [](const testing::TestParamInfo<ResizeCase>& param) { return std::string(param.param.name); });

TEST(RescaleRun, ThreeByTwoToFourByTwoGivesRowsWithoutFiller) {
    ScratchDir dir;
    write_file(dir.file("in.bmp"), make_bmp(3, 2, random_pixels(3, 2, 5)));
    ASSERT_EQ(run_rescale(dir, answers_for(2, 4)).status, 0);
    const Bytes output = read_file(dir.file("out.bmp"));
    EXPECT_EQ(output.size(), 78u);
    EXPECT_EQ(get_le(output, 2, 4), 78u);
    EXPECT_EQ(get_le(output, 34, 4), 24u);
}

TEST(RescaleRun, FillerBytesOfASourceTwoPixelsWideAreNeverTaken) {
    ScratchDir dir;
    const Bytes pixels = random_pixels(2, 3, 9);
    Bytes input = make_bmp(2, 3, pixels);
    ASSERT_EQ(input.size(), 54u + 3 * 8);  // stride 8: 6 pixel bytes and 2 filler bytes
    for (size_t row = 0; row < 3; ++row) input[54 + row * 8 + 6] = input[54 + row * 8 + 7] = 0xEE;
    write_file(dir.file("in.bmp"), input);
    ASSERT_EQ(run_rescale(dir, answers_for(3, 4)).status, 0);
    const ModelRun model = model_run(2, 3, pixels, 4, 3);
    expect_files_of(dir, model);
    for (const char* plane : {"cred", "cgreen", "cblue"}) EXPECT_EQ(read_file(dir.file(plane)).size(), 6u);
}

TEST(RescaleRun, PlanesGoByBytePositionAndTheTopLineComesFirst) {
    ScratchDir dir;
    // Top line: pure red in a standard BMP (0, 0, 255), bottom line: 10, 20, 30.
    write_file(dir.file("in.bmp"), make_bmp(1, 2, {0, 0, 255, 10, 20, 30}));
    ASSERT_EQ(run_rescale(dir, answers_for(2, 4)).status, 0);
    EXPECT_EQ(read_file(dir.file("cred")), (Bytes{0, 10}));
    EXPECT_EQ(read_file(dir.file("cgreen")), (Bytes{0, 20}));
    EXPECT_EQ(read_file(dir.file("cblue")), (Bytes{255, 30}));
    const Bytes output = read_file(dir.file("out.bmp"));
    // The first row after the header is the bottom line.
    EXPECT_EQ(Bytes(output.begin() + 54, output.end()),
              (Bytes{10, 20, 30, 10, 20, 30, 10, 20, 30, 10, 20, 30, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 255}));
}

TEST(RescaleRun, ZeroByZeroTargetLeavesTheHeaderAlone) {
    ScratchDir dir;
    const Bytes input = make_bmp(3, 2, random_pixels(3, 2, 3));
    write_file(dir.file("in.bmp"), input);
    const RunResult result = run_rescale(dir, "in.bmp\nout.bmp\n4\n");
    EXPECT_EQ(result.status, 0);
    std::string passes;
    for (int c = 0; c < 3; ++c)
        passes += "resizing horizontally\r\n" + counter(1, 2) + counter(2, 2) + "resizing vertically\r\n";
    EXPECT_EQ(result.output, dialogue_transcript(false) + passes + "making BMP\r\n");
    const Bytes output = read_file(dir.file("out.bmp"));
    EXPECT_EQ(output, patched_header(input, 0, 0, 54));
    EXPECT_EQ(read_file(dir.file("cred")).size(), 6u);
    EXPECT_TRUE(read_file(dir.file("craw2")).empty());
    EXPECT_TRUE(read_file(dir.file("cred2")).empty());
}

TEST(RescaleRun, ZeroHeightStillCountsTheColumns) {
    ScratchDir dir;
    const Bytes input = make_bmp(3, 2, random_pixels(3, 2, 8));
    write_file(dir.file("in.bmp"), input);
    const RunResult result = run_rescale(dir, answers_for(0, 8));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.output, dialogue_transcript(true) + passes_transcript(2, 8));
    EXPECT_EQ(read_file(dir.file("out.bmp")), patched_header(input, 8, 0, 54));
    EXPECT_EQ(read_file(dir.file("craw2")).size(), 16u);
    EXPECT_TRUE(read_file(dir.file("cblue2")).empty());
}

TEST(RescaleRun, OlderLongerFilesKeepNoTail) {
    ScratchDir dir;
    const Bytes pixels = random_pixels(5, 4, 11);
    const Bytes input = make_bmp(5, 4, pixels);
    write_file(dir.file("in.bmp"), input);
    write_file(dir.file("out.bmp"), Bytes(100000, 0x5A));
    for (const char* name : TEMPORARY_FILES) write_file(dir.file(name), Bytes(5000, 0xA5));
    ASSERT_EQ(run_rescale(dir, answers_for(3, 8)).status, 0);
    expect_files_of(dir, model_run(5, 4, pixels, 8, 3));
    const Bytes output = read_file(dir.file("out.bmp"));
    EXPECT_EQ(output.size(), 54u + 3 * 8 * 3);
    EXPECT_EQ(header_of(output), patched_header(input, 8, 3, 54 + 72));
}

TEST(RescaleRun, AnotherHeaderLayoutIsReadFromItsDataOffsetAndWrittenClassic) {
    ScratchDir dir;
    const Bytes pixels = random_pixels(6, 5, 13);
    const Bytes input = make_bmp_v5(6, 5, pixels);
    write_file(dir.file("in.bmp"), input);
    ASSERT_EQ(run_rescale(dir, answers_for(4, 8)).status, 0);
    expect_files_of(dir, model_run(6, 5, pixels, 8, 4));
    const Bytes output = read_file(dir.file("out.bmp"));
    ASSERT_EQ(output.size(), 54u + 3 * 8 * 4);
    Bytes expected = patched_header(input, 8, 4, 54 + 96);
    put_le(expected, 10, 54, 4);
    put_le(expected, 14, 40, 4);
    EXPECT_EQ(header_of(output), expected);
}

// A top-down input (padded rows, several blocks' worth of lines) leaves the
// files its bottom-up twin leaves; the output header is the classic one.
TEST(RescaleRun, TopDownInputIsReadInItsOwnRowOrder) {
    const Bytes pixels = random_pixels(5, 300, 17);
    ScratchDir bottom_up, top_down;
    write_file(bottom_up.file("in.bmp"), make_bmp(5, 300, pixels));
    write_file(top_down.file("in.bmp"), make_bmp_top_down(5, 300, pixels));
    ASSERT_EQ(run_rescale(bottom_up, answers_for(7, 8)).status, 0);
    const RunResult run = run_rescale(top_down, answers_for(7, 8));
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* name : TEMPORARY_FILES) EXPECT_EQ(read_file(top_down.file(name)), read_file(bottom_up.file(name))) << name;
    EXPECT_EQ(read_file(top_down.file("out.bmp")), read_file(bottom_up.file("out.bmp")));
}

// The work files are written while the input is read and before the output is,
// so neither may name one (in any letter case); the output may name the input.
TEST(RescaleRun, WorkFilesNamedAsInputOrOutputAreRefusedBeforeAnyWrite) {
    const Bytes input = make_bmp(4, 2, random_pixels(4, 2, 5));
    for (const auto& [infile, outfile] : std::vector<std::pair<std::string, std::string>>{
             {"in.bmp", "CGREEN2"}, {"in.bmp", "cred"}, {"in.bmp", "./Craw2"}, {"in.bmp", "cBlue2 "},
             {"cred", "out.bmp"}, {"CGREEN", "out.bmp"}}) {
        SCOPED_TRACE(infile + " -> " + outfile);
        ScratchDir dir;
        const std::string stored_input = infile == "in.bmp" ? "in.bmp" : "cred";
        write_file(dir.file(infile == "CGREEN" ? "cgreen" : stored_input), input);
        const RunResult result = run_rescale(dir, infile + "\n" + outfile + "\n3\n2\n4\n");
        expect_failure_end(result, "Permission denied");
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // the input alone
    }
    ScratchDir dir;
    write_file(dir.file("in.bmp"), input);
    ASSERT_EQ(run_rescale(dir, "in.bmp\nIN.BMP\n3\n2\n8\n").status, 0);
    EXPECT_EQ(read_file(dir.file("in.bmp")).size(), 54u + 3 * 8 * 2);
}

// 10921 values of 255 enlarged to 32764 give 935 means of 256, written as 255.
TEST(RescaleRun, MeansOf256AreWrittenAs255) {
    ScratchDir dir;
    write_file(dir.file("in.bmp"), make_bmp(10921, 1, Bytes(3 * 10921, 255)));
    const RunResult result = run_rescale(dir, answers_for(1, 32764));
    ASSERT_EQ(result.status, 0) << result.output.substr(result.output.size() - 200);
    const Bytes output = read_file(dir.file("out.bmp"));
    EXPECT_EQ(output.size(), 54u + 3 * 32764);
    EXPECT_EQ(std::count(output.begin() + 54, output.end(), 255), 3 * 32764);
}

struct RefusalCase {
    const char* name;
    Bytes file;  // empty: no input file at all
    const char* line;
};

Bytes classic_with(size_t offset, uint32_t value, int count) {
    Bytes file = make_bmp(2, 2, random_pixels(2, 2, 1));
    put_le(file, offset, value, count);
    return file;
}

class RescaleRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(RescaleRefusal, StopsAfterTheNamesWithoutTouchingTheOutput) {
    const RefusalCase& c = GetParam();
    ScratchDir dir;
    if (!c.file.empty()) write_file(dir.file("in.bmp"), c.file);
    const RunResult result = run_rescale(dir, answers_for(2, 4));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.output, "Quorbin true color BMP resizer V1.2\r\n\r\ninfile ? \r\noutfile ? \r\n" +
                                 std::string(c.line) + "\r\n");
    EXPECT_FALSE(file_exists(dir.file("out.bmp")));
    EXPECT_FALSE(file_exists(dir.file("cred")));
    EXPECT_EQ(file_exists(dir.file("in.bmp")), !c.file.empty());  // a missing input is not created
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RescaleRefusal,
    testing::Values(RefusalCase{"LowerCaseSignature", classic_with(0, 0x6D62, 2), "infile is not a 'BM'"},
                    RefusalCase{"SwappedSignature", classic_with(0, 0x424D, 2), "infile is not a 'BM'"},
                    RefusalCase{"OneByte", Bytes{'B'}, "infile is not a 'BM'"},
                    RefusalCase{"MissingInput", Bytes{}, "infile is not a 'BM'"},
                    RefusalCase{"ThirtyTwoBits", classic_with(28, 32, 2), "infile is not a 24-bit BMP"},
                    RefusalCase{"Compressed", classic_with(30, 1, 4), "infile is not a 24-bit BMP"},
                    RefusalCase{"CoreHeader", classic_with(14, 12, 4), "infile is not a 24-bit BMP"},
                    RefusalCase{"DataInsideHeader", classic_with(10, 26, 4), "infile is not a 24-bit BMP"}),
    [](const testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

struct FailureCase {
    const char* name;
    int32_t width, height;  // of the input picture (header only beyond 64 x 64)
    const char* answers;    // after the two names
    const char* text;
    bool planes_written;  // whether the split ran before the failure
};

class RescaleFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(RescaleFailure, EndsWithTheReport) {
    const FailureCase& c = GetParam();
    ScratchDir dir;
    Bytes input = make_bmp(std::min(c.width, 64), std::min(c.height, 64),
                           random_pixels(std::min(c.width, 64), std::min(c.height, 64), 2));
    put_le(input, 18, static_cast<uint32_t>(c.width), 4);
    put_le(input, 22, static_cast<uint32_t>(c.height), 4);
    write_file(dir.file("in.bmp"), input);
    const RunResult result = run_rescale(dir, std::string("in.bmp\nout.bmp\n") + c.answers);
    expect_failure_end(result, c.text);
    EXPECT_EQ(file_exists(dir.file("cred")), c.planes_written);
    EXPECT_FALSE(file_exists(dir.file("craw2")));
    EXPECT_FALSE(file_exists(dir.file("out.bmp")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RescaleFailure,
    testing::Values(FailureCase{"StrideBeyond16Bits", 10922, 2, "3\n2\n4\n", "Overflow", false},
                    FailureCase{"NegativeHeight", 4, 4, "3\n-1\n4\n", "Illegal function call", false},
                    FailureCase{"NegativeWidth", 4, 4, "3\n4\n-4\n", "Illegal function call", false},
                    FailureCase{"WidthBeyond32767", 4, 4, "3\n4\n32767\n", "Overflow", false},
                    FailureCase{"HeightBeyond32767", 4, 4, "3\n32768\n4\n", "Overflow", false},
                    FailureCase{"OutputBeyond32BitPositions", 4, 4, "3\n32767\n32764\n", "Bad record number", false},
                    FailureCase{"AspectDividesByZero", 4, 0, "1\n5\n", "Division by zero", false},
                    FailureCase{"AspectZeroByZero", 4, 0, "1\n0\n", "Overflow", false},
                    FailureCase{"AspectBeyond32Bits", 4, 1, "1\n1000000000\n", "Overflow", false},
                    FailureCase{"SourceHeightZero", 4, 0, "3\n4\n4\n", "Subscript out of range", true},
                    FailureCase{"SourceWidthZero", 0, 4, "3\n4\n4\n", "Subscript out of range", true},
                    FailureCase{"SourceTallerThanTheLineBuffers", 4, 40000, "3\n4\n4\n", "Subscript out of range", false}),
    [](const testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

// The output's folder is looked up when the dialogue is over, before the split.
TEST(RescaleFailureBeforeSplit, MissingOutputFolder) {
    ScratchDir dir;
    write_file(dir.file("in.bmp"), make_bmp(4, 4, random_pixels(4, 4, 3)));
    expect_failure_end(run_rescale(dir, "in.bmp\nnodir/o.bmp\n3\n4\n4\n"), "Path not found");
    EXPECT_FALSE(file_exists(dir.file("cred")));
    EXPECT_FALSE(file_exists(dir.file("nodir")));
}

TEST(RescaleFailureBeforeSplit, PixelDataBeyond32BitPositions) {
    ScratchDir dir;
    Bytes input = make_bmp(4, 4, random_pixels(4, 4, 3));
    put_le(input, 10, 0x7FFFFFF0u, 4);  // the rows would run past 2147483647
    write_file(dir.file("in.bmp"), input);
    expect_failure_end(run_rescale(dir, "in.bmp\nout.bmp\n3\n4\n4\n"), "Bad record number");
    EXPECT_FALSE(file_exists(dir.file("cred")));
    EXPECT_FALSE(file_exists(dir.file("out.bmp")));
}

}  // namespace
