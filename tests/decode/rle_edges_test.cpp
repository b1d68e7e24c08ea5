// RLE BMP codes at the picture's edges: a row's codes past its width are
// dropped (never wrapped onto the next row, never written outside), a move up
// past the top ends the picture, and codes that would carry the cursor past any
// 32-bit column do neither.
#include <gtest/gtest.h>

#include "decode/picture_files.h"
#include "decode/picture_reader.h"
#include "support/results.h"

namespace {

using Palette = std::vector<std::array<uint8_t, 3>>;
const Palette PALETTE = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

// A 4 x 2 RLE8 picture from its codes, decoded to palette indices, top row first.
std::vector<int> indices_of(const Bytes& codes) {
    ScratchDir dir;
    write_file(dir.file("r.bmp"), bmp_file({40, 4, 2, 8, 1, {}, PALETTE, codes}));
    RgbImage image;
    EXPECT_TRUE(took(decode_picture(dir.file("r.bmp"), {}), image));
    std::vector<int> out;
    for (size_t i = 0; i + 2 < image.pixels.size(); i += 3)
        for (int p = 0; p < 4; ++p)
            if (image.pixels[i] == PALETTE[p][0] && image.pixels[i + 1] == PALETTE[p][1] && image.pixels[i + 2] == PALETTE[p][2])
                out.push_back(p);
    return out;
}

TEST(RleEdges, CodesPastTheWidthAreDroppedAndMovesStopAtTheEdges) {
    // Codes run over the bottom row first; results read top row, then bottom row.
    const struct {
        const char* name;
        Bytes codes;
        std::vector<int> shown;
    } cases[] = {
        {"a run longer than the row", {6, 1, 0, 0, 4, 2, 0, 1}, {2, 2, 2, 2, 1, 1, 1, 1}},
        {"an absolute run longer than the row", {0, 6, 3, 3, 3, 3, 1, 1, 0, 0, 4, 2, 0, 1}, {2, 2, 2, 2, 3, 3, 3, 3}},
        {"a move right to the last column", {0, 2, 3, 0, 3, 1, 0, 0, 1, 2, 0, 1}, {2, 0, 0, 0, 0, 0, 0, 1}},
        {"a move right past the row", {0, 2, 255, 0, 3, 1, 0, 0, 1, 2, 0, 1}, {2, 0, 0, 0, 0, 0, 0, 0}},
        {"a move right and up to the top row", {1, 1, 0, 2, 1, 1, 2, 2, 0, 1}, {0, 0, 2, 2, 1, 0, 0, 0}},
        {"a move up past the top ends the picture", {1, 1, 0, 2, 0, 255, 4, 2, 0, 1}, {0, 0, 0, 0, 1, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(indices_of(c.codes), c.shown);
    }
}

// Codes that, with a column counted on without a limit, carry it past 2^31
// (8.4 million runs of 255, or as many moves right by 255) and then write: the
// bytes and the offset once landed up to 2 GiB before the index buffer.
Bytes column_overflow(bool moves) {
    constexpr size_t STEPS = (size_t{1} << 31) / 255 + 2;
    Bytes codes;
    codes.reserve(STEPS * 4 + 16);
    for (size_t k = 0; k < STEPS; ++k) {
        if (moves)
            codes.insert(codes.end(), {0, 2, 255, 0});
        else
            codes.insert(codes.end(), {255, 1});
    }
    codes.insert(codes.end(), {200, 3, 0, 0, 4, 2, 0, 1});  // a run at the wrapped column, the next row, the end
    return codes;
}

TEST(RleEdges, AColumnPastTwoToThe31WritesNothingOutside) {
    EXPECT_EQ(indices_of(column_overflow(false)), (std::vector<int>{2, 2, 2, 2, 1, 1, 1, 1}));
    EXPECT_EQ(indices_of(column_overflow(true)), (std::vector<int>{2, 2, 2, 2, 0, 0, 0, 0}));
}

}  // namespace
