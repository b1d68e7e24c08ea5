// The inputs that fuzzing the readers kept (fuzz/decode.sh): each one read row
// by row as sc7convert reads it, under the sanitizers in the second run of the
// suite. A reader may refuse an input but must say why, and must never read
// outside its buffers.
#include <gtest/gtest.h>

#include <filesystem>

#include "decode/picture_reader.h"

TEST(SavedInputs, EveryReaderEndsWithRowsOrACause) {
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(DECODE_INPUTS)) {
        SCOPED_TRACE(entry.path().filename().string());
        ++files;
        PictureReader reader;
        Status read = open_picture(entry.path().string(), {}, reader);
        std::vector<uint8_t> row(read.ok() ? 3 * static_cast<size_t>(reader.width) : 0);
        for (int32_t y = 0; read.ok() && y < reader.height; ++y) read = read_picture_row(reader, row);
        if (read.ok()) {
            EXPECT_GE(reader.width, 1);
            EXPECT_GE(reader.height, 1);
        } else {
            EXPECT_EQ(read.failure().what, entry.path().string());
            EXPECT_FALSE(read.failure().cause.empty());
        }
    }
    EXPECT_GT(files, 0u);
}
