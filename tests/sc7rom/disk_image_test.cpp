// The boot disk as an MSX disk ROM and mtools see it: the boot sector's jump,
// parameters and code at 1Eh, every file read back by mtools byte for byte (the
// independent reader), the same bytes on every run, and files that do not fit
// refused without an image.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "pictures.h"
#include "sc7rom/sc7rom.h"
#include "support/fixture.h"
#include "support/results.h"

namespace {

constexpr size_t DISK_BYTES = 737280;
constexpr size_t DATA_BYTES = 713 * 1024;  // clusters 2 to 714 of 1024 bytes

MsxBytes pattern(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    MsxBytes bytes(size);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

RunResult mtools(const ScratchDir& dir, const std::vector<std::string>& args) {
    std::vector<std::string> with_env = {"MTOOLS_SKIP_CHECK=1"};
    with_env.insert(with_env.end(), args.begin(), args.end());
    return run_program("/usr/bin/env", with_env, dir.path());
}

TEST(DiskImage, BootSectorIsWhatAnMsxDiskRomExpects) {
    MsxBytes image;
    ASSERT_TRUE(succeeded(disk_image({{"AUTOEXEC.BAS", {'1', '0', ' ', 'E', 'N', 'D', '\r', '\n', 0x1A}}}, image)));
    ASSERT_EQ(image.size(), DISK_BYTES);
    const struct {
        size_t at;
        MsxBytes bytes;
        const char* what;
    } fields[] = {
        {0x00, {0xEB, 0xFE, 0x90}, "jump: EBh marks boot code"},
        {0x03, {'S', 'C', '7', ' ', 'M', 'S', 'X', '2'}, "OEM name"},
        {0x0B, {0x00, 0x02}, "512 bytes a sector"},
        {0x0D, {0x02}, "2 sectors a cluster"},
        {0x0E, {0x01, 0x00}, "1 reserved sector"},
        {0x10, {0x02}, "2 FATs"},
        {0x11, {0x70, 0x00}, "112 root entries"},
        {0x13, {0xA0, 0x05}, "1440 sectors"},
        {0x15, {0xF9}, "media F9h"},
        {0x16, {0x03, 0x00}, "3 sectors a FAT"},
        {0x18, {0x09, 0x00}, "9 sectors a track"},
        {0x1A, {0x02, 0x00}, "2 sides"},
        {0x1C, {0x00, 0x00}, "no hidden sectors"},
        {0x1E, {0xD0, 0xC3, 0x22, 0x40}, "ret nc (first call), jp 4022h: Disk BASIC (second call)"},
        {0x22, MsxBytes(512 - 0x22, 0), "nothing else: no serial, no PC code"},
        {0x200, {0xF9, 0xFF, 0xFF}, "first FAT: media and end marks"},
        {0x800, {0xF9, 0xFF, 0xFF}, "second FAT"},
        {0xE00, {'A', 'U', 'T', 'O', 'E', 'X', 'E', 'C', 'B', 'A', 'S'}, "the first root entry"},
        {0xE00 + 24, {0x21, 0x28}, "its date, 1 January 2000"},
        {0xE00 + 26, {0x02, 0x00, 0x09, 0x00, 0x00, 0x00}, "its first cluster 2 and its 9 bytes"},
    };
    for (const auto& field : fields)
        EXPECT_EQ(MsxBytes(image.begin() + static_cast<std::ptrdiff_t>(field.at),
                           image.begin() + static_cast<std::ptrdiff_t>(field.at + field.bytes.size())),
                  field.bytes)
            << field.what << " at " << field.at;
}

// Sizes around the 1024-byte cluster, an empty file, names with and without an
// extension, and a full disk: mtools lists and copies back every file as it was.
TEST(DiskImage, MtoolsReadsBackEveryFile) {
    const std::vector<DiskFile> some = {
        {"OUT514.SC7", pattern(54279, 1)}, {"EMPTY", {}},         {"ONE.B", pattern(1, 2)},
        {"CLUSTER", pattern(1024, 3)},    {"OVER.1", pattern(1025, 4)}, {"ODD~1.PL0", pattern(3079, 5)},
        {"AUTOEXEC.BAS", pattern(300, 6)},
    };
    const std::vector<DiskFile> full = {{"FIRST", pattern(1500, 7)}, {"REST.BIN", pattern(DATA_BYTES - 2048, 8)}};
    for (const auto& files : {some, full}) {
        ScratchDir dir;
        MsxBytes image;
        ASSERT_TRUE(succeeded(disk_image(files, image)));
        write_file(dir.file("disk.dsk"), image);
        const RunResult listing = mtools(dir, {"mdir", "-b", "-i", "disk.dsk", "::"});
        ASSERT_EQ(listing.status, 0) << listing.output;
        for (const DiskFile& file : files) {
            SCOPED_TRACE(file.name);
            EXPECT_NE(listing.output.find("::/" + file.name + "\n"), std::string::npos) << listing.output;
            const RunResult copied = mtools(dir, {"mcopy", "-n", "-i", "disk.dsk", "::" + file.name, "back"});
            ASSERT_EQ(copied.status, 0) << copied.output;
            EXPECT_TRUE(read_file(dir.file("back")) == file.bytes);
        }
    }
}

// mformat gave every disk a new serial and mcopy the time of day: sc7rom now
// writes the same bytes for the same picture on every run.
TEST(DiskImage, TheSamePictureGivesTheSameDisk) {
    ScratchDir dir;
    std::string why;
    ASSERT_TRUE(convert_picture(dir.path(), TestPicture::Photo, &why)) << why;
    for (const char* disk : {"one.dsk", "two.dsk"}) {
        const RunResult run = run_program(PROGRAM_sc7rom, {".", "--disk", disk}, dir.path());
        ASSERT_EQ(run.status, 0) << run.output;
    }
    const Bytes one = read_file(dir.file("one.dsk"));
    EXPECT_EQ(one.size(), DISK_BYTES);
    EXPECT_TRUE(one == read_file(dir.file("two.dsk")));
}

TEST(DiskImage, RefusesFilesThatDoNotFit) {
    std::vector<DiskFile> many;
    for (int k = 0; k < 113; ++k) {
        char name[8];
        std::snprintf(name, sizeof name, "F%d", k);
        many.push_back({name, {}});
    }
    const struct {
        const char* what;
        std::vector<DiskFile> files;
    } cases[] = {
        {"113 files", many},
        {"a name twice", {{"A.SC7", {}}, {"A.SC7", {1}}}},
        {"lower case", {{"out514.sc7", {}}}},
        {"a stem of 9", {{"ABCDEFGHI.SC7", {}}}},
        {"an extension of 4", {{"A.SC77", {}}}},
        {"no stem", {{".BAS", {}}}},
        {"no name", {{"", {}}}},
        {"a space", {{"A B", {}}}},
        {"two dots", {{"A.B.C", {}}}},
        {"one byte too many", {{"FIRST", pattern(1500, 1)}, {"REST", pattern(DATA_BYTES - 2048 + 1, 2)}}},
        {"one file too big", {{"BIG", MsxBytes(DATA_BYTES + 1)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MsxBytes image = {1, 2, 3};
        const Status problem = disk_image(c.files, image);
        ASSERT_FALSE(problem.ok());
        EXPECT_FALSE(problem.failure().cause.empty());
        EXPECT_EQ(image, MsxBytes({1, 2, 3})) << "no image is made";
    }
    many.pop_back();  // 112 files fill the root directory exactly
    MsxBytes image;
    EXPECT_TRUE(succeeded(disk_image(many, image)));
}

// The single-sided disk: 720 sectors on one side, media F8h, FATs of two
// sectors, so the root and the data come two sectors sooner; a full disk reads
// back whole with mtools, and one byte more is refused.
TEST(DiskImage, SingleSidedDiskIsA360KbMsxDisk) {
    MsxBytes image;
    ASSERT_TRUE(succeeded(disk_image({{"AUTOEXEC.BAS", {'1', '0', ' ', 'E', 'N', 'D', '\r', '\n', 0x1A}}}, image, DiskSize::SingleSided360)));
    ASSERT_EQ(image.size(), 368640u);
    const struct {
        size_t at;
        MsxBytes bytes;
        const char* what;
    } fields[] = {
        {0x00, {0xEB, 0xFE, 0x90}, "jump"},
        {0x0B, {0x00, 0x02, 0x02, 0x01, 0x00, 0x02, 0x70, 0x00}, "sector, cluster, reserved, FATs, root entries"},
        {0x13, {0xD0, 0x02}, "720 sectors"},
        {0x15, {0xF8}, "media F8h"},
        {0x16, {0x02, 0x00}, "2 sectors a FAT"},
        {0x18, {0x09, 0x00}, "9 sectors a track"},
        {0x1A, {0x01, 0x00}, "1 side"},
        {0x1E, {0xD0, 0xC3, 0x22, 0x40}, "the boot code"},
        {0x200, {0xF8, 0xFF, 0xFF}, "first FAT"},
        {0x600, {0xF8, 0xFF, 0xFF}, "second FAT"},
        {0xA00, {'A', 'U', 'T', 'O', 'E', 'X', 'E', 'C', 'B', 'A', 'S'}, "the first root entry"},
        {0x1800, {'1', '0', ' ', 'E', 'N', 'D'}, "cluster 2 at sector 12"},
    };
    for (const auto& field : fields)
        EXPECT_EQ(MsxBytes(image.begin() + static_cast<std::ptrdiff_t>(field.at),
                           image.begin() + static_cast<std::ptrdiff_t>(field.at + field.bytes.size())),
                  field.bytes)
            << field.what << " at " << field.at;
    constexpr size_t SINGLE_DATA = 354 * 1024;  // clusters 2 to 355
    const std::vector<DiskFile> full = {{"FIRST", pattern(1500, 9)}, {"REST.BIN", pattern(SINGLE_DATA - 2048, 10)}};
    ScratchDir dir;
    ASSERT_TRUE(succeeded(disk_image(full, image, DiskSize::SingleSided360)));
    write_file(dir.file("disk.dsk"), image);
    const RunResult info = mtools(dir, {"minfo", "-i", "disk.dsk", "::"});
    ASSERT_EQ(info.status, 0) << info.output;
    EXPECT_NE(info.output.find("mformat -t 80 -h 1 -s 9"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("media descriptor byte: 0xf8"), std::string::npos) << info.output;
    for (const DiskFile& file : full) {
        const RunResult copied = mtools(dir, {"mcopy", "-n", "-i", "disk.dsk", "::" + file.name, "back"});
        ASSERT_EQ(copied.status, 0) << copied.output;
        EXPECT_TRUE(read_file(dir.file("back")) == file.bytes) << file.name;
    }
    MsxBytes untouched = {1};
    EXPECT_FALSE(disk_image({{"FIRST", pattern(1500, 9)}, {"REST.BIN", pattern(SINGLE_DATA - 2048 + 1, 10)}}, untouched,
                            DiskSize::SingleSided360).ok());
    EXPECT_EQ(untouched, MsxBytes{1});
}

// sc7rom --disk-size 360 puts the same files and loader on the single-sided disk as on the double-sided one.
TEST(DiskImage, Sc7romWritesTheSameFilesOnBothSizes) {
    ScratchDir dir;
    std::string why;
    ASSERT_TRUE(convert_picture(dir.path(), TestPicture::Photo, &why)) << why;
    ASSERT_EQ(run_program(PROGRAM_sc7rom, {".", "--disk", "two.dsk"}, dir.path()).status, 0);
    const RunResult one = run_program(PROGRAM_sc7rom, {".", "--disk", "one.dsk", "--disk-size", "360"}, dir.path());
    ASSERT_EQ(one.status, 0) << one.output;
    EXPECT_EQ(read_file(dir.file("one.dsk")).size(), 368640u);
    const RunResult listing = mtools(dir, {"mdir", "-b", "-i", "two.dsk", "::"});
    ASSERT_EQ(listing.status, 0) << listing.output;
    EXPECT_EQ(mtools(dir, {"mdir", "-b", "-i", "one.dsk", "::"}).output, listing.output);
    for (const char* name : {"OUT514.SC7", "OUT514.S17", "PALDUMP0", "PALDUMP1", "FIRSTPAL", "VIEWER", "AUTOEXEC.BAS"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(mtools(dir, {"mcopy", "-n", "-i", "one.dsk", std::string("::") + name, "from_one"}).status, 0);
        ASSERT_EQ(mtools(dir, {"mcopy", "-n", "-i", "two.dsk", std::string("::") + name, "from_two"}).status, 0);
        EXPECT_TRUE(read_file(dir.file("from_one")) == read_file(dir.file("from_two")));
    }
    const RunResult wrong = run_program(PROGRAM_sc7rom, {".", "--disk", "x.dsk", "--disk-size", "180"}, dir.path());
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.output.find("--disk-size: '180' is not 720 or 360"), std::string::npos) << wrong.output;
    EXPECT_FALSE(file_exists(dir.file("x.dsk")));
}

}  // namespace
