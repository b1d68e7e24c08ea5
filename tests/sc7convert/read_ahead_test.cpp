// The read-ahead thread against a resizer that leaves early: by an exception
// (memory running out beneath it) as much as by a failure.
#include <gtest/gtest.h>

#include <new>

#include "sc7convert/read_ahead.h"
#include "support/fixture.h"
#include "tools/picture.h"

TEST(ReadAhead, ResizerLeftByAnExceptionStopsTheThread) {
    ScratchDir dir;
    const std::string path = dir.file("tall.bmp");
    ASSERT_TRUE(write_picture_bmp(path, PictureKind::Photo, 7, 16, 4 * static_cast<int32_t>(READ_AHEAD_ROWS)).ok());
    PictureReader reader;
    ASSERT_TRUE(open_picture(path, Background{}, reader).ok());
    size_t rows_seen = 0;
    try {
        ReadAhead ahead;
        ASSERT_TRUE(start_read_ahead(ahead, reader, reader.height));
        // The ring fills and the thread waits for room, as it does when the
        // resizer's own allocation fails mid-picture.
        rows_seen = next_row_ahead(ahead).size();
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    // Reached at all only if the thread was stopped and joined: a thread left
    // running when its ReadAhead goes ends the program.
    EXPECT_EQ(rows_seen, 3u * 16);
}
