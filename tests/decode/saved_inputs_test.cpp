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
        bool good = open_picture(entry.path().string(), {}, reader);
        std::vector<uint8_t> row(good ? 3 * static_cast<size_t>(reader.width) : 0);
        for (int32_t y = 0; good && y < reader.height; ++y) good = read_picture_row(reader, row);
        if (good) {
            EXPECT_GE(reader.width, 1);
            EXPECT_GE(reader.height, 1);
        } else {
            EXPECT_FALSE(reader.error.empty());
        }
    }
    EXPECT_GT(files, 0u);
}
