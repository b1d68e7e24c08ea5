// The BMP header operations: signature, dimensions, the format and size checks,
// row arithmetic, the header patch and the fix-up of a non-classic header.
#include <algorithm>
#include <tuple>

#include <gtest/gtest.h>

#include "common/classic/bmp_file.h"
#include "support/fixture.h"

namespace {

Bytes header_with(std::initializer_list<std::pair<size_t, std::pair<uint32_t, int>>> fields) {
    Bytes header = make_bmp(2, 2, Bytes(12, 0));
    for (const auto& [offset, value] : fields) put_le(header, offset, value.first, value.second);
    return header;
}

TEST(Bmp, SignatureAndDimensions) {
    ScratchDir dir;
    const std::vector<std::pair<Bytes, bool>> cases = {
        {{'B', 'M'}, true}, {{'M', 'B'}, false}, {{'B'}, false}, {{'b', 'm', 0}, false}, {{}, false}};
    for (const auto& [bytes, expected] : cases) {
        write_file(dir.file("f"), bytes);
        EXPECT_EQ(bmp_has_signature(open_binary(dir.file("f"), 1)), expected) << bytes.size();
        close_file(1);
    }
    // A negative height counts lines stored top line first.
    for (const auto& [stored, lines] : std::vector<std::pair<uint32_t, int32_t>>{
             {424, 424}, {0xFFFFFFFF, 1}, {0xFFFFFE58, 424}, {0x80000000, INT32_MAX}}) {
        Bytes header(26, 0);
        put_le(header, 18, 512, 4);
        put_le(header, 22, stored, 4);
        write_file(dir.file("f"), header);
        const BmpDimensions size = bmp_read_dimensions(open_binary(dir.file("f"), 1));
        close_file(1);
        EXPECT_EQ(size.width, 512);
        EXPECT_EQ(size.height, lines) << stored;
    }
}

// Every field at its offset, both ways: a parse of the serialised header gives
// the fields back, and the bytes of a header written by hand parse to them.
TEST(Bmp, HeaderFieldsRoundTrip) {
    BmpHeader h;
    h.signature = 0x4D42, h.file_size = 0x01020304, h.reserved = 0x05060708, h.data_offset = -2;
    h.info_size = 124, h.width = -3, h.height = -424, h.planes = 0x0A0B, h.bits_per_pixel = 24;
    h.compression = 0x0C0D0E0F, h.image_size = 0x10111213, h.x_pixels_per_metre = 2835;
    h.y_pixels_per_metre = -1, h.colours_used = 0x14151617, h.colours_important = 0x18191A1B;
    const BmpHeaderBytes bytes = bmp_serialise_header(h);
    Bytes expected(54, 0);
    const std::vector<std::tuple<size_t, uint32_t, int>> fields = {
        {0, 0x4D42, 2},      {2, 0x01020304, 4},  {6, 0x05060708, 4}, {10, 0xFFFFFFFE, 4}, {14, 124, 4},
        {18, 0xFFFFFFFD, 4}, {22, 0xFFFFFE58, 4}, {26, 0x0A0B, 2},    {28, 24, 2},         {30, 0x0C0D0E0F, 4},
        {34, 0x10111213, 4}, {38, 2835, 4},       {42, 0xFFFFFFFF, 4}, {46, 0x14151617, 4}, {50, 0x18191A1B, 4}};
    for (const auto& [offset, value, count] : fields) put_le(expected, offset, value, count);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), expected);
    EXPECT_EQ(bmp_serialise_header(bmp_parse_header(bytes)), bytes);

    const BmpHeader fresh = bmp_classic_header(5, 2);
    const BmpHeaderBytes classic = bmp_serialise_header(fresh);
    const Bytes made = make_bmp(5, 2, Bytes(30, 0));
    EXPECT_TRUE(std::equal(classic.begin(), classic.end(), made.begin()));
}

TEST(Bmp, FormatCheck) {
    ScratchDir dir;
    struct Case {
        const char* label;
        Bytes file;
        bool accepted;
        bool classic;
    };
    const std::vector<Case> cases = {
        {"classic", header_with({}), true, true},
        {"V5 header", make_bmp_v5(2, 2, Bytes(12, 0)), true, false},
        {"32 bits", header_with({{28, {32, 2}}}), false, false},
        {"8 bits", header_with({{28, {8, 2}}}), false, false},
        {"RLE", header_with({{30, {1, 4}}}), false, false},
        {"core header", header_with({{14, {12, 4}}}), false, false},
        {"data inside header", header_with({{10, {40, 4}}}), false, false},
        {"data further on", header_with({{10, {60, 4}}}), true, false},
        {"top-down", header_with({{22, {0xFFFFFFFE, 4}}}), true, false},
        // Both sizes are signed: a huge unsigned value is negative, below the least.
        {"data offset 2^32-16", header_with({{10, {0xFFFFFFF0, 4}}}), false, false},
        {"data offset 2^31", header_with({{10, {0x80000000, 4}}}), false, false},
        {"info header 2^32-1", header_with({{14, {0xFFFFFFFF, 4}}}), false, false},
    };
    for (const auto& c : cases) {
        write_file(dir.file("f"), c.file);
        const auto layout = bmp_read_layout(open_binary(dir.file("f"), 1));
        close_file(1);
        ASSERT_EQ(layout.has_value(), c.accepted) << c.label;
        if (layout) {
            EXPECT_EQ(layout->classic, c.classic) << c.label;
            EXPECT_EQ(layout->top_down, std::string(c.label) == "top-down") << c.label;
        }
    }
}

