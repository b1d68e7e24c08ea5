// The BLOAD header bytes of the pages and palette tables.
#include <gtest/gtest.h>

#include "line_fixture.h"

namespace {

TEST(BloadHeader, FixedAddressesLittleEndian) {
    struct Case {
        uint16_t start, end;
        std::array<uint8_t, 7> bytes;
    };
    for (const Case& c : {Case{0x0000, 0xD401, {0xFE, 0x00, 0x00, 0x01, 0xD4, 0x00, 0x00}},
                          Case{0xA000, 0xA800, {0xFE, 0x00, 0xA0, 0x00, 0xA8, 0x00, 0x00}},
                          Case{0xA800, 0xB000, {0xFE, 0x00, 0xA8, 0x00, 0xB0, 0x00, 0x00}}}) {
        EXPECT_EQ(bload_header_bytes(c.start, c.end, 0), c.bytes);
    }
    EXPECT_EQ(bload_header_bytes(0, 0, 0x1234)[5], 0x34);
    EXPECT_EQ(bload_header_bytes(0, 0, 0x1234)[6], 0x12);
}

}  // namespace
