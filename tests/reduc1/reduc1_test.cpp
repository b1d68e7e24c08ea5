// reduc1 end to end: the round-up phases, padding, header handling, refusals,
// and the whole output against a plain reference quantiser.
#include <random>

#include <filesystem>

#include <gtest/gtest.h>

#include "reduc1/quantise.h"
#include "support/fixture.h"

namespace {

const std::string BANNER = "Quorbin bitmap color reduction step 1\r\n";

// The rule written out plainly, one byte at a time.
Bytes reference_quantise(const Bytes& pixels) {
    Bytes out = pixels;
    int flag[3] = {0, 0, 0};
    for (size_t i = 0; i < out.size(); ++i) {
        const int v = out[i];
        int level = v & 0xE0;
        if (v & 0x10) {
            int& f = flag[i % 3];
            f = 1 - f;
            if (f == 1) level += 32;
            if (level == 256) level = 224;
        }
        out[i] = static_cast<uint8_t>(level);
    }
    return out;
}

// Pixels top line first, as make_bmp takes them; from a file's padded rows.
Bytes pixels_of(const Bytes& file, int32_t width, int32_t height, size_t offset = 54) {
    const size_t row = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
    Bytes pixels;
    for (int32_t line = 0; line < height; ++line) {
        const size_t start = offset + row * static_cast<size_t>(height - 1 - line);
        pixels.insert(pixels.end(), file.begin() + static_cast<long>(start),
                      file.begin() + static_cast<long>(start + 3 * static_cast<size_t>(width)));
    }
    return pixels;
}

RunResult reduc1(const ScratchDir& dir, const std::string& name = "in.bmp") {
    return run_program(PROGRAM_reduc1, {name}, dir.path());
}

TEST(Quantiser, PhaseSequences) {
    struct Case {
        const char* label;
        Bytes first_bytes;
        Bytes expected;
    };
    const std::vector<Case> cases = {
        {"alternating round-up", {0x30, 0x30, 0x30, 0x30}, {64, 32, 64, 32}},
        {"bit 4 clear leaves the flag", {0x30, 0x20, 0x30}, {64, 32, 32}},
        {"first byte rounds up", {0x10}, {32}},
        {"top group uses up its turn", {0xF0, 0x50}, {224, 64}},
        {"top group both ways", {0xFF, 0xF8, 0xEF, 0xE0}, {224, 224, 224, 224}},
        {"low bytes cut down", {0x0F, 0x00, 0x2F}, {0, 0, 32}},
    };
    for (const auto& c : cases) {
        RoundUpPhase phase;
        Bytes got;
        for (uint8_t b : c.first_bytes) got.push_back(quantise_component(b, 0, phase));
        EXPECT_EQ(got, c.expected) << c.label;
    }
    RoundUpPhase phase;  // the positions are independent
    Bytes pixels = {0x10, 0x00, 0x00, 0x00, 0x10, 0x00};
    quantise_pixels(pixels, phase);
    EXPECT_EQ(pixels, (Bytes{32, 0, 0, 0, 32, 0}));
}

// The block-wise path must give the byte-wise results for every length and
// every starting phase, flags carried out included.
TEST(Quantiser, BlocksAgreeWithBytes) {
    std::mt19937 random(9);
    for (size_t length = 0; length <= 400; length += 3) {
        for (int start = 0; start < 8; ++start) {
            Bytes bytes(length);
            for (auto& b : bytes) b = static_cast<uint8_t>(random() % 3 ? random() | 0x10 : random());
            RoundUpPhase blockwise, bytewise;
            for (size_t k = 0; k < 3; ++k) blockwise.flag[k] = bytewise.flag[k] = static_cast<uint8_t>(start >> k & 1);
            Bytes expected = bytes;
            for (size_t i = 0; i < expected.size(); ++i)
                expected[i] = quantise_component(expected[i], static_cast<int>(i % 3), bytewise);
            quantise_pixels(bytes, blockwise);
            ASSERT_EQ(bytes, expected) << "length " << length << " start " << start;
            ASSERT_EQ(blockwise.flag, bytewise.flag) << "length " << length;
        }
    }
}

TEST(Reduc1, ConvertsPictureAsTheReferenceDoes) {
    std::mt19937 random(5);
    for (const auto& [width, height] : std::vector<std::pair<int32_t, int32_t>>{{4, 3}, {1, 5}, {2, 2}, {7, 9}, {33, 4}}) {
        ScratchDir dir;
        Bytes pixels(3 * static_cast<size_t>(width * height));
        for (auto& b : pixels) b = static_cast<uint8_t>(random());
        Bytes input = make_bmp(width, height, pixels);
        // Padding bytes with bit 4 set would change the flags if they were taken as pixels.
        const size_t row = (3 * static_cast<size_t>(width) + 3) / 4 * 4;
        for (int32_t y = 0; y < height; ++y)
            for (size_t i = 3 * static_cast<size_t>(width); i < row; ++i) input[54 + row * static_cast<size_t>(y) + i] = 0x17;
        write_file(dir.file("in.bmp"), input);
        const RunResult run = reduc1(dir);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, BANNER);
        const Bytes output = read_file(dir.file("out512.bmp"));
        ASSERT_EQ(output.size(), input.size()) << width;
        EXPECT_TRUE(std::equal(input.begin(), input.begin() + 54, output.begin())) << "header copied";
        // The flags run on in file order: bottom row first.
        Bytes file_order;
        for (int32_t y = 0; y < height; ++y)
            for (size_t i = 0; i < 3 * static_cast<size_t>(width); ++i) file_order.push_back(input[54 + row * static_cast<size_t>(y) + i]);
        const Bytes expected = reference_quantise(file_order);
        size_t k = 0;
        for (int32_t y = 0; y < height; ++y) {
            for (size_t i = 0; i < row; ++i) {
                const size_t at = 54 + row * static_cast<size_t>(y) + i;
                const uint8_t want = i < 3 * static_cast<size_t>(width) ? expected[k++] : 0x17;  // padding copied
                EXPECT_EQ(output[at], want) << width << "x" << height << " @" << at;
            }
        }
    }
}

