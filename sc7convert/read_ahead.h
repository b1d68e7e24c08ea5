// Rows decoded ahead on a thread of their own, so that decoding the next rows
// (most of the work for a large JPEG) goes on while the last ones are resized.
// A ring of a few rows lies between the two; the reader is used only by the
// decoding thread until it has ended.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "decode/picture_reader.h"

constexpr size_t READ_AHEAD_ROWS = 32;

struct ReadAhead {
    PictureReader* reader = nullptr;
    int32_t rows = 0;  // rows to decode, from the top
    std::vector<std::vector<uint8_t>> ring;
    size_t decoded = 0;   // rows put into the ring so far
    size_t taken = 0;     // rows the resizer has finished with
    bool failed = false;  // the reader stopped; `failure` says why
    Status failure;
    bool out_of_memory = false;  // the reader ran out of memory (then no `failure`)
    bool stop = false;    // the resizer needs no more rows
    std::mutex lock;
    std::condition_variable changed;
    std::thread decoder;

    // However the resizer leaves (memory may run out beneath it), the thread is
    // stopped and joined before the ring it fills goes.
    ~ReadAhead();
};

// Starts decoding the first `rows` rows of the open picture; false (and
// nothing started) when the system gives no thread.
bool start_read_ahead(ReadAhead& ahead, PictureReader& reader, int32_t rows);

// The next row, once decoded; empty when the reader failed (read_ahead_failure,
// once finish_read_ahead has joined the thread).
std::span<const uint8_t> next_row_ahead(ReadAhead& ahead);

// The row from next_row_ahead is no longer needed.
void release_row_ahead(ReadAhead& ahead);

// Stops and joins the decoding thread (also early); the reader is free again.
void finish_read_ahead(ReadAhead& ahead);

// Why the reader stopped, once the thread has ended.
Status read_ahead_failure(const ReadAhead& ahead);
