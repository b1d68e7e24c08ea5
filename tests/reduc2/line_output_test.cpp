// Line output: the preview row with its padding and the page's pixel pairs.
#include <gtest/gtest.h>

#include "line_fixture.h"

namespace {

TEST(PageRow, TwoRegistersPerByteEvenPixelHigh) {
    struct Case {
        std::vector<uint8_t> registers;
        std::vector<uint8_t> bytes;
    };
    for (const Case& c : {Case{{3, 10}, {0x3A}}, Case{{0, 15, 15, 0}, {0x0F, 0xF0}},
                          Case{{1, 2, 3, 4, 5}, {0x12, 0x34}}, Case{{9}, {}}}) {
        auto s = fresh_state();
        std::copy(c.registers.begin(), c.registers.end(), s->output.out_register.begin());
        std::array<uint8_t, MAX_WIDTH / 2> bytes{};
        const int n = page_row_bytes(static_cast<int32_t>(c.registers.size()), s->output, bytes);
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), c.bytes);
    }
}

TEST(PageRow, FullWidthGives256Bytes) {
    auto s = fresh_state();
    std::array<uint8_t, MAX_WIDTH / 2> bytes{};
    EXPECT_EQ(page_row_bytes(512, s->output, bytes), 256);
}

TEST(PreviewRow, BlueGreenRedThenZeroPadding) {
    auto s = fresh_state();
    for (int x = 0; x < 5; ++x) {
        s->output.out_blue[x] = static_cast<int16_t>(32 * x);
        s->output.out_green[x] = 224;
        s->output.out_red[x] = static_cast<int16_t>(32 * (4 - x));
    }
    std::array<uint8_t, MAX_ROW_BYTES> bytes;
    bytes.fill(0xAA);
    ASSERT_EQ(preview_row_bytes(5, s->output, bytes), 16);
    const std::vector<uint8_t> expected{0,  224, 128, 32, 224, 96, 64, 224, 64,
                                        96, 224, 32,  128, 224, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), expected);
}

}  // namespace
