// The in-memory writers of the MSX files, read back by the decoder.
#include <gtest/gtest.h>

#include "common/msx_format.h"
#include "tools/msxdecode.h"

namespace {

MsxColour colour(int r, int g, int b) {
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)};
}

TEST(MsxFormat, HeadersAndValueBytes) {
    const BloadHeader page = page_bload_header();
    EXPECT_EQ((BloadHeader{0xFE, 0x00, 0x00, 0x01, 0xD4, 0x00, 0x00}), page);
    EXPECT_EQ((BloadHeader{0xFE, 0x00, 0xA0, 0x00, 0xA8, 0x00, 0x00}), table_bload_header(0));
    EXPECT_EQ((BloadHeader{0xFE, 0x00, 0xA8, 0x00, 0xB0, 0x00, 0x00}), table_bload_header(1));
    EXPECT_EQ((BloadHeader{0xFE, 0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A}), bload_header_bytes(0x1234, 0x5678, 0x9ABC));
    EXPECT_EQ((std::array<uint8_t, 2>{0x53, 0x06}), palette_value_bytes(colour(5, 6, 3)));
    EXPECT_EQ(colour(5, 6, 3), palette_entry_colour(0x53, 0x06));
}

// A 4 x 8 picture: even pixels of field line i show register i, odd ones
// register 8 + i, and each further line gives register i a new colour.
TEST(MsxFormat, EncodedFilesDecodeToTheirColours) {
    constexpr int32_t width = 4, height = 8, lines = height / 2;
    MsxFiles files;
    for (int field = 0; field < 2; ++field) {
        std::vector<uint8_t> registers(width * lines);
        std::vector<MsxPalette> palettes(lines);
        std::vector<std::array<PaletteChange, CHANGES_PER_RECORD>> changes(lines);
        MsxPalette current{};
        for (int r = 0; r < 16; ++r) current[r] = colour(r & 7, field * 3 + r / 8, 7 - (r & 7));
        for (int i = 0; i < lines; ++i) {
            if (i >= 2) {
                changes[i] = {PaletteChange{static_cast<uint8_t>(i), colour(i, 7, field)},
                              PaletteChange{15, current[15]}};
                current[i] = colour(i, 7, field);
            }
            palettes[i] = current;
            for (int x = 0; x < width; ++x) registers[i * width + x] = static_cast<uint8_t>(x % 2 ? 8 + i : i);
        }
        files.page[field] = encode_page(registers, width, lines);
        files.table[field] = encode_table(field, palettes, changes);
    }
    const MsxDecoding decoding = decode_msx_files(files, MsxGeometry{width, height});
    ASSERT_TRUE(decoding.problems.empty()) << decoding.problems.front();
    EXPECT_EQ(expected_page_length(width, height), static_cast<int64_t>(files.page[0].size()));
    EXPECT_EQ(expected_table_length(height, 1), static_cast<int64_t>(files.table[1].size()));
    for (int line = 0; line < height; ++line) {
        const int field = line & 1, i = line / 2;
        const MsxColour even = i >= 2 ? colour(i, 7, field) : colour(i, field * 3, 7 - i);
        const MsxColour odd = colour(i, field * 3 + 1, 7 - i);  // registers 8.. never change
        for (int x = 0; x < width; ++x) EXPECT_EQ(x % 2 ? odd : even, decoding.picture.pixels[line * width + x]) << line;
    }
}

}  // namespace
