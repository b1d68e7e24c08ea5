// Whole-file reads for the tools: the bytes, and the refusals that keep a
// folder or a huge file from being read at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "common/platform/output_files.h"
#include "support/fixture.h"

namespace {

TEST(WholeFile, ReadsTheBytesAndRefusesWhatIsNoFileOrTooLong) {
    ScratchDir dir;
    const Bytes bytes = {1, 2, 3, 0, 255};
    write_file(dir.file("small"), bytes);
    std::vector<uint8_t> read;
    std::string error;
    ASSERT_TRUE(read_whole_file(dir.file("small"), read, error, 5)) << error;
    EXPECT_EQ(read, bytes);
    EXPECT_FALSE(read_whole_file(dir.file("small"), read, error, 4));
    EXPECT_EQ(error, "5 bytes, more than any file of this kind holds");

    // A sparse file that claims 16 GB is refused by its length, not read.
    const int fd = open(dir.file("huge").c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, off_t{1} << 34), 0);
    close(fd);
    EXPECT_FALSE(read_whole_file(dir.file("huge"), read, error, uint64_t{1} << 24));
    EXPECT_EQ(error, "17179869184 bytes, more than any file of this kind holds");

    EXPECT_FALSE(read_whole_file(dir.path(), read, error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_FALSE(read_whole_file(dir.file("missing"), read, error));
    EXPECT_EQ(error, "No such file or directory");
}

}  // namespace