TEST(Reduc1, FlagsCarryAcrossRows) {
    ScratchDir dir;
    // Width 4, two rows: the bottom row's last 0x30 rounds up, so the top row's
    // first 0x30 (same position, next in file order) is cut down.
    Bytes pixels(24, 0);
    pixels[12 + 9] = 0x30;  // bottom line (line 1), last pixel, blue
    pixels[0] = 0x30;       // top line (line 0), first pixel, blue
    write_file(dir.file("in.bmp"), make_bmp(4, 2, pixels));
    ASSERT_EQ(reduc1(dir).status, 0);
    const Bytes out = pixels_of(read_file(dir.file("out512.bmp")), 4, 2);
    EXPECT_EQ(out[12 + 9], 64);
    EXPECT_EQ(out[0], 32);
}

TEST(Reduc1, SameFileInAndOutAndAnyCase) {
    ScratchDir dir;
    Bytes pixels(512 * 8 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37);
    write_file(dir.file("picture.bmp"), make_bmp(512, 8, pixels));
    ASSERT_EQ(reduc1(dir, "picture.bmp").status, 0);  // upper-cased to PICTURE.BMP
    const Bytes once = read_file(dir.file("out512.bmp"));
    // Levels only: a second pass over its own output leaves every byte as it is.
    const RunResult again = reduc1(dir, "out512.bmp");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(read_file(dir.file("out512.bmp")), once);
    EXPECT_FALSE(file_exists(dir.file("PICTURE.BMP")));
}

// A top-down input gives the very file its bottom-up twin gives (the header
// normalised), also when it is its own output.
TEST(Reduc1, TopDownInputGivesTheBottomUpOutput) {
    std::mt19937 random(11);
    Bytes pixels(5 * 4 * 3);
    for (auto& b : pixels) b = static_cast<uint8_t>(random());
    ScratchDir dir;
    write_file(dir.file("in.bmp"), make_bmp(5, 4, pixels));
    ASSERT_EQ(reduc1(dir).status, 0);
    const Bytes expected = read_file(dir.file("out512.bmp"));
    write_file(dir.file("in.bmp"), make_bmp_top_down(5, 4, pixels));
    const RunResult run = reduc1(dir);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(dir.file("out512.bmp")), expected);
    write_file(dir.file("out512.bmp"), make_bmp_top_down(5, 4, pixels));
    ASSERT_EQ(reduc1(dir, "out512.bmp").status, 0);
    EXPECT_EQ(read_file(dir.file("out512.bmp")), expected);
}