TEST(Bmp, LimitRefusals) {
    EXPECT_TRUE(bmp_within_limits({512, 424}, 512, 32767).ok());
    EXPECT_EQ(bmp_within_limits({513, 424}, 512, 32767).text(), "infile is wider than 512 pixels");
    EXPECT_EQ(bmp_within_limits({32768, 1}, 32767, 32767).text(), "infile is wider than 32767 pixels");
    EXPECT_EQ(bmp_within_limits({1, 32768}, 32767, 32767).text(), "infile is higher than 32767 lines");
    EXPECT_EQ(bmp_within_limits({0, 5}, 512, 32767).text(), "infile has no pixels");
    EXPECT_EQ(bmp_within_limits({5, -1}, 512, 32767).text(), "infile has no pixels");
}

TEST(Bmp, RowArithmetic) {
    const std::vector<std::pair<int32_t, int64_t>> padded = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {512, 1536}};
    for (const auto& [width, size] : padded) EXPECT_EQ(bmp_padded_row_size(width), size) << width;
    EXPECT_EQ(bmp_padded_row_size(32767), 98304);
    // Line 0 is the top line: the last stored row bottom-up, the first top-down.
    const BmpDimensions size{5, 3};
    EXPECT_EQ(bmp_row_offset(BmpLayout{54, true, false}, size, 0), 54 + 2 * 16);
    EXPECT_EQ(bmp_row_offset(BmpLayout{54, true, false}, size, 2), 54);
    EXPECT_EQ(bmp_row_offset(BmpLayout{138, false, true}, size, 0), 138);
    EXPECT_EQ(bmp_row_offset(BmpLayout{138, false, true}, size, 2), 138 + 2 * 16);
}

TEST(Bmp, HeaderPatchCountsTheFileLength) {
    ScratchDir dir;
    Bytes file = make_bmp(640, 480, Bytes(640 * 480 * 3, 0));
    file.resize(54 + 512 * 424 * 3);
    write_file(dir.file("out.bmp"), file);
    bmp_patch_header(dir.file("out.bmp"), 1, 512, 424);
    const Bytes patched = read_file(dir.file("out.bmp"));
    EXPECT_EQ(get_le(patched, 2, 4), 651318u);
    EXPECT_EQ(get_le(patched, 34, 4), 651264u);
    EXPECT_EQ(get_le(patched, 18, 4), 512u);
    EXPECT_EQ(get_le(patched, 22, 4), 424u);
    EXPECT_EQ(get_le(patched, 38, 4), 2835u);  // the rest as it was
}

TEST(Bmp, CopyAndNormaliseHeader) {
    ScratchDir dir;
    const Bytes input = make_bmp_v5(4, 1, Bytes(12, 0x40));
    write_file(dir.file("in.bmp"), input);
    write_file(dir.file("out.bmp"), Bytes(500, 0xEE));
    BinaryFile& in = open_binary(dir.file("in.bmp"), 1);
    BinaryFile& out = open_binary(dir.file("out.bmp"), 2);
    const auto layout = bmp_read_layout(in);
    ASSERT_TRUE(layout.has_value());
    bmp_copy_header(in, out);
    EXPECT_EQ(out.position, 54);
    write_block_next(out, Bytes(12, 0x40));
    bmp_normalise_header(out, *layout);
    close_file(2);
    close_file(1);
    const Bytes result = read_file(dir.file("out.bmp"));
    ASSERT_EQ(result.size(), 66u);
    expect_classic_header(result);
    for (size_t i : {0, 1, 6, 18, 22, 26, 28, 30, 38, 46, 50}) EXPECT_EQ(result[i], input[i]) << i;
}

// Bottom-up rows at every size the converter takes, from where the rows begin.
TEST(Bmp, RowOffsetBottomLineFirstOnPaddedRows) {
    struct Case {
        int32_t width, height;
        int line;
        int64_t base, offset;
    };
    for (const Case& c : {Case{512, 424, 0, 54, 649782}, Case{512, 424, 423, 54, 54}, Case{5, 3, 0, 54, 54 + 32},
                          Case{5, 3, 2, 138, 138}, Case{512, 32767, 0, 54, 54 + 32766LL * 1536}}) {
        BmpLayout layout;
        layout.data_offset = c.base;
        EXPECT_EQ(bmp_row_offset(layout, BmpDimensions{c.width, c.height}, c.line), c.offset)
            << c.width << "x" << c.height << " " << c.line;
    }
}

}  // namespace
