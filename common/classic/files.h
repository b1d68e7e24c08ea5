// Byte-addressed file access through numbered slots. Files are opened for
// reading and writing (falling back to write-only, then read-only) and never
// shortened by opening; outputs are created when missing, inputs never. Reads
// past the end give zero bytes and no error. Slots open on the same file share
// one buffered view of it, so every read sees every byte written before it
// through any slot.
//
// Every file a run opens stays locked until the run ends (an advisory flock:
// exclusive for outputs, shared for inputs), also between the stages that close
// and open it again, so that a second run in the same folder cannot mix its
// files with this one's: a file that another run holds is "Permission denied".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/classic/failure.h"

constexpr int SLOT_COUNT = 8;  // slots 0 to 7

struct BinaryFile {
    int32_t position = 0;  // next byte for read_next / write_next
    int view = -1;         // shared buffered view of the file, -1 while the slot is free
};

// Opens a file the run writes (maybe reads too) in a free slot, creating it when
// missing; takes the exclusive lock. Opening a slot that is still open is a
// programming error: the program aborts.
BinaryFile& open_binary(std::string_view name, int slot, FailureSite site = FailureSite::current());

// Opens an existing file the run only reads, with the shared lock; nullptr when
// no file has that name (nothing is created).
BinaryFile* open_input(std::string_view name, int slot, FailureSite site = FailureSite::current());

// Refuses an output's name or folder as opening it would (the folder resolved
// now, not at the end of the work), without creating it; an existing file of
// that name is locked for the run. Uses `slot` for a moment.
void reserve_output(std::string_view name, int slot, FailureSite site = FailureSite::current());

BinaryFile& slot_file(int slot);

// True when both slots hold the same file (one view), under whatever names.
bool same_file(const BinaryFile& a, const BinaryFile& b);

// Little-endian integers of 1 to 4 bytes. Missing bytes past the end read as zero;
// the position moves by the bytes actually read.
uint32_t read_at(BinaryFile& file, int64_t offset, int count, FailureSite site = FailureSite::current());
uint32_t read_next(BinaryFile& file, int count, FailureSite site = FailureSite::current());
void write_at(BinaryFile& file, int64_t offset, uint32_t value, int count,
              FailureSite site = FailureSite::current());
void write_next(BinaryFile& file, uint32_t value, int count, FailureSite site = FailureSite::current());

// Runs of bytes in one call. A read returns the number of bytes that were in the
// file; the rest of `bytes` is set to zero.
int32_t read_block_at(BinaryFile& file, int64_t offset, std::span<uint8_t> bytes,
                      FailureSite site = FailureSite::current());
void write_block_at(BinaryFile& file, int64_t offset, std::span<const uint8_t> bytes,
                    FailureSite site = FailureSite::current());
void write_block_next(BinaryFile& file, std::span<const uint8_t> bytes, FailureSite site = FailureSite::current());

int32_t file_length(BinaryFile& file, FailureSite site = FailureSite::current());

// Cuts the file to the end of the furthest byte this run wrote to it (to 0 bytes
// when nothing was written). Called once the program has written its last byte.
void finish_output(BinaryFile& file, FailureSite site = FailureSite::current());

// Closes the slot, writing out what its view still holds; an empty slot is left
// alone. The file's lock stays with the run.
void close_file(int slot, FailureSite site = FailureSite::current());

// Closes every slot and gives up every lock. Returns false (and leaves the error
// in *err) when writing a buffer out failed; the files are closed either way.
bool close_all_files(int* err);

// Deletes every file that the name matches (* and ? match in the last component).
void delete_file(std::string_view name, FailureSite site = FailureSite::current());
