// The file layer: reads and writes past the end, never shortening, the cut of a
// finished output, case-blind names, and slots that share one file.
#include <sys/stat.h>

#include <random>

#include <gtest/gtest.h>

#include "common/classic/failure.h"
#include "common/classic/files.h"
#include "support/fixture.h"

namespace {

Bytes pattern_bytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

TEST(Files, MissingFileIsCreatedEmptyAndReadsAsZero) {
    ScratchDir dir;
    BinaryFile& file = open_binary(dir.file("fresh.bin"), 1);
    EXPECT_EQ(read_at(file, 0, 2), 0u);
    EXPECT_EQ(file.position, 0);
    EXPECT_EQ(file_length(file), 0);
    close_file(1);
    EXPECT_EQ(read_file(dir.file("fresh.bin")).size(), 0u);
}

TEST(Files, ReadRunningPastTheEndGivesZerosAndMovesByWhatWasRead) {
    ScratchDir dir;
    write_file(dir.file("three"), {0x11, 0x22, 0x33});
    BinaryFile& file = open_binary(dir.file("three"), 1);
    EXPECT_EQ(read_at(file, 2, 4), 0x33u);
    EXPECT_EQ(file.position, 3);
    EXPECT_EQ(read_next(file, 2), 0u);
    EXPECT_EQ(file.position, 3);
    uint8_t block[5] = {9, 9, 9, 9, 9};
    EXPECT_EQ(read_block_at(file, 1, block), 2);
    EXPECT_EQ(Bytes(block, block + 5), (Bytes{0x22, 0x33, 0, 0, 0}));
    close_file(1);
}

TEST(Files, WritePastTheEndExtendsAndNeverShortens) {
    ScratchDir dir;
    BinaryFile& empty = open_binary(dir.file("empty"), 1);
    write_at(empty, 100, 0x04030201, 4);
    EXPECT_EQ(file_length(empty), 104);
    close_file(1);
    Bytes expected(104, 0);
    expected[100] = 1, expected[101] = 2, expected[102] = 3, expected[103] = 4;
    EXPECT_EQ(read_file(dir.file("empty")), expected);

    const Bytes old = pattern_bytes(1000, 7);
    write_file(dir.file("old"), old);
    BinaryFile& file = open_binary(dir.file("old"), 2);
    for (int i = 0; i < 10; ++i) write_next(file, 0xAB, 1);
    close_file(2);
    Bytes after = old;
    std::fill(after.begin(), after.begin() + 10, 0xAB);
    EXPECT_EQ(read_file(dir.file("old")), after);
}

TEST(Files, FinishedOutputIsCutToTheFurthestByteWritten) {
    ScratchDir dir;
    write_file(dir.file("out"), pattern_bytes(5000, 1));
    BinaryFile& out = open_binary(dir.file("out"), 1);
    write_at(out, 10, 0xFF, 1);
    write_at(out, 3, 0xEE, 1);
    finish_output(out);
    EXPECT_EQ(file_length(out), 11);
    close_file(1);
    EXPECT_EQ(read_file(dir.file("out")).size(), 11u);

    write_file(dir.file("untouched"), pattern_bytes(300, 2));
    finish_output(open_binary(dir.file("untouched"), 1));
    close_file(1);
    EXPECT_EQ(read_file(dir.file("untouched")).size(), 0u);
}

TEST(Files, FailureEndWritesBuffersButDoesNotCut) {
    ScratchDir dir;
    write_file(dir.file("out"), Bytes(100, 0x55));
    const RunResult run = run_in_child(
        [&] {
            BinaryFile& out = open_binary("out", 1);
            write_at(out, 0, 0x01, 1);
            fail(FailureCode::DiskFull);
        },
        dir.path());
    EXPECT_EQ(run.status, 1);
    const Bytes after = read_file(dir.file("out"));
    ASSERT_EQ(after.size(), 100u);
    EXPECT_EQ(after[0], 0x01);
    EXPECT_EQ(after[1], 0x55);
}

// Every operation is done on the layer and on a plain in-memory model of the
// files; reads must agree at once and the files must agree at the end. Two slots
// share one file under names of different case, a third slot has its own file.
// Now and then a file is cut to the furthest byte written since it was opened,
// and now and then opened afresh: until its next cut it is then written near its
// start only and read further on, so that the cut goes below bytes its window
// holds. Bytes past a cut are gone, and a later write beyond it leaves zeros in
// between.
TEST(Files, SharedSlotsAgreeWithUnbufferedModel) {
    ScratchDir dir;
    std::vector<Bytes> model = {pattern_bytes(1536 * 1024, 3), {}};
    write_file(dir.file("shared.bin"), model[0]);
    const char* const names[3] = {"shared.bin", "SHARED.BIN", "other.bin"};
    BinaryFile* files[3] = {&open_binary(dir.file(names[0]), 1), &open_binary(dir.file(names[1]), 2),
                            &open_binary(dir.file(names[2]), 3)};
    const int model_of[3] = {0, 0, 1};
    int32_t positions[3] = {0, 0, 0};
    size_t written_end[2] = {0, 0};  // per model file
    bool fresh[2] = {false, false};  // opened afresh, not cut since
    std::mt19937 random(11);
    for (int step = 0; step < 4000; ++step) {
        const int which = static_cast<int>(random() % 3);
        Bytes& data = model[static_cast<size_t>(model_of[which])];
        BinaryFile& file = *files[which];
        if (random() % 150 == 0) {
            for (int slot = 0; slot < 3; ++slot)
                if (model_of[slot] == model_of[which]) close_file(slot + 1);
            for (int slot = 0; slot < 3; ++slot) {
                if (model_of[slot] != model_of[which]) continue;
                files[slot] = &open_binary(dir.file(names[slot]), slot + 1);
                positions[slot] = 0;
            }
            written_end[model_of[which]] = 0;
            fresh[model_of[which]] = true;
            continue;
        }
        if (random() % 50 == 0) {
            finish_output(file);
            data.resize(written_end[model_of[which]]);
            fresh[model_of[which]] = false;
            ASSERT_EQ(file_length(file), static_cast<int32_t>(data.size())) << "step " << step;
            continue;
        }
        const bool reading = random() % 2;
        const uint32_t range = !fresh[model_of[which]] ? 3 * 1024 * 1024 : reading ? 1024 * 1024 : 64 * 1024;
        const bool sequential = random() % 3 == 0 && !fresh[model_of[which]];
        const int64_t offset = sequential ? positions[which] : static_cast<int64_t>(random() % range);
        const bool big = random() % 50 == 0;
        const size_t size = big ? 600 * 1024 + random() % 1000 : 1 + random() % (random() % 2 ? 4 : 3000);
        if (reading) {
            Bytes got(size);
            const int32_t count = read_block_at(file, offset, got);
            Bytes expected(size, 0);
            const size_t present = offset < static_cast<int64_t>(data.size())
                                       ? std::min(size, data.size() - static_cast<size_t>(offset))
                                       : 0;
            std::copy_n(data.begin() + std::min<int64_t>(offset, static_cast<int64_t>(data.size())), present,
                        expected.begin());
            ASSERT_EQ(count, static_cast<int32_t>(present)) << "step " << step;
            ASSERT_EQ(got, expected) << "step " << step;
            positions[which] = static_cast<int32_t>(offset + count);
        } else {
            const Bytes bytes = pattern_bytes(size, static_cast<uint32_t>(step));
            write_block_at(file, offset, bytes);
            if (data.size() < offset + size) data.resize(static_cast<size_t>(offset) + size, 0);
            std::copy(bytes.begin(), bytes.end(), data.begin() + offset);
            positions[which] = static_cast<int32_t>(offset + static_cast<int64_t>(size));
            written_end[model_of[which]] = std::max(written_end[model_of[which]], static_cast<size_t>(offset) + size);
        }
        ASSERT_EQ(file.position, positions[which]);
        ASSERT_EQ(file_length(file), static_cast<int32_t>(data.size()));
    }
    close_file(1);
    close_file(2);
    close_file(3);
    EXPECT_EQ(read_file(dir.file("shared.bin")), model[0]);
    EXPECT_EQ(read_file(dir.file("other.bin")), model[1]);
}

TEST(Files, NamesAreMatchedWithoutRegardToCase) {
    ScratchDir dir;
    mkdir(dir.file("Pictures").c_str(), 0777);
    write_file(dir.file("Pictures/photo.bmp"), {1});
    write_file(dir.file("twin.txt"), {2});
    write_file(dir.file("TWIN.TXT"), {3});
    write_file(dir.file("Twin.txt"), {4});
    const RunResult run = run_in_child(
        [] {
            const auto first_byte = [](const char* name) {
                const uint32_t value = read_at(open_binary(name, 1), 0, 1);
                close_file(1);
                return value;
            };
            if (first_byte("PICTURES\\PHOTO.BMP") != 1) _exit(10);
            if (first_byte("pictures/Photo.bmp  ") != 1) _exit(11);
            if (first_byte("twin.txt") != 2) _exit(12);  // the exact match first
            if (first_byte("tWIN.txt") != 3) _exit(13);  // else the first in byte order
            write_at(open_binary("Pictures/NEW.BMP ", 1), 0, 9, 1);  // created as written, blanks dropped
            close_file(1);
        },
        dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(read_file(dir.file("Pictures/NEW.BMP")), Bytes{9});
}

struct FailureCase {
    const char* label;
    std::function<void()> action;
    const char* text;
};

TEST(Files, FailuresReportTheirText) {
    ScratchDir dir;
    write_file(dir.file("readonly"), {1, 2, 3});
    chmod(dir.file("readonly").c_str(), 0444);
    const bool root = geteuid() == 0;  // root may write a read-only file anyway
    const std::vector<FailureCase> cases = {
        {"empty name", [] { open_binary("", 1); }, "Bad file name or number"},
        {"wildcard", [] { open_binary("a*.bmp", 1); }, "Bad file name"},
        {"plus sign", [] { open_binary("a+b", 1); }, "Bad file name"},
        {"colon inside", [] { open_binary("ab:c", 1); }, "Bad file name"},
        {"drive letter", [] { open_binary("C:PIC.BMP", 1); }, "Device unavailable"},
        {"missing directory", [] { open_binary("nowhere/pic.bmp", 1); }, "Path not found"},
        {"directory as file", [] { open_binary(".", 1); }, "Path/File access error"},
        {"negative offset", [] { read_at(open_binary("x", 1), -1, 1); }, "Bad record number"},
        {"offset beyond 32 bits", [] { write_at(open_binary("x", 1), 0x80000000LL, 1, 1); }, "Bad record number"},
        {"delete no match", [] { delete_file("nothing*"); }, "File not found"},
        {"full disk at close", [] { write_at(open_binary("/dev/full", 1), 0, 1, 1); close_file(1); }, "Disk full"},
        {"full disk at end", [] { write_at(open_binary("/dev/full", 1), 0, 1, 1); end_program(EXIT_DONE); }, "Disk full"},
    };
    for (const auto& c : cases) {
        const RunResult run = run_in_child(c.action, dir.path());
        EXPECT_EQ(run.status, 1) << c.label;
        EXPECT_NE(run.output.find(std::string("\r\n") + c.text + " in module "), std::string::npos)
            << c.label << ": " << run.output;
    }
    if (!root) {
        const RunResult run = run_in_child([] { write_at(open_binary("readonly", 1), 0, 7, 1); }, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.output.find("Path/File access error"), std::string::npos) << run.output;
    }
    // Falling back to read-only still lets the file be read.
    const RunResult read_only = run_in_child(
        [] {
            if (read_at(open_binary("readonly", 1), 1, 1) != 2) _exit(5);
        },
        dir.path());
    EXPECT_EQ(read_only.status, 0) << read_only.output;
}

TEST(Files, DeleteRemovesEveryMatchWithoutRegardToCase) {
    ScratchDir dir;
    for (const char* name : {"paldump0", "PALDUMP1", "keep.bmp"}) write_file(dir.file(name), {1});
    const RunResult run = run_in_child([] { delete_file("PalDump?"); }, dir.path());
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_FALSE(file_exists(dir.file("paldump0")));
    EXPECT_FALSE(file_exists(dir.file("PALDUMP1")));
    EXPECT_TRUE(file_exists(dir.file("keep.bmp")));
}

}  // namespace

namespace {

// A stage that opens a slot still in use would silently lose that file.
TEST(FilesDeathTest, OpeningASlotThatIsStillOpenIsAProgrammingError) {
    ScratchDir dir;
    EXPECT_DEATH(
        {
            open_binary(dir.file("first"), 3);
            open_binary(dir.file("second"), 3);
        },
        "slot opened while it is still open");
}

}  // namespace
