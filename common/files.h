// Byte-addressed file access through numbered slots. Files are opened for
// reading and writing (falling back to write-only, then read-only), created when
// missing and never shortened by opening. Reads past the end give zero bytes and
// no error. Slots open on the same file share one buffered view of it, so every
// read sees every byte written before it through any slot.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/failure.h"

constexpr int SLOT_COUNT = 8;  // slots 0 to 7

struct BinaryFile {
    std::string name;      // as opened
    int32_t position = 0;  // next byte for read_next / write_next
    int view = -1;         // shared buffered view of the file, -1 while the slot is free
    bool can_read = false;
    bool can_write = false;
};

BinaryFile& open_binary(std::string_view name, int slot, FailureSite site = FailureSite::current());
BinaryFile& slot_file(int slot);
bool slot_is_open(int slot);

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
int32_t read_block_next(BinaryFile& file, std::span<uint8_t> bytes, FailureSite site = FailureSite::current());
void write_block_at(BinaryFile& file, int64_t offset, std::span<const uint8_t> bytes,
                    FailureSite site = FailureSite::current());
void write_block_next(BinaryFile& file, std::span<const uint8_t> bytes, FailureSite site = FailureSite::current());

int32_t file_length(BinaryFile& file, FailureSite site = FailureSite::current());

// Cuts the file to the end of the furthest byte this run wrote to it (to 0 bytes
// when nothing was written). Called once the program has written its last byte.
void finish_output(BinaryFile& file, FailureSite site = FailureSite::current());

// Closes the slot, writing out what its view still holds; an empty slot is left alone.
void close_file(int slot, FailureSite site = FailureSite::current());

// Closes every slot. Returns false (and leaves the error in *err) when writing a
// buffer out failed; the files are closed either way.
bool close_all_files(int* err);

// Deletes every file that the name matches (* and ? match in the last component).
void delete_file(std::string_view name, FailureSite site = FailureSite::current());
