// The BMP header read from and written to the three programs' open files, and
// the checks and fix-ups they share; the header itself is common/bmp.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bmp.h"
#include "common/classic/files.h"

// The header at the start of an open file; bytes past a short file's end read as zeros.
BmpHeader bmp_read_header(BinaryFile& file);
void bmp_write_header(BinaryFile& file, const BmpHeader& header);

bool bmp_has_signature(BinaryFile& file);
BmpDimensions bmp_read_dimensions(BinaryFile& file);
std::optional<BmpLayout> bmp_read_layout(BinaryFile& file);

// Opens an existing input for reading in `slot`; a name that no file has is
// "infile is not a 'BM'" (the program ends), and no file is created.
BinaryFile& bmp_open_input(std::string_view name, int slot);

// Signature, format and limit checks in this order; prints the refusal and ends
// the program (status 1) when one fails. Rows that would lie beyond 32-bit file
// positions, in the input or in an output whose rows start at 54, are the
// failure "Bad record number", before any output is opened.
BmpLayout bmp_accept_input(BinaryFile& file, BmpDimensions& size, int32_t max_width, int32_t max_height);

void bmp_copy_header(BinaryFile& input, BinaryFile& output);

// Reopens the named output in `slot`, sets its file size to its length L, the
// image size to L - 54, the width and the height, and closes it again.
void bmp_patch_header(std::string_view name, int slot, int32_t width, int32_t height);

// For an input that was not a classic file: cuts the output as finish_output
// does, then sets the data offset to 54, the info header size to 40, a negative
// height to its magnitude, and the file and image sizes to the output's length
// and length - 54. Nothing happens for a classic input.
void bmp_normalise_header(BinaryFile& output, const BmpLayout& input_layout);
