// The one open file a picture is read through: its first bytes are sniffed
// and then served again to the format's reader, so that a pipe or a FIFO is
// read once, from its start to its end. Only the decode folder includes this.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "common/failure.h"

struct PictureInput {
    std::FILE* file = nullptr;
    bool owned = false;     // standard input stays open
    bool seekable = false;  // a plain file: the BMP reader may go back
    uint64_t size = 0;      // a plain file's length in bytes
    uint8_t head[16] = {};  // the first bytes, read to tell the format
    size_t head_size = 0;
    uint64_t position = 0;  // bytes handed out so far, from the file's start
    bool failed = false;    // a read error (not the end of the file)
};

void free_input(PictureInput* input);

// Opens `path` ("-" is standard input) and reads its first bytes; the failure
// names the path.
Status open_input(const std::string& path, PictureInput& input);

// Up to `count` bytes from the current position; fewer at the end of the file
// or on a read error (`failed`).
size_t input_read(PictureInput& input, uint8_t* to, size_t count);

// Moves to `offset` from the file's start: any offset on a plain file, only
// forward (by reading past the gap) on a pipe. False when it cannot.
bool input_seek(PictureInput& input, uint64_t offset);

inline std::span<const uint8_t> input_head(const PictureInput& input) { return {input.head, input.head_size}; }
