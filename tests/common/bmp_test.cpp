// The BMP header operations: signature, dimensions, the format and size checks,
// row arithmetic, the header patch and the fix-up of a non-classic header.
#include <gtest/gtest.h>

#include "common/bmp.h"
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
    Bytes header(26, 0);
    put_le(header, 18, 512, 4);
    put_le(header, 22, 0xFFFFFFFF, 4);
    write_file(dir.file("f"), header);
    const BmpDimensions size = bmp_read_dimensions(open_binary(dir.file("f"), 1));
    close_file(1);
    EXPECT_EQ(size.width, 512);
    EXPECT_EQ(size.height, -1);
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
    };
    for (const auto& c : cases) {
        write_file(dir.file("f"), c.file);
        const auto layout = bmp_read_layout(open_binary(dir.file("f"), 1));
        close_file(1);
        ASSERT_EQ(layout.has_value(), c.accepted) << c.label;
        if (layout) {
            EXPECT_EQ(layout->classic, c.classic) << c.label;
        }
    }
}

TEST(Bmp, LimitRefusals) {
    EXPECT_EQ(bmp_limit_refusal({512, 424}, 512, 32767), std::nullopt);
    EXPECT_EQ(bmp_limit_refusal({513, 424}, 512, 32767), "infile is wider than 512 pixels");
    EXPECT_EQ(bmp_limit_refusal({32768, 1}, 32767, 32767), "infile is wider than 32767 pixels");
    EXPECT_EQ(bmp_limit_refusal({1, 32768}, 32767, 32767), "infile is higher than 32767 lines");
    EXPECT_EQ(bmp_limit_refusal({0, 5}, 512, 32767), "infile has no pixels");
    EXPECT_EQ(bmp_limit_refusal({5, -1}, 512, 32767), "infile has no pixels");
}

TEST(Bmp, RowArithmetic) {
    const std::vector<std::pair<int32_t, int64_t>> padded = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {512, 1536}};
    for (const auto& [width, size] : padded) EXPECT_EQ(bmp_padded_row_size(width), size) << width;
    EXPECT_EQ(bmp_padded_row_size(32767), 98304);
    EXPECT_EQ(bmp_unpadded_row_offset(424, 512, 0), 649782);
    EXPECT_EQ(bmp_unpadded_row_offset(424, 512, 423), 54);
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

}  // namespace
