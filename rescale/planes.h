// The channel planes: the input taken apart into one file per byte position of
// a pixel, the two passes per channel, and the output put together again.
//
// Every plane file is a bare array of bytes, lines of exactly `width` bytes, the
// top line of the picture first (the BMP stores its rows bottom-up).
#pragma once

#include <cstdint>

#include "rescale/resize_job.h"

// Pictures move through the files in runs of about this many bytes per request,
// large enough that the file layer hands them straight to the system.
constexpr int64_t BLOCK_BYTES = 768 * 1024;

// Lines of `line_bytes` bytes that fit into one block (at least 1, at most `lines`).
int32_t lines_per_block(int64_t line_bytes, int32_t lines);

// Writes "cred", "cgreen" and "cblue" from the input open in SLOT_INPUT, which it closes.
void split_planes(ResizeJob& job);

// Makes the line plans; a source width or height outside 1 to 32768 is
// "Subscript out of range".
void reserve_line_buffers(ResizeJob& job);

// For each channel: its colour on the progress screen, the horizontal pass into
// "craw2", the vertical pass into the channel's resized file.
void resize_channels(ResizeJob& job);

// Each plane line resampled to the new width, into "craw2" (both files open).
void horizontal_pass(ResizeJob& job, BinaryFile& plane, BinaryFile& raw);

// Each column of "craw2" resampled to the new height, into the resized file.
void vertical_pass(const ResizeJob& job, BinaryFile& raw, BinaryFile& resized);

// The output BMP from the input's header and the three resized planes, with its
// size fields patched.
void assemble_bmp(ResizeJob& job);
