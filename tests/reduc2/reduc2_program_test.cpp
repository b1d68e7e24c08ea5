// The reduc2 program as a user runs it: console text, the five files and their
// sizes, refusals, short and tall pictures, row padding, older outputs, and a
// line that finds no free register.
#include <filesystem>

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "line_fixture.h"
#include "support/fixture.h"
#include "tools/picture.h"

#ifdef PROGRAM_reduc2

namespace {

const std::string BANNER = "Quorbin bitmap color reduction step 2 (interlaced mode)\r\n";
const std::string DONE_TEXT = BANNER + "field 0...\r\nfield 1...\r\n";
const std::vector<std::string> OUTPUTS = {"out522.bmp", "out514.sc7", "out514.s17", "paldump0", "paldump1"};

// A picture whose pixel (x, line) has colour code(x, line), with `low` added to
// every component (bits the converter must ignore).
Bytes picture_of(int32_t width, int32_t height, const std::function<Colour9(int, int)>& code, uint8_t low = 0) {
    Bytes pixels;
    for (int line = 0; line < height; ++line) {
        for (int x = 0; x < width; ++x) {
            const Colour9 c = code(x, line);
            pixels.push_back(static_cast<uint8_t>(blue_level(c) * 32 + low));
            pixels.push_back(static_cast<uint8_t>(green_level(c) * 32 + low));
            pixels.push_back(static_cast<uint8_t>(red_level(c) * 32 + low));
        }
    }
    return pixels;
}

RunResult convert(const ScratchDir& dir, const Bytes& bmp) {
    write_file(dir.file("in.bmp"), bmp);
    return run_program(PROGRAM_reduc2, {"in.bmp"}, dir.path());
}

Bytes slice(const Bytes& bytes, size_t from, size_t count) {
    return Bytes(bytes.begin() + static_cast<long>(from), bytes.begin() + static_cast<long>(from + count));
}

TEST(Reduc2Program, FullPictureGivesTheFiveFilesAtTheirSizes) {
    ScratchDir dir;
    ASSERT_TRUE(write_picture_bmp(dir.file("in.bmp"), PictureKind::Photo, 3, 512, 424).ok());
    const RunResult run = run_program(PROGRAM_reduc2, {"in.bmp"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, DONE_TEXT);

    const Bytes input = read_file(dir.file("in.bmp"));
    const Bytes preview = read_file(dir.file("out522.bmp"));
    ASSERT_EQ(preview.size(), 651318U);
    EXPECT_EQ(slice(preview, 0, 54), slice(input, 0, 54));
    for (size_t i = 54; i < preview.size(); ++i) ASSERT_EQ(preview[i] & 0x1F, 0) << "byte " << i;

    const Bytes page_header{0xFE, 0x00, 0x00, 0x01, 0xD4, 0x00, 0x00};
    const Bytes pages[2] = {read_file(dir.file("out514.sc7")), read_file(dir.file("out514.s17"))};
    const Bytes tables[2] = {read_file(dir.file("paldump0")), read_file(dir.file("paldump1"))};
    EXPECT_EQ(slice(tables[0], 0, 7), (Bytes{0xFE, 0x00, 0xA0, 0x00, 0xA8, 0x00, 0x00}));
    EXPECT_EQ(slice(tables[1], 0, 7), (Bytes{0xFE, 0x00, 0xA8, 0x00, 0xB0, 0x00, 0x00}));
    for (int field = 0; field < 2; ++field) {
        ASSERT_EQ(pages[field].size(), 54279U);
        ASSERT_EQ(tables[field].size(), 1299U);
        EXPECT_EQ(slice(pages[field], 0, 7), page_header);
        for (size_t i = 7; i < 39; i += 2) {  // palette values: 0RRR0BBB 00000GGG
            EXPECT_EQ(tables[field][i] & 0x88, 0);
            EXPECT_EQ(tables[field][i + 1] & 0xF8, 0);
        }
        for (size_t i = 39; i < tables[field].size(); i += 3) EXPECT_LT(tables[field][i], 16) << "byte " << i;
        // Within a line a register stands for one colour only, and black is register 0.
        for (int k = 0; k < 212; ++k) {
            const int line = 2 * k + field;
            std::array<int, 16> colour_of;
            colour_of.fill(-1);
            colour_of[0] = 0;
            for (int x = 0; x < 512; ++x) {
                const uint8_t pair = pages[field][7 + 256 * static_cast<size_t>(k) + static_cast<size_t>(x / 2)];
                const int reg = x % 2 ? pair & 15 : pair >> 4;
                const size_t at = 54 + 1536 * static_cast<size_t>(423 - line) + 3 * static_cast<size_t>(x);
                const int colour = preview[at] << 16 | preview[at + 1] << 8 | preview[at + 2];
                if (colour_of[reg] < 0) colour_of[reg] = colour;
                ASSERT_EQ(colour_of[reg], colour) << "line " << line << " pixel " << x;
            }
        }
    }
}

TEST(Reduc2Program, RefusedInputsLeaveEveryOutputAsItWas) {
    struct Case {
        const char* what;
        std::function<void(Bytes&)> spoil;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"MB signature", [](Bytes& b) { b[0] = 'M', b[1] = 'B'; }, "infile is not a 'BM'"},
        {"empty file", [](Bytes& b) { b.clear(); }, "infile is not a 'BM'"},
        {"32 bits per pixel", [](Bytes& b) { put_le(b, 28, 32, 2); }, "infile is not a 24-bit BMP"},
        {"compressed", [](Bytes& b) { put_le(b, 30, 1, 4); }, "infile is not a 24-bit BMP"},
        {"data before offset 54", [](Bytes& b) { put_le(b, 10, 40, 4); }, "infile is not a 24-bit BMP"},
        {"513 wide", [](Bytes& b) { put_le(b, 18, 513, 4); }, "infile is wider than 512 pixels"},
        {"32768 high", [](Bytes& b) { put_le(b, 22, 32768, 4); }, "infile is higher than 32767 lines"},
        {"0 wide", [](Bytes& b) { put_le(b, 18, 0, 4); }, "infile has no pixels"},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        write_file(dir.file("out522.bmp"), Bytes(100, 0x11));
        write_file(dir.file("paldump0"), Bytes(10, 0x22));
        Bytes bmp = make_bmp(4, 2, picture_of(4, 2, [](int x, int) { return static_cast<Colour9>(x); }));
        c.spoil(bmp);
        const RunResult run = convert(dir, bmp);
        EXPECT_EQ(run.status, 1) << c.what;
        EXPECT_EQ(run.output, BANNER + c.message + "\r\n") << c.what;
        EXPECT_EQ(read_file(dir.file("out522.bmp")), Bytes(100, 0x11)) << c.what;
        EXPECT_EQ(read_file(dir.file("paldump0")), Bytes(10, 0x22)) << c.what;
        for (const char* name : {"out514.sc7", "out514.s17", "paldump1"}) {
            EXPECT_FALSE(file_exists(dir.file(name))) << c.what << " " << name;
        }
    }
}

TEST(Reduc2Program, MissingInputIsNotABmp) {
    ScratchDir dir;
    const RunResult run = run_program(PROGRAM_reduc2, {"none.bmp"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, BANNER + "infile is not a 'BM'\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // the input is not created either
}

// Field 0 converts lines 0, 2, ... up to height - 2, field 1 lines 1, 3, ... up
// to height - 1; the bottom line of an odd height belongs to neither.
TEST(Reduc2Program, ShortPicturesAndOddHeights) {
    struct Case {
        int height;
        size_t page0, page1, table0, table1;
    };
    for (const Case& c : {Case{1, 7, 7, 7, 7}, Case{2, 9, 9, 7, 7}, Case{3, 9, 9, 7, 7}, Case{4, 11, 11, 39, 39},
                          Case{5, 11, 11, 39, 39}, Case{7, 13, 13, 45, 45}}) {
        ScratchDir dir;
        const RunResult run =
            convert(dir, make_bmp(4, c.height, picture_of(4, c.height, [](int x, int line) {
                                      return static_cast<Colour9>(1 + x + 9 * line);
                                  })));
        EXPECT_EQ(run.status, 0) << c.height;
        EXPECT_EQ(run.output, DONE_TEXT) << c.height;
        EXPECT_EQ(read_file(dir.file("out514.sc7")).size(), c.page0) << c.height;
        EXPECT_EQ(read_file(dir.file("out514.s17")).size(), c.page1) << c.height;
        EXPECT_EQ(read_file(dir.file("paldump0")).size(), c.table0) << c.height;
        EXPECT_EQ(read_file(dir.file("paldump1")).size(), c.table1) << c.height;
        const Bytes preview = read_file(dir.file("out522.bmp"));
        ASSERT_EQ(preview.size(), 54U + 12U * static_cast<size_t>(c.height)) << c.height;
        expect_classic_header(preview);
        if (c.height % 2 == 1) {
            EXPECT_EQ(slice(preview, 54, 12), Bytes(12, 0)) << "bottom line written for height " << c.height;
            if (c.height > 1) {
                EXPECT_NE(slice(preview, 66, 12), Bytes(12, 0)) << c.height;
            }
        }
    }
}

TEST(Reduc2Program, UnconvertedBottomRowIsBlackEvenOverAnOlderPreview) {
    ScratchDir dir;
    write_file(dir.file("out522.bmp"), Bytes(1000, 0xEE));
    const Bytes bmp = make_bmp(4, 5, picture_of(4, 5, [](int x, int line) {
                                   return static_cast<Colour9>(1 + x + 9 * line);
                               }));
    EXPECT_EQ(convert(dir, bmp).status, 0);
    const Bytes preview = read_file(dir.file("out522.bmp"));
    ASSERT_EQ(preview.size(), bmp.size());
    EXPECT_EQ(slice(preview, 54, 12), Bytes(12, 0));  // line 4, the first row of the file
    // The first line of each field keeps its four colours; the other rows are levels.
    EXPECT_EQ(slice(preview, 54 + 4 * 12, 12), slice(bmp, 54 + 4 * 12, 12));  // line 0
    EXPECT_EQ(slice(preview, 54 + 3 * 12, 12), slice(bmp, 54 + 3 * 12, 12));  // line 1
    for (size_t i = 66; i < preview.size(); ++i) EXPECT_EQ(preview[i] % 32, 0) << i;
}

TEST(Reduc2Program, PaddedRowsAreReadAndWrittenInPlace) {
    // Width 5: rows of 15 bytes and one padding byte. Each line has five colours,
    // so its registers follow the colour codes' order behind black.
    const std::vector<Colour9> lines[2] = {{300, 7, 100, 64, 200}, {1, 2, 3, 4, 5}};
    Bytes bmp = make_bmp(5, 2, picture_of(5, 2, [&](int x, int line) { return lines[line][x]; }, 0x1B));
    bmp[54 + 15] = 0xEE;  // padding of the bottom row
    bmp[54 + 31] = 0xEE;
    ScratchDir dir;
    const RunResult run = convert(dir, bmp);
    EXPECT_EQ(run.status, 0);
    const Bytes preview = read_file(dir.file("out522.bmp"));
    ASSERT_EQ(preview.size(), 86U);
    for (size_t i = 54; i < 86; ++i) {
        const bool padding = i == 54 + 15 || i == 54 + 31;
        EXPECT_EQ(preview[i], padding ? 0 : (bmp[i] & 0xE0)) << "byte " << i;
    }
    EXPECT_EQ(read_file(dir.file("out514.sc7")), (Bytes{0xFE, 0x00, 0x00, 0x01, 0xD4, 0x00, 0x00, 0x51, 0x32}));
    EXPECT_EQ(slice(read_file(dir.file("out514.s17")), 7, 2), (Bytes{0x12, 0x34}));
}

TEST(Reduc2Program, OlderOutputsAreReplacedAndThePreviewCutToItsRows) {
    ScratchDir dir;
    write_file(dir.file("out522.bmp"), Bytes(100000, 0xAB));
    for (const char* name : {"out514.sc7", "out514.s17", "paldump0", "paldump1"}) {
        write_file(dir.file(name), Bytes(5000, 0xCD));
    }
    const auto code = [](int x, int line) { return static_cast<Colour9>(x * line); };
    const Bytes bmp = make_bmp(4, 2, picture_of(4, 2, code));
    EXPECT_EQ(convert(dir, bmp).status, 0);
    EXPECT_EQ(read_file(dir.file("out522.bmp")), bmp);  // at most 14 colours a line: shown as they are
    EXPECT_EQ(read_file(dir.file("out514.sc7")).size(), 9U);
    EXPECT_EQ(read_file(dir.file("paldump1")), (Bytes{0xFE, 0x00, 0xA8, 0x00, 0xB0, 0x00, 0x00}));
}

TEST(Reduc2Program, LargerHeaderIsNormalisedInThePreview) {
    const auto code = [](int x, int line) { return static_cast<Colour9>(100 + x + 7 * line); };
    const Bytes pixels = picture_of(4, 2, code, 3);
    const Bytes v5 = make_bmp_v5(4, 2, pixels);
    ScratchDir dir;
    EXPECT_EQ(convert(dir, v5).status, 0);
    const Bytes preview = read_file(dir.file("out522.bmp"));
    ASSERT_EQ(preview.size(), 78U);
    expect_classic_header(preview);
    EXPECT_EQ(slice(preview, 18, 16), slice(v5, 18, 16));
    EXPECT_EQ(slice(preview, 38, 16), slice(v5, 38, 16));
    for (size_t i = 54; i < 78; ++i) EXPECT_EQ(preview[i], v5[138 + i - 54] & 0xE0) << "byte " << i;
}

// Rows stored top line first give the same five files as the same picture
// stored bottom line first; the preview gets a positive height.
TEST(Reduc2Program, TopDownInputGivesTheFilesOfTheBottomUpOne) {
    const auto code = [](int x, int line) { return static_cast<Colour9>((37 * x + 101 * line) % CODE_COUNT); };
    const Bytes pixels = picture_of(6, 7, code, 5);
    ScratchDir dir;
    ASSERT_EQ(convert(dir, make_bmp(6, 7, pixels)).status, 0);
    std::vector<Bytes> expected;
    for (const auto& name : OUTPUTS) expected.push_back(read_file(dir.file(name)));
    const RunResult run = convert(dir, make_bmp_top_down(6, 7, pixels));
    ASSERT_EQ(run.status, 0) << run.output;
    for (size_t i = 0; i < OUTPUTS.size(); ++i) EXPECT_EQ(read_file(dir.file(OUTPUTS[i])), expected[i]) << OUTPUTS[i];
}

// Line 0 ends up in 15 registers (black absorbed); line 2 then has one free
// register for its two new colours, and shows the second with its nearest colour.
TEST(Reduc2Program, SecondLineWithoutAFreeRegisterGoesOn) {
    constexpr Colour9 A = code_of(0, 0, 1), X = code_of(0, 0, 2), N = code_of(7, 7, 7);
    const std::vector<Colour9> even = {code_of(0, 0, 4), code_of(0, 0, 6), code_of(0, 2, 0), code_of(0, 4, 0),
                                       code_of(0, 6, 0), code_of(2, 0, 0), code_of(4, 0, 0), code_of(6, 0, 0),
                                       code_of(2, 2, 2), code_of(4, 4, 4), code_of(6, 6, 6), code_of(0, 2, 2),
                                       code_of(2, 0, 2)};
    std::vector<Colour9> line0 = line_of({{A, 21}});
    for (const Colour9 c : even) line0.insert(line0.end(), {c, c});
    line0.push_back(X);
    const std::vector<Colour9> line2 = line_of({{N, 1}, {A, 20}, {X, 27}});
    const Bytes bmp = make_bmp(48, 4, picture_of(48, 4, [&](int x, int line) {
                                   return line == 0 ? line0[x] : line == 2 ? line2[x] : Colour9{0};
                               }));
    ScratchDir dir;
    const RunResult run = convert(dir, bmp);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, DONE_TEXT);
    const Bytes preview = read_file(dir.file("out522.bmp"));
    const size_t line2_row = 54 + 144;  // line 2 is the second row from the bottom
    EXPECT_EQ(slice(preview, line2_row, 3), (Bytes{224, 224, 224}));
    for (size_t x = 21; x < 48; ++x) EXPECT_EQ(slice(preview, line2_row + 3 * x, 3), (Bytes{0, 0, 32})) << x;
    const Bytes page = read_file(dir.file("out514.sc7"));
    ASSERT_EQ(page.size(), 7U + 2 * 24);
    EXPECT_EQ(page[7 + 24], 0xF1);  // N in register 15, A in register 1
    EXPECT_EQ(page[7 + 24 + 23], 0x11);
    const Bytes table = read_file(dir.file("paldump0"));
    ASSERT_EQ(table.size(), 39U);
    EXPECT_EQ(slice(table, 7 + 2, 2), (Bytes{0x10, 0x00}));
    EXPECT_EQ(slice(table, 7 + 30, 2), (Bytes{0x77, 0x07}));
}

TEST(Reduc2Program, TallPictureRepeatsTheFullPaletteEvery512Lines) {
    const int height = 1040;
    const Bytes bmp = make_bmp(2, height, picture_of(2, height, [](int x, int line) {
                                   return static_cast<Colour9>((line * 37 + x * 101) % 512);
                               }));
    ScratchDir dir;
    EXPECT_EQ(convert(dir, bmp).status, 0);
    // Per field 520 lines: the first writes nothing, lines 2 (3), 514 (515) and
    // 1026 (1027) a full palette, the other 516 six bytes each.
    for (const char* name : {"paldump0", "paldump1"}) {
        const Bytes table = read_file(dir.file(name));
        ASSERT_EQ(table.size(), 7U + 3 * 32 + 516 * 6) << name;
        const size_t line514 = 7 + 32 + 255 * 6;
        EXPECT_EQ(slice(table, line514, 2), (Bytes{0x00, 0x00})) << name;  // register 0: black
    }
    EXPECT_EQ(read_file(dir.file("out514.s17")).size(), 7U + 520);
}

}  // namespace

#endif