TEST(Reduc1, V5HeaderIsReadFromItsDataOffset) {
    ScratchDir dir;
    const Bytes pixels = {0x10, 0x20, 0x30, 0xFF, 0x00, 0x7F, 1, 2, 3, 4, 5, 6};
    write_file(dir.file("in.bmp"), make_bmp_v5(4, 1, pixels));
    ASSERT_EQ(reduc1(dir).status, 0);
    const Bytes out = read_file(dir.file("out512.bmp"));
    ASSERT_EQ(out.size(), 66u);
    expect_classic_header(out);
    EXPECT_EQ(Bytes(out.begin() + 54, out.end()), (Bytes{32, 32, 64, 224, 0, 96, 0, 0, 0, 0, 0, 0}));
}

TEST(Reduc1, LongerOldOutputIsCut) {
    ScratchDir dir;
    write_file(dir.file("out512.bmp"), Bytes(10000, 0x99));
    write_file(dir.file("in.bmp"), make_bmp(4, 1, Bytes(12, 0x40)));
    ASSERT_EQ(reduc1(dir).status, 0);
    EXPECT_EQ(read_file(dir.file("out512.bmp")).size(), 66u);
}

TEST(Reduc1, RefusalsLeaveTheOutputAlone) {
    struct Case {
        const char* label;
        Bytes input;
        std::string message;
    };
    Bytes not_bm = make_bmp(4, 1, Bytes(12, 0));
    not_bm[0] = 'M', not_bm[1] = 'B';
    Bytes wide = make_bmp(4, 1, Bytes(12, 0));
    put_le(wide, 18, 32768, 4);
    Bytes tall = make_bmp(4, 1, Bytes(12, 0));
    put_le(tall, 22, 32768, 4);
    Bytes bits32 = make_bmp(4, 1, Bytes(12, 0));
    put_le(bits32, 28, 32, 2);
    const std::vector<Case> cases = {
        {"signature", not_bm, "infile is not a 'BM'"},
        {"empty file", {}, "infile is not a 'BM'"},
        {"32 bits", bits32, "infile is not a 24-bit BMP"},
        {"too wide", wide, "infile is wider than 32767 pixels"},
        {"too high", tall, "infile is higher than 32767 lines"},
    };
    for (const auto& c : cases) {
        ScratchDir dir;
        write_file(dir.file("in.bmp"), c.input);
        write_file(dir.file("out512.bmp"), {1, 2, 3});
        const RunResult run = reduc1(dir);
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_EQ(run.output, BANNER + c.message + "\r\n") << c.label;
        EXPECT_EQ(read_file(dir.file("out512.bmp")), (Bytes{1, 2, 3})) << c.label;
    }
}

TEST(Reduc1, RowsBeyondFilePositionsFailBeforeAnyOutput) {
    Bytes huge = make_bmp(4, 1, Bytes(12, 0));
    put_le(huge, 18, 32767, 4);
    put_le(huge, 22, 32767, 4);  // 3.2 GB of rows
    Bytes far = make_bmp(4, 1, Bytes(12, 0));
    put_le(far, 10, 0x7FFFFFFAu, 4);  // the 12 bytes of pixels end beyond 2^31 - 1
    for (const Bytes& input : {huge, far}) {
        ScratchDir dir;
        write_file(dir.file("in.bmp"), input);
        const RunResult run = reduc1(dir);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.output.rfind(BANNER + "\r\nBad record number in module REDUC1   at address ", 0), 0u) << run.output;
        EXPECT_FALSE(file_exists(dir.file("out512.bmp")));
    }
}

// A name that no file has, however it came about, is refused and creates nothing.
TEST(Reduc1, MissingOrEmptyNames) {
    ScratchDir dir;
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"nothing.bmp"}, {"--help"}, {"in.bmp", "extra"}}) {
        const RunResult missing = run_program(PROGRAM_reduc1, args, dir.path());
        EXPECT_EQ(missing.status, 1) << args[0];
        EXPECT_EQ(missing.output, BANNER + "infile is not a 'BM'\r\n") << args[0];
        EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << args[0];
    }

    const RunResult blank = run_program(PROGRAM_reduc1, {"  "}, dir.path());
    EXPECT_EQ(blank.status, 1);
    EXPECT_EQ(blank.output.rfind(BANNER + "\r\nBad file name or number in module REDUC1   at address ", 0), 0u)
        << blank.output;
}

}  // namespace
